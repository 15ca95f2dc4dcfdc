// A COM result as a person reads it, and a driver's status carried in one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/hresult.h"

namespace zeldcam::stack {

// "E_INVALIDARG (0x80070057)"; a driver status carried as an HRESULT is named as the driver names
// it: "STATUS_DEVICE_DATA_ERROR (0xD000009C)".
std::string HresultText(HRESULT hr);

// The driver status an HRESULT of the NT facility carries, else the HRESULT itself.
int32_t StatusOfHresult(HRESULT hr);

} // namespace zeldcam::stack
