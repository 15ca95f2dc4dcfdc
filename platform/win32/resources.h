// Resources of a module: dialog templates, string tables and icons. A library declares them as
// constant tables and hands them to the window manager when it is loaded (the loader's part on the
// original platform), so CreateDialogParamW, LoadStringW and LoadIconW find them by module handle.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win32/types.h"

// One control of a dialog template. Geometry is in dialog units (a quarter of the average
// character width horizontally, an eighth of the character height vertically).
struct DialogItemTemplate {
    const char16_t*
        className;        // u"BUTTON", u"EDIT", u"STATIC", u"COMBOBOX", TRACKBAR_CLASSW, UPDOWN_CLASSW ...
    const char16_t* text; // caption or initial text; may be null
    int id;               // control id; -1 for labels and groups nobody addresses
    DWORD style;          // WS_* together with the class's own styles (BS_*, ES_*, SS_*, ...)
    short x, y, cx, cy;   // position and size in dialog units
    int icon = 0;         // SS_ICON statics: the icon resource they show
    DWORD exStyle = 0;
};

// A dialog: its frame and its controls in creation (and tab) order.
struct DialogTemplate {
    DWORD style;             // WS_CHILD for a page, WS_POPUP | WS_CAPTION for a window
    short cx, cy;            // client size in dialog units
    const char16_t* caption; // may be null
    std::span<const DialogItemTemplate> items;
};

struct DialogResource {
    int id;
    const DialogTemplate* dialog;
};

struct StringResource {
    UINT id;
    const char16_t* text;
};

// An icon as 32-bit pixels, rows top to bottom, each pixel 0xAARRGGBB (straight alpha).
struct IconResource {
    int id;
    int width, height;
    const uint32_t* pixels;
};

struct ModuleResources {
    std::span<const DialogResource> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
};

// Makes `resources` the resources of `module` (replacing earlier ones); the tables must outlive the
// registration. A library does this when it is loaded and undoes it when it is unloaded.
void RegisterModuleResources(HMODULE module, const ModuleResources* resources);
void UnregisterModuleResources(HMODULE module);
