// TRUE and FALSE, shared by the kernel's BOOLEAN and Win32's BOOL: both worlds spell them the
// same, and a program that sees both (a client holding a capture filter) must see one definition.
#pragma once

inline constexpr int TRUE = 1;
inline constexpr int FALSE = 0;
