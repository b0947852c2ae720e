// The main window's four channels: their serial components, what they receive and their
// hang-ups, the operation timer, and the port list's buttons and live updates.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "editions/JobFileTexts.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/ChannelEvents.h"
#include "operations/ChannelStatus.h"
#include "operations/OperationTimer.h"
#include "operations/Startup.h"
#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "platform/PortDiscovery.h"
#include "platform/PortWatcher.h"
#include "platform/QtSerialPort.h"

namespace kelvor::ops {

void TSilabProgrammer::BuildChannels() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TSilabProgrammer::Timer1Timer);
    // Timer1 runs only while a tick has something to do (see KeepTimerForWork).

    using Receive = void (TSilabProgrammer::*)(const uint8_t*, size_t);
    using Hangup = void (TSilabProgrammer::*)();
    const Receive receivers[4] = {
        &TSilabProgrammer::Comm1ReceiveData, &TSilabProgrammer::Comm2ReceiveData,
        &TSilabProgrammer::Comm3ReceiveData, &TSilabProgrammer::Comm4ReceiveData};
    const Hangup hangups[4] = {
        &TSilabProgrammer::Comm1RequestHangup, &TSilabProgrammer::Comm2RequestHangup,
        &TSilabProgrammer::Comm3RequestHangup, &TSilabProgrammer::Comm4RequestHangup};
    for (size_t i = 0; i < Comms.size(); ++i) {
        auto* comm = new platform::QtSerialPort(this);
        comm->setObjectName(QStringLiteral("Comm%1").arg(i + 1));
        comm->OnReceive = [this, r = receivers[i]](const uint8_t* bytes, size_t count) {
            (this->*r)(bytes, count);
        };
        comm->OnHangup = [this, h = hangups[i]] { (this->*h)(); };
        Comms[i] = comm;
    }
    connect(BitBtnFresh, &QPushButton::clicked, this, &TSilabProgrammer::BitBtnFreshClick);
    connect(BitBtnFindDev, &QPushButton::clicked, this, &TSilabProgrammer::BitBtnFindDevClick);
    connect(ComboBoxCOM, qOverload<int>(&QComboBox::activated), this,
            &TSilabProgrammer::ComboBoxCOMChange);
}

void TSilabProgrammer::StartChannels() {
    // Each channel has its own serial component and gauge; Find Device fills them in order.
    const ChannelBinding bindings[] = {{1, Comms[0], &Gauges[0]->Model()},
                                       {2, Comms[1], &Gauges[1]->Model()},
                                       {3, Comms[2], &Gauges[2]->Model()},
                                       {4, Comms[3], &Gauges[3]->Model()}};
    RunStartup(*ctx_, bindings, std::size(bindings), *discovery_);
    KeepTimerForWork();
    if (watcher_ == nullptr) {
        watcher_ = new platform::PortWatcher(this);
        connect(watcher_, &platform::PortWatcher::PortsChanged, this,
                &TSilabProgrammer::PortsChanged);
    }
}

void TSilabProgrammer::FormClose() {
    // A part still running when the window closes ends with its record.
    InterruptChannels(*ctx_, editions::jobFileTexts().WindowClosed);
    for (auto* comm : Comms) {
        if (comm->IsOpen()) comm->Close();
    }
}

void TSilabProgrammer::Timer1Timer() {
    OperationTimerTick(*ctx_);
    KeepTimerForWork();
}

void TSilabProgrammer::KeepTimerForWork() {
    if (TickHasWork(*ctx_)) {
        if (!Timer1->isActive()) Timer1->start();
    } else {
        Timer1->stop();
    }
}

void TSilabProgrammer::BitBtnFreshClick() {
    ops::BitBtnFreshClick(*ctx_, *discovery_);
    KeepTimerForWork();
}

void TSilabProgrammer::BitBtnFindDevClick() {
    link::FindDevices(*ctx_);
    KeepTimerForWork();
}

void TSilabProgrammer::ComboBoxCOMChange(int index) {
    ops::ComboBoxCOMChange(*ctx_, index);
    if (index >= 0 && static_cast<size_t>(index) < EntryCount())
        SetText(Entry(static_cast<size_t>(index)));
}

void TSilabProgrammer::PortsChanged() {
    ops::RefreshProgrammerPorts(*ctx_, *discovery_);
}

void TSilabProgrammer::Comm1ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 1, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm2ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 2, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm3ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 3, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::Comm4ReceiveData(const uint8_t* bytes, size_t count) {
    ops::ReceiveData(*ctx_, 4, bytes, count);
    KeepTimerForWork();
}
void TSilabProgrammer::ChannelHungUp(link::ChannelIndex channel) {
    ops::RequestHangup(*ctx_, channel);
    KeepTimerForWork();
    // The same programmer may be back before the list heard it was gone: the next look
    // brings it back either way.
    if (watcher_ != nullptr) watcher_->LookAgain();
}

void TSilabProgrammer::Comm1RequestHangup() {
    ChannelHungUp(1);
}
void TSilabProgrammer::Comm2RequestHangup() {
    ChannelHungUp(2);
}
void TSilabProgrammer::Comm3RequestHangup() {
    ChannelHungUp(3);
}
void TSilabProgrammer::Comm4RequestHangup() {
    ChannelHungUp(4);
}

}  // namespace kelvor::ops
