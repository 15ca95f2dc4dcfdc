// CoInitialize and its kin: a count per thread, so that nested initialisations pair up.
#include "platform/com/activation.h"

namespace {

thread_local unsigned initialisations = 0; // of the calling thread, not yet undone

} // namespace

HRESULT CoInitializeEx(void* reserved, DWORD) {
    if (reserved)
        return E_INVALIDARG;
    return initialisations++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (initialisations > 0)
        --initialisations;
}
