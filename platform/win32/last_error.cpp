#include "platform/win32/last_error.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS; // per thread, as the platform keeps it
}

void SetLastError(DWORD error) {
    lastError = error;
}

DWORD GetLastError() {
    return lastError;
}
