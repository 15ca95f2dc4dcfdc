// TRUE and FALSE, shared by the kernel's BOOLEAN and Win32's BOOL: both worlds spell them the
// same, and a program that sees both (a client holding a capture filter) must see one definition.
// A toolkit that defines them as macros first (GLib does) keeps its own, which mean the same.
#pragma once

#ifndef TRUE
inline constexpr int TRUE = 1;
#endif
#ifndef FALSE
inline constexpr int FALSE = 0;
#endif
