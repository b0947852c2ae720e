/*
 * Moves bytes between a channel's serial port and its session buffers, and keeps the list of
 * selectable ports in step with what can be opened. Incoming chunks pile up in RxBuffer until the
 * scan finds a whole frame, which goes to the sink before the buffer is emptied; outgoing packets
 * are framed into TxFrame and written. RxCount, RxScanned and RxFrameOpen describe the same bytes,
 * so they must be moved or cleared together.
 */
#include "link/ChannelLink.h"

#include <algorithm>
#include <cstring>

#include "editions/LinkTexts.h"
#include "link/LinkFrame.h"
#include "link/SerialPort.h"
#include "seam/PortList.h"

namespace kelvor::link {

namespace {

void ForgetScan(ChannelSession& channel) {
    channel.RxScanned = 0;
    channel.RxFrameOpen = 0;
}

// Appends a chunk behind the bytes held; when it does not fit, the oldest bytes go.
// The scan position moves with the bytes it describes.
void AppendReceived(ChannelSession& channel, const uint8_t* bytes, size_t count) {
    auto& rx = channel.RxBuffer;
    // The chunk alone fills the buffer: only its newest bytes are kept, and the scan restarts
    // because nothing it looked at remains.
    if (count >= rx.size()) {
        std::memcpy(rx.data(), bytes + (count - rx.size()), rx.size());
        channel.RxCount = static_cast<uint16_t>(rx.size());
        ForgetScan(channel);
        return;
    }
    size_t held = channel.RxCount;
    if (held > rx.size()) held = rx.size();  // never trust a count beyond the buffer
    if (held + count > rx.size()) {
        // With 15,300 bytes held and 100 arriving, 40 go and 15,260 stay in front of the new ones.
        const size_t drop = held + count - rx.size();
        std::memmove(rx.data(), rx.data() + drop, held - drop);
        held -= drop;
        // No whole frame is held, so the scanned bytes hold at most the opening delimiter;
        // when it is among the dropped ones, what is left of them holds none.
        channel.RxScanned =
            channel.RxScanned > drop ? static_cast<uint16_t>(channel.RxScanned - drop) : 0;
        // RxFrameOpen is one past the delimiter: with 40 bytes dropped, 41 becomes 1 (delimiter
        // now at index 0), while 40 means the delimiter itself went, so 0.
        channel.RxFrameOpen =
            channel.RxFrameOpen > drop ? static_cast<uint16_t>(channel.RxFrameOpen - drop) : 0;
    }
    std::memcpy(rx.data() + held, bytes, count);
    channel.RxCount = static_cast<uint16_t>(held + count);
}

}  // namespace

void ReceiveData(FrameSink& sink, ChannelSession& channel, const uint8_t* bytes, size_t count) {
    channel.TimeoutTicks = kReceiveTimeoutTicks;
    // Someone else emptied the buffer (a new step does): the scan starts afresh.
    if (channel.RxScanned > channel.RxCount) ForgetScan(channel);
    if (bytes != nullptr && count > 0) AppendReceived(channel, bytes, count);
    if (!ScanCompleteFrame(channel.RxBuffer.data(), channel.RxCount, &channel.RxScanned,
                           &channel.RxFrameOpen)) {
        return;
    }
    sink.FrameReceived(channel);
    // Emptied only after the sink returns, since it reads the frame from RxBuffer.
    channel.RxCount = 0;
    ForgetScan(channel);
}

uint16_t SendPacket(ChannelSession& channel, uint16_t n) {
    if (n == 0 || n > channel.PacketBuffer.size()) return 0;
    channel.OutstandingCommand = channel.PacketBuffer[0];
    const uint16_t length = EncodeLinkFrame(channel.PacketBuffer.data(), n, channel.TxFrame.data());
    // The result of Write is dropped: the returned length tells the size of the frame, not that it
    // was sent.
    if (channel.Port != nullptr) (void)channel.Port->Write(channel.TxFrame.data(), length);
    return length;
}

void RequestHangup(seam::PortList& list, ChannelSession& channel) {
    if (channel.Port != nullptr) channel.Port->Close();
    channel.Connected = false;
    // Needs PortName, so the name is cleared only afterwards.
    if (!channel.PortName.empty()) list.RemoveEntry(channel.PortName);
    channel.PortName.clear();
    if (list.EntryCount() == 0) list.SetText(editions::linkTexts().PortListAfterHangup);
}

void ListProgrammerPorts(seam::PortList& list, PortEnumerator& ports) {
    // Entries are appended to what the list already holds; BitBtnFreshClick clears it first.
    for (const std::string& name : ports.Candidates()) {
        if (ports.CanOpenExclusively(name)) list.AddEntry(name);
    }
    const size_t entries = list.EntryCount();
    if (entries > 0) {
        list.SetText(list.Entry(entries - 1));
    } else {
        list.SetText(editions::linkTexts().PortListEmpty);
    }
}

void RefreshProgrammerPorts(seam::PortList& list, const ChannelSession* channels, size_t count,
                            PortEnumerator& ports, std::string& selected) {
    // Ports held open come first and are skipped among the candidates, which avoids both a
    // duplicate entry and a probe that would fail.
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        const ChannelSession& ch = channels[i];
        if (ch.PortName.empty() || ch.Port == nullptr || !ch.Port->IsOpen()) continue;
        names.push_back(ch.PortName);
    }
    for (const std::string& name : ports.Candidates()) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        if (ports.CanOpenExclusively(name)) names.push_back(name);
    }
    list.ClearEntries();
    for (const std::string& name : names) list.AddEntry(name);
    if (std::find(names.begin(), names.end(), selected) != names.end()) {
        list.SetText(selected);
        return;
    }
    const size_t entries = list.EntryCount();
    if (entries > 0) {
        selected = list.Entry(entries - 1);
        list.SetText(selected);
    } else {
        list.SetText(editions::linkTexts().PortListEmpty);
        // The selection now holds the prompt's text, so a non-empty selection is not necessarily a
        // port name.
        selected = list.Text();
    }
}

void ComboBoxCOMChange(const seam::PortList& list, int selectedIndex, std::string& selected) {
    if (selectedIndex < 0) return;
    const auto index = static_cast<size_t>(selectedIndex);
    if (index >= list.EntryCount()) return;
    selected = list.Entry(index);
}

void BitBtnFreshClick(seam::PortList& list, ChannelSession* channel, PortEnumerator& ports,
                      std::string& selected) {
    list.ClearEntries();
    if (channel != nullptr) {
        // Closed before the listing below, or the exclusive probe would fail on this very port and
        // leave it out.
        if (channel->Port != nullptr && channel->Port->IsOpen()) channel->Port->Close();
        channel->Connected = false;
        channel->Busy = false;
        channel->PortName.clear();
    }
    ListProgrammerPorts(list, ports);
    selected = list.Text();
}

}  // namespace kelvor::link
