#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace kelvor::cli {

// SIGINT, SIGTERM and SIGHUP as an event of the event loop: the handler only writes one byte into a
// socket pair; a socket notifier reads it on the event loop and calls OnSignal there.
class SignalPipe : public QObject {
    Q_OBJECT
  public:
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // False when the socket pair or the handlers could not be set up.
    [[nodiscard]] bool Installed() const { return notifier_ != nullptr; }

    std::function<void(int signalNumber)> OnSignal;

  private:
    void Readable();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kelvor::cli
