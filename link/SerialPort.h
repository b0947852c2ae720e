#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvor::link {

// What the link needs of a serial component. Receive and hang-up events arrive as calls
// into the channel logic (ReceiveData, RequestHangup), on the user-interface thread.
class SerialPort {
  public:
    virtual ~SerialPort() = default;
    // Opens the port by name. On failure returns false and puts the component's message
    // into *error (shown by the window in a message box).
    [[nodiscard]] virtual bool Open(const std::string& name, std::string* error) = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Queues the bytes and returns at once; refuses a count of 0 or a closed port.
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
    // Whether the open port is a device that needs a moment after opening before it takes a
    // request (a USB converter does; a pseudo-terminal does not).
    [[nodiscard]] virtual bool NeedsSettling() const { return true; }
};

}  // namespace kelvor::link
