// Version resources: a module carries one fixed version record, laid out as the platform's
// version block, in an ELF section of its own; the version calls read it back from the file.
//
// A module declares its record with
//   ZELDCAM_VERSION_RECORD const VS_VERSIONINFO kVersion = MakeVersionInfo(3, 2, 0, 1385);
#pragma once

#include "platform/win32/types.h"

#define ZELDCAM_VERSION_SECTION "zeldcam_version"
#define ZELDCAM_VERSION_RECORD [[gnu::used, gnu::section(ZELDCAM_VERSION_SECTION)]]

// The fixed file information: versions as two 32-bit halves (major.minor, build.revision).
struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // kFixedFileInfoSignature
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr DWORD VFT_DLL = 2;

// The root of a version block: its total length, the length of the fixed record, and the key.
struct VS_VERSIONINFO {
    WORD wLength;      // bytes of the whole block
    WORD wValueLength; // bytes of Value
    WORD wType;        // 0: binary value
    WCHAR szKey[16];   // u"VS_VERSION_INFO"
    WORD Padding1;     // aligns Value to 32 bits
    VS_FIXEDFILEINFO Value;
};
static_assert(sizeof(VS_VERSIONINFO) == 92);

constexpr VS_VERSIONINFO MakeVersionInfo(WORD major, WORD minor, WORD build, WORD revision) {
    const DWORD ms = (DWORD{major} << 16) | minor;
    const DWORD ls = (DWORD{build} << 16) | revision;
    return VS_VERSIONINFO{
        sizeof(VS_VERSIONINFO),
        sizeof(VS_FIXEDFILEINFO),
        0,
        u"VS_VERSION_INFO",
        0,
        {kFixedFileInfoSignature, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004, VFT_DLL, 0, 0, 0}};
}

// Size of the version block of the file, 0 when it has none or cannot be read.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies up to `capacity` bytes of the version block; FALSE when there is none.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD capacity, void* data);
// Finds a value in a version block; only the root ("\\", the fixed record) is kept by this stack.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, void** value, UINT* length);
