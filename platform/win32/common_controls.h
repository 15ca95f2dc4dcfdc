// The standard and common controls: class names, styles, messages and notifications.
#pragma once

#include "platform/win32/window_types.h"

// Buttons (class u"Button"): push buttons, check boxes, radio buttons and group boxes.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_GROUPBOX = 0x7;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD BS_TYPEMASK = 0xF;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// Edits (class u"Edit").
inline constexpr DWORD ES_LEFT = 0x0;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;
inline constexpr DWORD ES_READONLY = 0x800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr WORD EN_CHANGE = 0x0300;

// Statics (class u"Static").
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_ICON = 0x3;
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;

// Combo boxes (class u"ComboBox").
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;

// Trackbars.
inline constexpr const char16_t* TRACKBAR_CLASSW = u"msctls_trackbar32";
inline constexpr DWORD TBS_HORZ = 0x0;
inline constexpr DWORD TBS_AUTOTICKS = 0x1;
inline constexpr DWORD TBS_VERT = 0x2;
inline constexpr UINT TBM_GETPOS = 0x0400;
inline constexpr UINT TBM_GETRANGEMIN = 0x0401;
inline constexpr UINT TBM_GETRANGEMAX = 0x0402;
inline constexpr UINT TBM_SETPOS = 0x0405;
inline constexpr UINT TBM_SETRANGE = 0x0406; // lParam MAKELONG(min, max)
inline constexpr UINT TBM_SETRANGEMIN = 0x0407;
inline constexpr UINT TBM_SETRANGEMAX = 0x0408;
// The keyboard's steps: a line for an arrow key, a page for Page Up/Down. Until the program sets its
// own (a size below 1 brings the default back) a line is 1 and a page a fifth of the range, at
// least 1. Setting answers the step in effect before.
inline constexpr UINT TBM_SETPAGESIZE = 0x0415;
inline constexpr UINT TBM_GETPAGESIZE = 0x0416;
inline constexpr UINT TBM_SETLINESIZE = 0x0417;
inline constexpr UINT TBM_GETLINESIZE = 0x0418;
// Scroll codes a trackbar sends its parent: a key's step (the up codes towards the minimum) or the
// thumb dragged, then TB_ENDTRACK once the person lets go.
inline constexpr WORD TB_LINEUP = 0;
inline constexpr WORD TB_LINEDOWN = 1;
inline constexpr WORD TB_PAGEUP = 2;
inline constexpr WORD TB_PAGEDOWN = 3;
inline constexpr WORD TB_THUMBPOSITION = 4;
inline constexpr WORD TB_THUMBTRACK = 5;
inline constexpr WORD TB_TOP = 6;
inline constexpr WORD TB_BOTTOM = 7;
inline constexpr WORD TB_ENDTRACK = 8;

// Up-down controls. The range is (lower, upper); the up arrow moves towards upper.
inline constexpr const char16_t* UPDOWN_CLASSW = u"msctls_updown32";
inline constexpr DWORD UDS_SETBUDDYINT = 0x2;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x4;
inline constexpr DWORD UDS_ARROWKEYS = 0x20;
inline constexpr UINT UDM_SETRANGE = 0x0465; // lParam MAKELONG(upper, lower)
inline constexpr UINT UDM_GETRANGE = 0x0466; // answers MAKELONG(upper, lower)
inline constexpr UINT UDM_SETPOS = 0x0467;
inline constexpr UINT UDM_GETPOS = 0x0468;   // answers MAKELONG(position, error)
inline constexpr UINT UDM_SETBUDDY = 0x0469; // answers the old buddy
inline constexpr UINT UDM_GETBUDDY = 0x046A;
inline constexpr UINT UDN_FIRST = 0U - 721;
inline constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

// Tab controls.
inline constexpr const char16_t* WC_TABCONTROLW = u"SysTabControl32";
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT TCM_GETITEMW = 0x133C;
inline constexpr UINT TCM_INSERTITEMW = 0x133E;
inline constexpr UINT TCIF_TEXT = 0x1;
inline constexpr UINT TCN_SELCHANGE = 0U - 551;
inline constexpr UINT TCN_SELCHANGING = 0U - 552;

inline constexpr DWORD ICC_UPDOWN_CLASS = 0x10;
inline constexpr DWORD ICC_BAR_CLASSES = 0x4;
inline constexpr DWORD ICC_TAB_CLASSES = 0x8;

// The common controls are always available; TRUE unless the record is missing or mis-sized.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
