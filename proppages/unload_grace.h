// When the library may be unloaded. The base classes' counts say whether anything of it lives; but
// the thread that released the last object is still running the library's code on its way out of
// Release when the count reaches zero, so a host that unloads at once (CoFreeUnusedLibraries from
// another thread) could unmap the code under it. As the platform delays its own unloading, the
// library only says it may go once it has been found idle for a grace period with no class object
// handed out meanwhile: the last object then went at least that long ago.
#pragma once

#include "platform/com/types.h"

// Ten seconds in the platform clock's 100 ns units: far longer than any thread needs to return from
// a Release, short enough that a host polling for unused libraries soon gets the memory back.
inline constexpr LONGLONG kUnloadGracePeriod = 10 * 10'000'000LL;

// DllGetClassObject handed out (or tried to hand out) a class object: the library is in use anew.
void NoteClassObjectRequest();
// DllCanUnloadNow: S_OK once nothing of the library has lived and no class object was requested
// for kUnloadGracePeriod, measured from the first answer that found it idle; S_FALSE before.
HRESULT CanUnloadAfterGracePeriod();
