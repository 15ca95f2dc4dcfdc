// The headless window manager: a dialog built from a module's resources, driven by messages and by
// user input, read back through the controls.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/display_backend.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"
#include "platform/win32/utf16_text.h"

namespace {

// Ids given to the template's controls and looked up through GetDlgItem.
enum ControlId : int {
    kText = 100,
    kNumber = 101,
    kApply = 110,
    kCheck = 111,
    kRadioA1 = 120,
    kRadioA2 = 121,
    kRadioA3 = 122,
    kRadioB1 = 123,
    kRadioB2 = 124,
    kSlider = 130,
    kBuddy = 140,
    kSpin = 141,
    kBareSpin = 142,
    kChoice = 150,
    kTabs = 160,
    kIcon = 170,
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Item order matters. GetWindow(GW_CHILD) is the first item, and GW_HWNDNEXT follows this order.
// WS_GROUP on A1, on B1 and on the trackbar closes the radio groups, giving A1–A3 and B1–B2. The
// last argument of the final item names icon resource 7, which the static shows.
const std::array kItems{
    DialogItemTemplate{u"STATIC", u"Name", -1, kChild | SS_RIGHT, 4, 4, 40, 8},
    DialogItemTemplate{u"EDIT", u"start", kText, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 48, 4, 60, 12},
    DialogItemTemplate{u"EDIT", u"", kNumber, kChild | WS_TABSTOP | ES_NUMBER, 48, 20, 60, 12},
    DialogItemTemplate{u"BUTTON", u"Apply", kApply, kChild | BS_PUSHBUTTON, 4, 36, 40, 14},
    DialogItemTemplate{u"Button", u"Auto", kCheck, kChild | BS_AUTOCHECKBOX, 4, 52, 40, 10},
    DialogItemTemplate{u"BUTTON", u"A1", kRadioA1, kChild | WS_GROUP | BS_AUTORADIOBUTTON, 4, 64, 30, 10},
    DialogItemTemplate{u"BUTTON", u"A2", kRadioA2, kChild | BS_AUTORADIOBUTTON, 4, 74, 30, 10},
    DialogItemTemplate{u"BUTTON", u"A3", kRadioA3, kChild | BS_AUTORADIOBUTTON, 4, 84, 30, 10},
    DialogItemTemplate{u"BUTTON", u"B1", kRadioB1, kChild | WS_GROUP | BS_AUTORADIOBUTTON, 40, 64, 30, 10},
    DialogItemTemplate{u"BUTTON", u"B2", kRadioB2, kChild | BS_AUTORADIOBUTTON, 40, 74, 30, 10},
    DialogItemTemplate{TRACKBAR_CLASSW, nullptr, kSlider, kChild | WS_GROUP | TBS_HORZ, 4, 100, 100, 14},
    DialogItemTemplate{u"EDIT", u"", kBuddy, kChild | ES_NUMBER, 4, 118, 30, 12},
    DialogItemTemplate{UPDOWN_CLASSW, nullptr, kSpin, kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 34, 118, 10,
                       12},
    DialogItemTemplate{UPDOWN_CLASSW, nullptr, kBareSpin, kChild, 50, 118, 10, 12},
    DialogItemTemplate{u"COMBOBOX", nullptr, kChoice, kChild | CBS_DROPDOWNLIST, 4, 134, 60, 60},
    DialogItemTemplate{WC_TABCONTROLW, nullptr, kTabs, kChild, 70, 134, 60, 14},
    DialogItemTemplate{u"STATIC", nullptr, kIcon, kChild | SS_ICON, 110, 4, 10, 10, 7},
};
// 160x160 dialog units with no WS_VISIBLE, so a dialog made from it starts hidden.
const DialogTemplate kPage{WS_CHILD, 160, 160, nullptr, kItems};

// No class of this name is registered, so dialog 2 cannot be built.
const std::array<DialogItemTemplate, 1> kUnknownItems{
    DialogItemTemplate{u"SysListView32", nullptr, 1, kChild, 0, 0, 10, 10}};
const DialogTemplate kUnknownClass{WS_CHILD, 10, 10, nullptr, kUnknownItems};

const std::array<DialogResource, 2> kDialogs{DialogResource{1, &kPage}, DialogResource{2, &kUnknownClass}};
// String 11 holds a character that takes two bytes in UTF-8, which is what the narrow loads test.
const std::array kStrings{StringResource{10, u"Gain"}, StringResource{11, u"Bel\u00e9vement"}};
const std::array<uint32_t, 4> kIconPixels{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000};
// Icon 7 is 2x2 and reads its four pixels from kIconPixels.
const std::array kIcons{IconResource{7, 2, 2, kIconPixels.data()}};
const ModuleResources kResources{kDialogs, kStrings, kIcons};
// The resources' address serves as the module handle. SetUp registers it under that address.
const HMODULE kModule = &kResources;

// What the dialog procedure saw: each message with its parameters, and the notifications' records.
struct Delivered {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT notifyCode = 0;
    NMUPDOWN upDown{};
};

struct Recorder {
    std::vector<Delivered> messages;
    LONG_PTR notifyAnswer = 0; // what WM_NOTIFY answers through DWLP_MSGRESULT
    UINT endOnCommand = 0;     // a WM_COMMAND id that ends the dialog
};
// The dialog procedure is a plain function with no context, so it reaches the current test's
// record through this pointer.
Recorder* recorder = nullptr;

INT_PTR RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Delivered delivered{window, message, wParam, lParam};
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        delivered.notifyCode = header->code;
        if (header->code == UDN_DELTAPOS) {
            // The record is copied so the test can inspect it after the notification has returned.
            delivered.upDown = *reinterpret_cast<const NMUPDOWN*>(lParam);
        }
        // The WM_NOTIFY answer travels through DWLP_MSGRESULT. A TRUE answer refuses UDN_DELTAPOS
        // and TCN_SELCHANGING in the tests below.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, recorder->notifyAnswer);
    }
    recorder->messages.push_back(delivered);
    if (message == WM_COMMAND && recorder->endOnCommand != 0 && LOWORD(wParam) == recorder->endOnCommand) {
        // 42 becomes the result of the modal loop.
        EndDialog(window, 42);
    }
    // TRUE for WM_NOTIFY makes the dialog manager use DWLP_MSGRESULT.
    return message == WM_NOTIFY || message == WM_INITDIALOG ? TRUE : FALSE;
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // recorder must be set before creation because WM_INITDIALOG arrives inside
        // CreateDialogParamW. The log is cleared afterwards so each test starts from nothing.
        recorder = &record;
        RegisterModuleResources(kModule, &kResources);
        page = CreateDialogParamW(kModule, MAKEINTRESOURCEW(1), nullptr, RecordingProc, 0x5151);
        ASSERT_NE(page, nullptr);
        record.messages.clear();
    }
    void TearDown() override {
        DestroyWindow(page);
        UnregisterModuleResources(kModule);
        recorder = nullptr;
    }

    HWND Item(int id) const { return GetDlgItem(page, id); }
    std::vector<Delivered> Commands() const {
        std::vector<Delivered> commands;
        for (const Delivered& d : record.messages) {
            if (d.message == WM_COMMAND) {
                commands.push_back(d);
            }
        }
        return commands;
    }
    // GetDlgItemTextW writes a terminated string into the 64-unit buffer, which the return
    // converts.
    std::u16string TextOf(int id) const {
        WCHAR buffer[64];
        GetDlgItemTextW(page, id, buffer, 64);
        return buffer;
    }

    Recorder record;
    HWND page = nullptr;
};

TEST_F(WindowManagerTest, CreatesTheDialogAndItsControlsFromTheModulesTemplate) {
    Recorder fresh;
    // A separate recorder keeps the second dialog's messages out of record. It is restored once
    // that dialog is gone.
    recorder = &fresh;
    const HWND second = CreateDialogParamW(kModule, MAKEINTRESOURCEW(1), page, RecordingProc, 0x77);
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(fresh.messages.empty());
    EXPECT_EQ(fresh.messages.front().message, UINT{WM_INITDIALOG});
    EXPECT_EQ(fresh.messages.front().lParam, 0x77);
    // WM_INITDIALOG names the control that takes the focus: the first tab stop.
    EXPECT_EQ(reinterpret_cast<HWND>(fresh.messages.front().wParam), GetDlgItem(second, kText));
    EXPECT_EQ(GetParent(second), page);
    EXPECT_FALSE(IsWindowVisible(second)) << "a page's template has no WS_VISIBLE";
    DestroyWindow(second);
    recorder = &record;

    const HWND edit = Item(kText);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetDlgCtrlID(edit), kText);
    EXPECT_EQ(GetParent(edit), page);
    EXPECT_EQ(TextOf(kText), u"start");
    WCHAR className[32];
    // The answer is the class name's length without its terminator.
    EXPECT_EQ(GetClassNameW(Item(kSlider), className, 32), 17);
    EXPECT_EQ(std::u16string(className), TRACKBAR_CLASSW);
    EXPECT_EQ(GetDlgItem(page, 9999), nullptr);
    // The first child is the label with id -1, and the next is the edit, following the template's
    // order.
    EXPECT_EQ(GetWindow(page, GW_CHILD), GetDlgItem(page, -1));
    EXPECT_EQ(GetWindow(GetWindow(page, GW_CHILD), GW_HWNDNEXT), edit);

    // 160x160 dialog units at 7x15 pixels per 4x8 units; the edit sits at (48, 4) units.
    RECT rect{};
    // 160 units times 7/4 give 280 pixels wide, and times 15/8 give 300 high. The edit at (48, 4)
    // becomes (84, 7.5), rounded to 8. Its 60x12 units become 105x22.5, rounded to 23.
    ASSERT_TRUE(GetWindowRect(page, &rect));
    EXPECT_EQ(rect.right - rect.left, 280);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    ASSERT_TRUE(GetWindowRect(edit, &rect));
    // MapWindowPoints treats the RECT as two POINTs and turns screen coordinates into the page's
    // client coordinates.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 84);
    EXPECT_EQ(rect.top, 8);
    EXPECT_EQ(rect.right, 84 + 105);
    EXPECT_EQ(rect.bottom, 8 + 23);
    ASSERT_TRUE(MoveWindow(page, 10, 20, 300, 310, TRUE));
    ASSERT_TRUE(GetWindowRect(edit, &rect));
    // Moving the page to (10, 20) moves the edit by the same amount: 84+10 and 8+20. The page's
    // client area therefore starts at its window's corner.
    EXPECT_EQ(rect.left, 94);
    EXPECT_EQ(rect.top, 28);
    ASSERT_TRUE(GetClientRect(page, &rect));
    EXPECT_EQ(rect.right, 300);
}

TEST_F(WindowManagerTest, AnUnknownModuleTemplateOrClassCreatesNothingAndSaysWhy) {
    const std::array<std::pair<HMODULE, int>, 3> cases{{
        {&kItems, 1},  // a module without resources
        {kModule, 99}, // no such template
        {kModule, 2},  // a control class nobody registered
    }};
    const std::array<DWORD, 3> errors{ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND,
                                      ERROR_CANNOT_FIND_WND_CLASS};
    for (size_t i = 0; i < cases.size(); ++i) {
        // Clearing the error first means a stale code cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(
            CreateDialogParamW(cases[i].first, MAKEINTRESOURCEW(cases[i].second), nullptr, RecordingProc, 0),
            nullptr);
        EXPECT_EQ(GetLastError(), errors[i]) << "case " << i;
    }
    EXPECT_TRUE(record.messages.empty()) << "no WM_INITDIALOG for a dialog that was not made";
}

TEST_F(WindowManagerTest, EditTextSetByAnyMeansAnnouncesEnChangeButSettingOtherControlsIsSilent) {
    // Four ways of setting the edit's text each produce one EN_CHANGE, with the edit's handle in
    // lParam.
    SetDlgItemInt(page, kText, 12, FALSE);
    SetWindowTextW(Item(kText), u"x");
    SendMessageW(Item(kText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"y"));
    SetDlgItemTextA(page, kText, "z");
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 4u);
    for (const Delivered& command : commands) {
        EXPECT_EQ(command.wParam, MAKEWPARAM(kText, EN_CHANGE));
        EXPECT_EQ(command.lParam, reinterpret_cast<LPARAM>(Item(kText)));
    }
    EXPECT_EQ(TextOf(kText), u"z");

    record.messages.clear();
    // Setting checks, a position and a combo selection from code sends the parent nothing.
    CheckDlgButton(page, kCheck, BST_CHECKED);
    SendDlgItemMessageW(page, kRadioA2, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageW(page, kSlider, TBM_SETPOS, TRUE, 30);
    SendDlgItemMessageW(page, kChoice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    SendDlgItemMessageW(page, kChoice, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(record.messages.empty());
    EXPECT_EQ(IsDlgButtonChecked(page, kCheck), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, kRadioA2), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageW(page, kSlider, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(SendDlgItemMessageW(page, kChoice, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(WindowManagerTest, ClicksNotifyTheParentAndKeepOneRadioButtonCheckedPerGroup) {
    // Checks set from code produce no WM_COMMAND, so only the four clicks below are counted.
    CheckDlgButton(page, kRadioA1, BST_CHECKED);
    CheckDlgButton(page, kRadioB1, BST_CHECKED);
    // A3's group runs from A1 up to B1, the next WS_GROUP item, so A1 is cleared and B1 is not.
    EXPECT_TRUE(user_input::ClickButton(Item(kRadioA3)));
    EXPECT_EQ(IsDlgButtonChecked(page, kRadioA1), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, kRadioA3), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, kRadioB1), BST_CHECKED) << "another group is left alone";

    EXPECT_TRUE(user_input::ClickButton(Item(kCheck)));
    EXPECT_EQ(IsDlgButtonChecked(page, kCheck), BST_CHECKED);
    EXPECT_TRUE(user_input::ClickButton(Item(kCheck)));
    EXPECT_EQ(IsDlgButtonChecked(page, kCheck), BST_UNCHECKED);
    EXPECT_TRUE(user_input::ClickButton(Item(kApply)));

    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 4u);
    const std::array<int, 4> ids{kRadioA3, kCheck, kCheck, kApply};
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(commands[i].wParam, MAKEWPARAM(ids[i], BN_CLICKED));
    }

    // A disabled control cannot be clicked; EnableWindow answers whether it was disabled.
    EXPECT_FALSE(EnableWindow(Item(kApply), FALSE));
    EXPECT_FALSE(user_input::ClickButton(Item(kApply)));
    EXPECT_TRUE(EnableWindow(Item(kApply), TRUE));
    // The refused click added no command.
    EXPECT_EQ(Commands().size(), 4u);
}

TEST_F(WindowManagerTest, TrackbarKeepsItsThumbInRangeAndDraggingSendsTrackThenEnd) {
    const HWND slider = Item(kSlider);
    // The default range is 0 to 100, so 500 is held at 100.
    SendMessageW(slider, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 100);
    // The low word carries the minimum. The WORD cast packs -20 into 16 bits, and TBM_GETRANGEMIN
    // reads it back signed.
    SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-20), 40));
    EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), -20);
    EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 40);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 40) << "a new range moves the thumb into it";
    SendMessageW(slider, TBM_SETRANGEMIN, TRUE, 50);
    SendMessageW(slider, TBM_SETRANGEMAX, TRUE, 60);
    // The thumb at 40 lies below the new minimum of 50 and is raised to it.
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 50);
    EXPECT_TRUE(record.messages.empty());

    // 75 lies beyond the maximum of 60, so the drag reports 60 in TB_THUMBTRACK's high word and
    // then TB_ENDTRACK.
    EXPECT_TRUE(user_input::MoveThumb(slider, 75));
    ASSERT_EQ(record.messages.size(), 2u);
    EXPECT_EQ(record.messages[0].message, UINT{WM_HSCROLL});
    EXPECT_EQ(record.messages[0].wParam, MAKEWPARAM(TB_THUMBTRACK, 60));
    EXPECT_EQ(record.messages[0].lParam, reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(LOWORD(record.messages[1].wParam), TB_ENDTRACK);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 60);
}

TEST_F(WindowManagerTest, UpDownArrowsFollowTheRangeDirectionAndAskTheParentFirst) {
    const HWND spin = Item(kSpin);
    const HWND buddy = Item(kBuddy);
    // UDM_SETBUDDY answers the previous buddy, and this spin had none.
    EXPECT_EQ(SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0), 0);
    EXPECT_EQ(SendMessageW(spin, UDM_GETBUDDY, 0, 0), reinterpret_cast<LRESULT>(buddy));
    // UDM_GETRANGE packs the upper end in the low word and the lower end in the high word.
    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100)) << "upper 0, lower 100";
    // With UDS_SETBUDDYINT, setting the position writes it into the buddy as text.
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(50, 0));
    EXPECT_EQ(TextOf(kBuddy), u"50");
    // UDS_ALIGNRIGHT: the arrows (10 units, 18 pixels) take the right end of the 30-unit buddy.
    RECT edit{};
    RECT arrows{};
    GetWindowRect(buddy, &edit);
    GetWindowRect(spin, &arrows);
    // The buddy's 30 units are 52.5 pixels, rounded to 53. The arrows' 10 units are 17.5, rounded
    // to 18. Aligning right takes those 18 pixels from the buddy, leaving 35.
    EXPECT_EQ(edit.right - edit.left, 53 - 18);
    EXPECT_EQ(arrows.left, edit.right);
    EXPECT_EQ(arrows.right - arrows.left, 18);
    EXPECT_EQ(arrows.top, edit.top);

    struct Case {
        int lower, upper;
        user_input::Arrow arrow;
        int expectedDelta;
    };
    const std::array cases{
        Case{100, 0, user_input::Arrow::Up, -1}, // the platform's default range counts down
        Case{100, 0, user_input::Arrow::Down, +1},
        Case{0, 100, user_input::Arrow::Up, +1},
        Case{0, 100, user_input::Arrow::Down, -1},
    };
    for (const Case& c : cases) {
        // UDM_SETRANGE takes the upper end in the low word and the lower end in the high word,
        // hence the argument order.
        SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(c.upper, c.lower));
        SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(50, 0));
        record.messages.clear();
        EXPECT_TRUE(user_input::ClickArrow(spin, c.arrow));
        // UDN_DELTAPOS comes first, with the position before the change. The buddy's EN_CHANGE
        // follows, so the parent is asked before anything moves.
        ASSERT_GE(record.messages.size(), 2u);
        EXPECT_EQ(record.messages[0].message, UINT{WM_NOTIFY});
        EXPECT_EQ(record.messages[0].upDown.hdr.code, UDN_DELTAPOS);
        EXPECT_EQ(record.messages[0].upDown.hdr.idFrom, UINT_PTR{kSpin});
        EXPECT_EQ(record.messages[0].upDown.iPos, 50);
        EXPECT_EQ(record.messages[0].upDown.iDelta, c.expectedDelta);
        EXPECT_EQ(record.messages[1].wParam, MAKEWPARAM(kBuddy, EN_CHANGE)) << "the buddy shows the position";
        EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 50 + c.expectedDelta);
        EXPECT_EQ(TextOf(kBuddy), Utf8ToUtf16(std::to_string(50 + c.expectedDelta)));
    }

    // The position stops at the end of the range; a refused change leaves it.
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(100, 0));
    // The last case left the range at 0 to 100, so Up from 100 stays at 100, yet the click is
    // still accepted.
    EXPECT_TRUE(user_input::ClickArrow(spin, user_input::Arrow::Up));
    EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 100);
    record.notifyAnswer = TRUE;
    // Down would give 99, but the TRUE answer refuses it, and ClickArrow reports the refusal.
    EXPECT_FALSE(user_input::ClickArrow(spin, user_input::Arrow::Down));
    EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 100);

    // A person typing in the buddy moves the position; text that is no number is an error.
    record.notifyAnswer = FALSE;
    user_input::TypeText(buddy, u"7");
    // UDM_GETPOS answers the position in the low word and a nonzero high word when the buddy's
    // text is not a number. "seven" leaves the position at 7 and sets that flag.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELONG(7, 0));
    SetWindowTextW(buddy, u"seven");
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELONG(7, 1));
}

TEST_F(WindowManagerTest, UpDownWithoutSetBuddyIntNeverWritesItsBuddy) {
    const HWND spin = Item(kBareSpin);
    // Without UDS_SETBUDDYINT the position never reaches the buddy's text.
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kBuddy)), 0);
    EXPECT_EQ(SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kText)), 0),
              reinterpret_cast<LRESULT>(Item(kBuddy)))
        << "UDM_SETBUDDY answers the old buddy";
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
    // The default range counts down (lower 100, upper 0), so Down moves 5 to 6.
    EXPECT_TRUE(user_input::ClickArrow(spin, user_input::Arrow::Down));
    EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 6);
    // The buddy is now the text edit, and its text and commands are untouched.
    EXPECT_EQ(TextOf(kText), u"start");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(WindowManagerTest, ChoosingAComboEntryOrATabNotifiesTheParent) {
    const HWND combo = Item(kChoice);
    for (const char16_t* text : {u"640x480", u"1024x768"}) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Choosing index 1 sets the selection and sends one CBN_SELCHANGE.
    EXPECT_TRUE(user_input::ChooseComboItem(combo, 1));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kChoice, CBN_SELCHANGE));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    WCHAR text[16];
    // The length excludes the terminator; "1024x768" is 8.
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 1, 0), 8);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 8);
    EXPECT_EQ(std::u16string(text), u"1024x768");
    // Only two entries exist, so index 2 is refused.
    EXPECT_FALSE(user_input::ChooseComboItem(combo, 2));
    // An out-of-range CB_SETCURSEL answers CB_ERR and also clears the selection.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);

    const HWND tabs = Item(kTabs);
    for (const char16_t* name : {u"Video", u"Colour"}) {
        // Only the mask TCIF_TEXT and the text pointer are filled.
        TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(name), 0, 0, 0};
        // Index 9 lies past the end, so each item is appended.
        SendMessageW(tabs, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    // The first inserted tab becomes the selection.
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    record.messages.clear();
    record.notifyAnswer = TRUE; // the page being left refuses
    EXPECT_FALSE(user_input::ChooseTab(tabs, 1));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    record.notifyAnswer = FALSE;
    EXPECT_TRUE(user_input::ChooseTab(tabs, 1));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    // The refused attempt sent one TCN_SELCHANGING. The accepted one sent TCN_SELCHANGING and then
    // TCN_SELCHANGE.
    ASSERT_EQ(record.messages.size(), 3u);
    EXPECT_EQ(record.messages[0].notifyCode, TCN_SELCHANGING);
    EXPECT_EQ(record.messages[1].notifyCode, TCN_SELCHANGING);
    EXPECT_EQ(record.messages[2].notifyCode, TCN_SELCHANGE);
}

TEST_F(WindowManagerTest, TypingHonoursDigitsOnlyAndTheTextLimitButProgramsAreNotFiltered) {
    const HWND number = Item(kNumber);
    // 30000 characters is the default limit.
    EXPECT_EQ(SendMessageW(number, EM_GETLIMITTEXT, 0, 0), 30000);
    SendMessageW(number, EM_LIMITTEXT, 4, 0);
    // ES_NUMBER drops the letters, leaving "1234567", and the limit of 4 keeps "1234". The whole
    // typing yields a single EN_CHANGE.
    EXPECT_TRUE(user_input::TypeText(number, u"1a2b34567"));
    EXPECT_EQ(TextOf(kNumber), u"1234");
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kNumber, EN_CHANGE));

    // Text set by code passes neither the digit filter nor the 4-character limit.
    SetWindowTextW(number, u"-12.5 abcdef");
    EXPECT_EQ(TextOf(kNumber), u"-12.5 abcdef");

    // ES_READONLY is added through GWL_STYLE after creation, and typing is then refused.
    SetWindowLongPtrW(number, GWL_STYLE, GetWindowLongPtrW(number, GWL_STYLE) | ES_READONLY);
    EXPECT_FALSE(user_input::TypeText(number, u"9"));
    EXPECT_EQ(TextOf(kNumber), u"-12.5 abcdef");
}

TEST_F(WindowManagerTest, GetDlgItemIntReadsNumbersTheWayTheDialogManagerDoes) {
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    // White space may surround the digits but not split them. A '+' sign is refused, and so is '-'
    // when unsigned. The unsigned range is 0 to 4294967295, and the signed range is -2147483648 to
    // 2147483647.
    const std::array cases{
        Case{u"42", FALSE, TRUE, 42},
        Case{u"  42\t ", FALSE, TRUE, 42},
        Case{u"-42", TRUE, TRUE, static_cast<UINT>(-42)},
        Case{u"-42", FALSE, FALSE, 0},
        Case{u"4 2", FALSE, FALSE, 0},
        Case{u"42x", TRUE, FALSE, 0},
        Case{u"", FALSE, FALSE, 0},
        Case{u"-", TRUE, FALSE, 0},
        Case{u"+5", TRUE, FALSE, 0},
        Case{u"4294967295", FALSE, TRUE, 4294967295u},
        Case{u"4294967296", FALSE, FALSE, 0},
        Case{u"2147483647", TRUE, TRUE, 2147483647u},
        Case{u"2147483648", TRUE, FALSE, 0},
        Case{u"-2147483648", TRUE, TRUE, 0x80000000u},
        Case{u"-2147483649", TRUE, FALSE, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemTextW(page, kText, c.text);
        // 2 matches no case's translated value, so a call that leaves the flag unwritten fails the
        // check.
        BOOL translated = 2;
        EXPECT_EQ(GetDlgItemInt(page, kText, &translated, c.isSigned), c.value) << Utf16ToUtf8(c.text);
        EXPECT_EQ(translated, c.translated) << Utf16ToUtf8(c.text);
    }
    SetDlgItemInt(page, kText, static_cast<UINT>(-7), TRUE);
    EXPECT_EQ(TextOf(kText), u"-7");
    SetDlgItemInt(page, kText, static_cast<UINT>(-7), FALSE);
    // Read unsigned, -7 is 4294967296 - 7.
    EXPECT_EQ(TextOf(kText), u"4294967289");
}

TEST_F(WindowManagerTest, DestroyedWindowsLeaveStaleHandlesThatAreRefusedSafely) {
    const HWND edit = Item(kText);
    ASSERT_TRUE(DestroyWindow(edit));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetDlgItem(page, kText), nullptr) << "a destroyed child leaves its dialog";

    const HWND slider = Item(kSlider);
    // A child dialog of page whose own Apply button becomes the grandchild.
    const HWND child = CreateDialogIndirectParamW(kModule, &kPage, page, RecordingProc, 0);
    const HWND grandchild = GetDlgItem(child, kApply);
    record.messages.clear();
    ASSERT_TRUE(DestroyWindow(page));
    // WM_DESTROY reaches a window before its children.
    std::vector<HWND> destroyed;
    for (const Delivered& d : record.messages) {
        if (d.message == WM_DESTROY) {
            destroyed.push_back(d.window);
        }
    }
    // Controls do not run RecordingProc, so only the two dialogs show up: the page first, then its
    // child dialog.
    EXPECT_EQ(destroyed, (std::vector<HWND>{page, child}));

    // A value never issued as a window handle.
    const HWND invented = reinterpret_cast<HWND>(uintptr_t{0x1234567890});
    // Each call must report failure for windows destroyed with the page, for the edit destroyed
    // earlier and for the invented value.
    for (HWND stale : {page, slider, child, grandchild, edit, invented}) {
        SetLastError(0);
        EXPECT_FALSE(IsWindow(stale));
        EXPECT_FALSE(SetWindowTextW(stale, u"x"));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(SendMessageW(stale, TBM_GETPOS, 0, 0), 0);
        EXPECT_EQ(GetDlgItem(stale, kApply), nullptr);
        EXPECT_EQ(GetParent(stale), nullptr);
        EXPECT_FALSE(DestroyWindow(stale));
        EXPECT_FALSE(user_input::ClickButton(stale));
        RECT rect{};
        EXPECT_FALSE(GetWindowRect(stale, &rect));
        EXPECT_EQ(GetWindowLongPtrW(stale, GWLP_USERDATA), 0);
        EXPECT_FALSE(PostMessageW(stale, WM_USER, 0, 0));
    }
    // A slot used again does not revive the old handles.
    const HWND again = CreateDialogIndirectParamW(kModule, &kPage, nullptr, RecordingProc, 0);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(slider));
    DestroyWindow(again);
    // The page is already destroyed, so clearing it keeps TearDown from passing the stale handle.
    page = nullptr;
}

TEST_F(WindowManagerTest, WindowValuesAreKeptPerWindow) {
    SetWindowLongPtrW(page, GWLP_USERDATA, 0x1234);
    SetWindowLongPtrW(Item(kText), GWLP_USERDATA, 0x99);
    EXPECT_EQ(GetWindowLongPtrW(page, GWLP_USERDATA), 0x1234);
    EXPECT_EQ(GetWindowLongPtrW(Item(kText), GWLP_USERDATA), 0x99);
    // SetWindowLongPtrW answers the previous value, and the page had no extended style.
    EXPECT_EQ(SetWindowLongPtrW(page, GWL_EXSTYLE, WS_EX_CONTROLPARENT), 0);
    EXPECT_EQ(GetWindowLongPtrW(page, GWL_EXSTYLE), LONG_PTR{WS_EX_CONTROLPARENT});
    EXPECT_EQ(GetWindowLongPtrW(Item(kSlider), GWL_STYLE) & WS_CHILD, LONG_PTR{WS_CHILD});
    SetLastError(0);
    // The edit is not a dialog, so the DWLP_MSGRESULT index is refused with 0 and
    // ERROR_INVALID_INDEX.
    EXPECT_EQ(SetWindowLongPtrW(Item(kText), DWLP_MSGRESULT, 1), 0) << "DWLP_* belongs to dialogs";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

    // ShowWindow answers whether the window was visible before. The page starts hidden.
    EXPECT_FALSE(ShowWindow(page, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_TRUE(ShowWindow(page, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(page));
}

TEST_F(WindowManagerTest, StringsAndIconsLoadFromTheModule) {
    WCHAR wide[8];
    // The answer counts copied units without the terminator. A 3-unit buffer holds 2 units and the
    // terminator.
    EXPECT_EQ(LoadStringW(kModule, 10, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"Gain");
    EXPECT_EQ(LoadStringW(kModule, 10, wide, 3), 2);
    EXPECT_EQ(std::u16string(wide), u"Ga");
    const WCHAR* resource = nullptr;
    // A size of 0 stores a pointer to the resource's own text and answers its length: 10.
    EXPECT_EQ(LoadStringW(kModule, 11, reinterpret_cast<LPWSTR>(&resource), 0), 10);
    EXPECT_EQ(std::u16string(resource), u"Bel\u00e9vement");

    char narrow[16];
    // In UTF-8 the string takes 11 bytes, because é needs two.
    EXPECT_EQ(LoadStringA(kModule, 11, narrow, 16), 11);
    EXPECT_EQ(std::string(narrow), "Bel\xc3\xa9vement");
    // Five bytes leave room for 4. "Bel" plus é's first byte would be 4, so the copy stops at 3.
    EXPECT_EQ(LoadStringA(kModule, 11, narrow, 5), 3) << "the two bytes of \u00e9 are never split";
    EXPECT_EQ(std::string(narrow), "Bel");
    EXPECT_EQ(LoadStringA(kModule, 11, narrow, 0), 0);

    SetLastError(0);
    EXPECT_EQ(LoadStringW(kModule, 12, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    const HICON icon = LoadIconW(kModule, MAKEINTRESOURCEW(7));
    ASSERT_NE(icon, nullptr);
    // Loading the same icon again gives the same handle.
    EXPECT_EQ(LoadIconW(kModule, MAKEINTRESOURCEW(7)), icon);
    // The static built with SS_ICON shows icon 7, named in its template.
    EXPECT_EQ(SendMessageW(Item(kIcon), STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    int width = 0;
    int height = 0;
    const uint32_t* pixels = IconPixels(icon, width, height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels[1], 0xFF00FF00u);
    SetLastError(0);
    EXPECT_EQ(LoadIconW(kModule, MAKEINTRESOURCEW(8)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // 77 was never issued as an icon handle.
    EXPECT_EQ(IconPixels(reinterpret_cast<HICON>(uintptr_t{77}), width, height), nullptr);
}

TEST_F(WindowManagerTest, ModalLoopEndsByAPostedMessageOrWithMinusOneWhenNothingIsQueued) {
    record.endOnCommand = IDOK;
    const DialogTemplate modal{WS_POPUP | WS_CAPTION, 100, 50, u"Modal", kItems};
    // Both messages are posted during WM_INITDIALOG, and the modal loop delivers them in order.
    // WM_USER comes first, then the IDOK command that RecordingProc ends with 42.
    struct Poster {
        static INT_PTR Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_INITDIALOG) {
                PostMessageW(window, WM_USER, 0, 0);
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            return RecordingProc(window, message, wParam, lParam);
        }
    };
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, &modal, nullptr, Poster::Proc, 0), 42);
    std::vector<UINT> seen;
    for (const Delivered& d : record.messages) {
        seen.push_back(d.message);
    }
    // WM_DESTROY reaches the procedure after EndDialog, before the loop returns.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_INITDIALOG, WM_USER, WM_COMMAND, WM_DESTROY}));

    // The close box of a dialog is its Cancel command.
    record.endOnCommand = IDCANCEL;
    // The posted WM_CLOSE must arrive as IDCANCEL for RecordingProc to end the dialog with 42.
    struct Closer {
        static INT_PTR Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_INITDIALOG) {
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
            return RecordingProc(window, message, wParam, lParam);
        }
    };
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, &modal, nullptr, Closer::Proc, 0), 42);

    record.endOnCommand = 0;
    record.messages.clear();
    // Nothing is posted and nothing ends the dialog, so the loop answers -1.
    EXPECT_EQ(DialogBoxIndirectParamW(kModule, &modal, nullptr, RecordingProc, 0), -1);
    ASSERT_FALSE(record.messages.empty());
    EXPECT_EQ(record.messages.back().message, UINT{WM_DESTROY}) << "the dialog is destroyed either way";
}

// Messages may be posted from any thread while the GUI thread delivers them; none is lost.
TEST_F(WindowManagerTest, MessagesPostedFromOtherThreadsAreAllDelivered) {
    constexpr int kPerThread = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t) {
        // this is captured so each thread reads the fixture's page.
        posters.emplace_back([this] {
            for (int i = 0; i < kPerThread; ++i) {
                PostMessageW(page, WM_USER + 1, static_cast<WPARAM>(i), 0);
            }
        });
    }
    size_t delivered = 0;
    // Delivery keeps running until all 400 posts have been recorded, in whatever order the two
    // threads interleave them.
    while (delivered < 2 * kPerThread) {
        DeliverPostedMessages();
        delivered = record.messages.size();
    }
    // Every post has been counted by now, so joining only waits for the threads to return.
    for (std::thread& poster : posters) {
        poster.join();
    }
    // Nothing is left in the queue, so a further delivery answers 0.
    EXPECT_EQ(DeliverPostedMessages(), 0);
    EXPECT_EQ(record.messages.size(), size_t{2 * kPerThread});
}

} // namespace
