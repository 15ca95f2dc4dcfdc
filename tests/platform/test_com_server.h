// A tiny in-process COM server for the activation tests: one class whose objects answer one
// interface. It counts its objects, class objects included, and its locks, and lets itself be
// unloaded only when both are zero.
#pragma once

#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_TestProbe{
    0x2CD4A151, 0x7E64, 0x44E1, {0xAD, 0x28, 0x96, 0x20, 0x52, 0x0B, 0xE2, 0xBE}};
inline constexpr IID IID_ITestProbe{
    0x69CB1790, 0x5821, 0x4FE1, {0xA3, 0x2E, 0xE5, 0x5D, 0xA9, 0xE1, 0x69, 0x35}};

struct ITestProbe : IUnknown {
    virtual LONG Answer() = 0; // slot 3: always kProbeAnswer

protected:
    ~ITestProbe() = default;
};

inline constexpr LONG kProbeAnswer = 42;
