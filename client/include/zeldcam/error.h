// The one exception the library throws: what failed, said so that a person can act on it, with the
// driver's status where the driver answered.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zeldcam {

class Error : public std::runtime_error {
public:
    // Why a call failed.
    enum class Kind {
        Request, // the call asked for something the camera does not offer (a format, a size, a rate,
                 // a control, a value out of range): change the request
        Driver,  // the driver, the camera or the bus refused or failed
    };

    Error(Kind kind, const std::string& message, int32_t status = 0)
        : std::runtime_error(message), kind_(kind), status_(status) {}

    Kind kind() const { return kind_; }
    // The driver's status (an NT status, e.g. 0xC0000001), or 0 when the library refused the call
    // itself.
    int32_t status() const { return status_; }

private:
    Kind kind_;
    int32_t status_;
};

// "STATUS_NO_MATCH", "STATUS_DEVICE_DATA_ERROR" and the like, or the status in hexadecimal.
std::string StatusName(int32_t status);

} // namespace zeldcam
