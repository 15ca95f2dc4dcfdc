// A dialog's keyboard: a property sheet's frame with a page in it, driven by key presses through
// user_input::PressKey as the display forwards them, read back through the focus, the controls and
// the messages the dialogs get.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"

namespace {

using user_input::Key;
using user_input::PressKey;

enum ControlId : int {
    kApply = 3,
    kTabs = 10,
    kName = 20,
    kHidden = 21,
    kAuto = 22,
    kModeA = 23,
    kModeB = 24,
    kModeC = 25,
    kModeD = 26,
    kGain = 27,
    kGainText = 28,
    kGainSpin = 29,
    kFormat = 30,
};

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kStop = kShown | WS_TABSTOP;
const std::array kFrameItems{
    DialogItemTemplate{WC_TABCONTROLW, nullptr, kTabs, kStop, 4, 4, 200, 14},
    DialogItemTemplate{u"BUTTON", u"OK", IDOK, kStop | BS_DEFPUSHBUTTON, 40, 150, 50, 14},
    DialogItemTemplate{u"BUTTON", u"Cancel", IDCANCEL, kStop | BS_PUSHBUTTON, 96, 150, 50, 14},
    DialogItemTemplate{u"BUTTON", u"Apply", kApply, kStop | WS_DISABLED | BS_PUSHBUTTON, 152, 150, 50, 14},
};
const DialogTemplate kFrame{WS_POPUP | WS_CAPTION | WS_VISIBLE, 210, 170, u"Properties", kFrameItems};

// The page: its controls follow the frame's in the tab order, the page itself is no stop.
const std::array kPageItems{
    DialogItemTemplate{u"STATIC", u"Name", -1, kShown | SS_LEFT, 4, 4, 30, 8},
    DialogItemTemplate{u"EDIT", u"", kName, kStop, 40, 4, 60, 12},
    DialogItemTemplate{u"EDIT", u"", kHidden, WS_CHILD | WS_TABSTOP, 40, 18, 60, 12},
    DialogItemTemplate{u"BUTTON", u"Auto", kAuto, kStop | BS_AUTOCHECKBOX, 4, 32, 40, 10},
    DialogItemTemplate{u"BUTTON", u"A", kModeA, kStop | WS_GROUP | BS_AUTORADIOBUTTON, 4, 46, 30, 10},
    DialogItemTemplate{u"BUTTON", u"B", kModeB, kStop | BS_AUTORADIOBUTTON, 36, 46, 30, 10},
    DialogItemTemplate{u"BUTTON", u"C", kModeC, kStop | WS_DISABLED | BS_AUTORADIOBUTTON, 68, 46, 30, 10},
    DialogItemTemplate{u"BUTTON", u"D", kModeD, kStop | BS_AUTORADIOBUTTON, 100, 46, 30, 10},
    DialogItemTemplate{TRACKBAR_CLASSW, nullptr, kGain, kStop | WS_GROUP | TBS_HORZ, 4, 60, 100, 14},
    DialogItemTemplate{u"EDIT", u"", kGainText, kStop | ES_NUMBER, 108, 60, 30, 12},
    DialogItemTemplate{UPDOWN_CLASSW, nullptr, kGainSpin, kShown | UDS_SETBUDDYINT | UDS_ARROWKEYS, 138, 60,
                       10, 12},
    DialogItemTemplate{u"COMBOBOX", nullptr, kFormat, kStop | CBS_DROPDOWNLIST, 4, 78, 80, 60},
};
const DialogTemplate kPage{WS_CHILD | WS_VISIBLE, 200, 120, nullptr, kPageItems};

// What the dialogs were told: commands, notifications and scrolls, with the dialog told.
struct Received {
    HWND dialog;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT notifyCode = 0;
};

struct Dialogs {
    std::vector<Received> told;
    std::optional<WORD> defaultId; // what the frame answers DM_GETDEFID, if it answers
};
Dialogs* dialogs = nullptr;

INT_PTR RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case DM_GETDEFID:
        if (!dialogs->defaultId) {
            return FALSE;
        }
        SetWindowLongPtrW(window, DWLP_MSGRESULT, MAKELONG(*dialogs->defaultId, DC_HASDEFID));
        return TRUE;
    case WM_NOTIFY:
        dialogs->told.push_back(
            {window, message, wParam, lParam, reinterpret_cast<const NMHDR*>(lParam)->code});
        return TRUE;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        dialogs->told.push_back({window, message, wParam, lParam});
        return TRUE;
    default:
        return FALSE;
    }
}

class DialogKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = &record;
        frame = CreateDialogIndirectParamW(nullptr, &kFrame, nullptr, RecordingProc, 0);
        ASSERT_NE(frame, nullptr);
        page = CreateDialogIndirectParamW(nullptr, &kPage, frame, RecordingProc, 0);
        ASSERT_NE(page, nullptr);
        for (const char16_t* name : {u"Video", u"Colour", u"Trigger"}) {
            TCITEMW item{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(name), 0, 0, 0};
            SendMessageW(Item(kTabs), TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
        }
        for (const char16_t* format : {u"640x480", u"800x600", u"1024x768"}) {
            SendMessageW(Item(kFormat), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(format));
        }
        CheckDlgButton(page, kModeB, BST_CHECKED);
        SendMessageW(Item(kGainSpin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kGainText)), 0);
        SendMessageW(Item(kGainSpin), UDM_SETRANGE, 0, MAKELPARAM(100, 0));
        SendMessageW(Item(kGainSpin), UDM_SETPOS, 0, MAKELPARAM(10, 0));
        record.told.clear();
    }
    void TearDown() override {
        DestroyWindow(frame);
        dialogs = nullptr;
    }

    // A control of the page or of the frame.
    HWND Item(int id) const {
        const HWND control = GetDlgItem(page, id);
        return control != nullptr ? control : GetDlgItem(frame, id);
    }
    // Presses the key `times` times on whatever has the focus; the ids focused after each press.
    std::vector<int> Walk(size_t times, unsigned modifiers = 0) const {
        std::vector<int> focused;
        for (size_t i = 0; i < times; ++i) {
            EXPECT_TRUE(PressKey(GetFocus(), Key::Tab, modifiers));
            focused.push_back(GetDlgCtrlID(GetFocus()));
        }
        return focused;
    }
    std::vector<Received> Messages(UINT message) const {
        std::vector<Received> found;
        for (const Received& told : record.told) {
            if (told.message == message) {
                found.push_back(told);
            }
        }
        return found;
    }

    Dialogs record;
    HWND frame = nullptr;
    HWND page = nullptr;
};

TEST_F(DialogKeyboardTest, TabWalksTheTemplateOrderIntoThePageAndSkipsWhatCannotTakeTheFocus) {
    ASSERT_EQ(GetFocus(), Item(kTabs)) << "a top-level dialog starts on its first tab stop";
    // No label, no hidden or disabled control, one stop for the radio group (its checked button),
    // none for a spin without WS_TABSTOP; round and back to the start.
    const std::vector<int> order{IDOK, IDCANCEL, kName, kAuto, kModeB, kGain, kGainText, kFormat, kTabs};
    EXPECT_EQ(Walk(order.size()), order);
    std::vector<int> back(order.rbegin() + 1, order.rend());
    back.push_back(kTabs);
    EXPECT_EQ(Walk(order.size(), user_input::kShiftHeld), back);

    // A hidden page takes none of its controls with it into the walk.
    ShowWindow(page, SW_HIDE);
    EXPECT_EQ(Walk(3), (std::vector<int>{IDOK, IDCANCEL, kTabs}));
    ShowWindow(page, SW_SHOW);

    // With no radio button checked each one is a stop; an enabled Apply is one.
    CheckDlgButton(page, kModeB, BST_UNCHECKED);
    EnableWindow(Item(kApply), TRUE);
    EXPECT_EQ(Walk(9),
              (std::vector<int>{IDOK, IDCANCEL, kApply, kName, kAuto, kModeA, kModeB, kModeD, kGain}));

    // Tab from the dialog itself, when none of its controls has the focus, starts at the first.
    SetFocus(nullptr);
    EXPECT_TRUE(PressKey(frame, Key::Tab));
    EXPECT_EQ(GetFocus(), Item(kTabs));
}

TEST_F(DialogKeyboardTest, TheFocusTellsBothWindowsAndGoesWithADestroyedWindow) {
    SetFocus(Item(kName));
    record.told.clear();
    EXPECT_EQ(SetFocus(page), Item(kName));
    EXPECT_EQ(SetFocus(page), page) << "the focus stays: nothing is sent";
    EXPECT_EQ(SetFocus(Item(kAuto)), page);
    const auto focusMessages = record.told;
    ASSERT_EQ(focusMessages.size(), 2u);
    EXPECT_EQ(focusMessages[0].message, UINT{WM_SETFOCUS});
    EXPECT_EQ(focusMessages[0].wParam, reinterpret_cast<WPARAM>(Item(kName))) << "the window losing it";
    EXPECT_EQ(focusMessages[1].message, UINT{WM_KILLFOCUS});
    EXPECT_EQ(focusMessages[1].wParam, reinterpret_cast<WPARAM>(Item(kAuto))) << "the window gaining it";

    DestroyWindow(Item(kAuto));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(PressKey(Item(kAuto), Key::Tab)) << "a stale handle";
}

TEST_F(DialogKeyboardTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
    struct Case {
        const char* what;
        int focus;
        Key key;
        std::optional<WORD> defaultId; // the frame's answer to DM_GETDEFID
        int disabled;                  // a button disabled first, 0 for none
        int command;                   // the command the frame gets, 0 for none
    };
    const std::array cases{
        Case{"the template's default button", kName, Key::Enter, std::nullopt, 0, IDOK},
        Case{"a focused push button", IDCANCEL, Key::Enter, std::nullopt, 0, IDCANCEL},
        Case{"the dialog's own default", kAuto, Key::Enter, kApply, 0, kApply},
        Case{"a disabled default", kName, Key::Enter, std::nullopt, IDOK, 0},
        Case{"escape", kGain, Key::Escape, std::nullopt, 0, IDCANCEL},
        Case{"escape with Cancel disabled", kGain, Key::Escape, std::nullopt, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnableWindow(Item(kApply), TRUE);
        EnableWindow(Item(IDOK), TRUE);
        EnableWindow(Item(IDCANCEL), TRUE);
        if (c.disabled != 0) {
            EnableWindow(Item(c.disabled), FALSE);
        }
        record.defaultId = c.defaultId;
        SetFocus(Item(c.focus));
        record.told.clear();
        EXPECT_TRUE(PressKey(GetFocus(), c.key));
        const std::vector<Received> commands = Messages(WM_COMMAND);
        if (c.command == 0) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].dialog, frame);
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(c.command, BN_CLICKED));
        EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(Item(c.command)));
    }
    EXPECT_EQ(IsDlgButtonChecked(page, kAuto), BST_UNCHECKED) << "Enter on a check box is no click";
}

TEST_F(DialogKeyboardTest, ArrowsMoveTheCheckAndTheFocusThroughARadioGroup) {
    SetFocus(Item(kModeB));
    const struct {
        Key key;
        int reached; // focused and checked; the disabled C is passed over, the ends wrap
    } steps[] = {{Key::Down, kModeD}, {Key::Right, kModeA}, {Key::Up, kModeD}, {Key::Left, kModeB}};
    for (const auto& step : steps) {
        record.told.clear();
        EXPECT_TRUE(PressKey(GetFocus(), step.key));
        EXPECT_EQ(GetFocus(), Item(step.reached));
        for (int radio : {kModeA, kModeB, kModeC, kModeD}) {
            EXPECT_EQ(IsDlgButtonChecked(page, radio), radio == step.reached ? BST_CHECKED : BST_UNCHECKED);
        }
        const std::vector<Received> commands = Messages(WM_COMMAND);
        ASSERT_EQ(commands.size(), 1u) << "the page hears of it as of a click";
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(step.reached, BN_CLICKED));
    }

    // A check box alone in its group keeps the focus and its check.
    SetFocus(Item(kAuto));
    EXPECT_TRUE(PressKey(GetFocus(), Key::Down));
    EXPECT_EQ(GetFocus(), Item(kAuto));
    EXPECT_EQ(IsDlgButtonChecked(page, kAuto), BST_UNCHECKED);
}

TEST_F(DialogKeyboardTest, TrackbarKeysStepALineOrAPageOrToAnEndThenEndTheTrack) {
    const HWND gain = Item(kGain);
    SendMessageW(gain, TBM_SETPOS, TRUE, 50);
    EXPECT_EQ(SendMessageW(gain, TBM_GETPAGESIZE, 0, 0), 20) << "a fifth of the range";
    SetFocus(gain);
    const struct {
        Key key;
        std::optional<WORD> code; // none: the thumb cannot move and nothing is sent
        int position;
    } steps[] = {
        {Key::Right, TB_LINEDOWN, 51}, {Key::Up, TB_LINEUP, 50},     {Key::PageDown, TB_PAGEDOWN, 70},
        {Key::PageUp, TB_PAGEUP, 50},  {Key::End, TB_BOTTOM, 100},   {Key::Down, std::nullopt, 100},
        {Key::Home, TB_TOP, 0},        {Key::Left, std::nullopt, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        record.told.clear();
        EXPECT_TRUE(PressKey(gain, step.key));
        EXPECT_EQ(SendMessageW(gain, TBM_GETPOS, 0, 0), step.position);
        if (!step.code) {
            EXPECT_TRUE(record.told.empty());
            continue;
        }
        ASSERT_EQ(record.told.size(), 2u);
        for (const Received& told : record.told) {
            EXPECT_EQ(told.dialog, page);
            EXPECT_EQ(told.message, UINT{WM_HSCROLL});
            EXPECT_EQ(told.lParam, reinterpret_cast<LPARAM>(gain));
        }
        EXPECT_EQ(LOWORD(record.told[0].wParam), *step.code);
        EXPECT_EQ(LOWORD(record.told[1].wParam), TB_ENDTRACK);
    }

    // The program's own steps.
    EXPECT_EQ(SendMessageW(gain, TBM_SETPAGESIZE, 0, 7), 20);
    EXPECT_EQ(SendMessageW(gain, TBM_SETLINESIZE, 0, 5), 1);
    PressKey(gain, Key::PageDown);
    PressKey(gain, Key::Right);
    EXPECT_EQ(SendMessageW(gain, TBM_GETPOS, 0, 0), 12);
}

TEST_F(DialogKeyboardTest, TheFocusedControlTakesItsOwnKeys) {
    // An edit whose spin has UDS_ARROWKEYS gives it Up and Down; its caret keys are the display's.
    SetFocus(Item(kGainText));
    EXPECT_TRUE(PressKey(GetFocus(), Key::Up));
    EXPECT_EQ(LOWORD(SendMessageW(Item(kGainSpin), UDM_GETPOS, 0, 0)), 11);
    ASSERT_EQ(Messages(WM_NOTIFY).size(), 1u);
    EXPECT_EQ(Messages(WM_NOTIFY)[0].notifyCode, UDN_DELTAPOS);
    record.told.clear();
    for (Key caret : {Key::Left, Key::Right, Key::Home, Key::End}) {
        EXPECT_FALSE(PressKey(GetFocus(), caret));
    }
    EXPECT_FALSE(PressKey(Item(kName), Key::Left)) << "any edit's";
    EXPECT_TRUE(PressKey(Item(kName), Key::Down)) << "an edit without a spin: the dialog's, and nothing";
    EXPECT_TRUE(record.told.empty());

    // A combo box moves its selection as a choice from its list would.
    const HWND format = Item(kFormat);
    SendMessageW(format, CB_SETCURSEL, 0, 0);
    const struct {
        Key key;
        int selection;
    } choices[] = {{Key::Down, 1}, {Key::End, 2}, {Key::Down, 2}, {Key::Home, 0}, {Key::Up, 0}};
    size_t changes = 0;
    for (const auto& choice : choices) {
        EXPECT_TRUE(PressKey(format, choice.key));
        EXPECT_EQ(SendMessageW(format, CB_GETCURSEL, 0, 0), choice.selection);
    }
    for (const Received& command : Messages(WM_COMMAND)) {
        changes += command.wParam == MAKEWPARAM(kFormat, CBN_SELCHANGE) ? 1 : 0;
    }
    EXPECT_EQ(changes, 3u) << "one notification per selection that changed";

    // The tab control chooses the tab beside, asking the frame first.
    const HWND tabs = Item(kTabs);
    record.told.clear();
    EXPECT_TRUE(PressKey(tabs, Key::Right));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
    ASSERT_EQ(Messages(WM_NOTIFY).size(), 2u);
    EXPECT_EQ(Messages(WM_NOTIFY)[0].notifyCode, TCN_SELCHANGING);
    EXPECT_EQ(Messages(WM_NOTIFY)[1].notifyCode, TCN_SELCHANGE);
    EXPECT_TRUE(PressKey(tabs, Key::Left));
    EXPECT_TRUE(PressKey(tabs, Key::Left));
    EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);

    // A disabled control takes none.
    EnableWindow(Item(kGain), FALSE);
    record.told.clear();
    EXPECT_TRUE(PressKey(Item(kGain), Key::Right));
    EXPECT_TRUE(record.told.empty());
}

} // namespace
