/*
 * Turns a COM result into text, naming a driver status it carries the driver's way and the common
 * COM codes by their names, always with the hex value beside.
 */
#include "client/src/hresult_text.h"

#include <cstdio>

#include "platform/streamclass/filter_interfaces.h"
#include "zeldcam/error.h"

namespace zeldcam::stack {
namespace {

// The facility bit that marks an HRESULT carrying an NT status.
constexpr uint32_t kNtFacilityBit = 0x10000000;

} // namespace

std::string HresultText(HRESULT hr) {
    static const struct {
        HRESULT code;
        const char* name;
    } kNames[] = {{S_OK, "S_OK"},
                  {S_FALSE, "S_FALSE"},
                  {E_NOTIMPL, "E_NOTIMPL"},
                  {E_NOINTERFACE, "E_NOINTERFACE"},
                  {E_POINTER, "E_POINTER"},
                  {E_FAIL, "E_FAIL"},
                  {E_UNEXPECTED, "E_UNEXPECTED"},
                  {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
                  {E_INVALIDARG, "E_INVALIDARG"},
                  {E_PROP_ID_UNSUPPORTED, "E_PROP_ID_UNSUPPORTED"},
                  {E_PROP_SET_UNSUPPORTED, "E_PROP_SET_UNSUPPORTED"},
                  {HRESULT_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED"}};
    // The facility-bit test comes before the table, so an HRESULT carrying a driver status is
    // never looked up by a COM name.
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", uint32_t(hr));
    // A driver status carried as an HRESULT is named as the driver names it.
    if ((uint32_t(hr) & kNtFacilityBit) != 0)
        return StatusName(NTSTATUS(uint32_t(hr) & ~kNtFacilityBit)) + " (" + code + ")";
    // A code the table lacks is given as its hex value alone.
    for (const auto& name : kNames) {
        if (name.code == hr) {
            return std::string(name.name) + " (" + code + ")";
        }
    }
    return code;
}

int32_t StatusOfHresult(HRESULT hr) {
    // Clearing the bit gives the status back: the header's 0xD000009C carries 0xC000009C; any
    // other HRESULT is returned unchanged.
    return (uint32_t(hr) & kNtFacilityBit) != 0 ? int32_t(uint32_t(hr) & ~kNtFacilityBit) : int32_t(hr);
}

} // namespace zeldcam::stack
