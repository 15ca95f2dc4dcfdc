/*
 * Loads the property-page library with dlopen, resolves its four COM exports, and creates pages
 * through its class factory. PageHost gives each test an in-memory registry, a host dialog that
 * parents the page window, and helpers that read and drive the page's controls through dialog.
 * TearDown closes any page, destroys the host, drops the filter and camera rig, and then requires
 * the library to agree to unload after its grace period. OpenCamera starts a kit::CameraRig at 200
 * times clock speed and then freezes the clock. ControlWord, AbsoluteValue and TriggerModeWord
 * read that camera's registers directly.
 */
#include "tests/proppages/page_host.h"

#include <bit>
#include <dlfcn.h>

#include "driver_src/controls/feature_slots.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry_store.h"
#include "platform/win32/module.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"
#include "platform/win32/utf8.h"
#include "proppages/unload_grace.h"

namespace pages_test {
namespace {

// Records a failure naming a missing export but still returns the null pointer, so the constructor
// goes on resolving the rest.
template <class Function> Function Export(void* library, const char* name) {
    auto* function = reinterpret_cast<Function>(dlsym(library, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
}

// Returns FALSE for every message, leaving all handling to the default dialog processing.
INT_PTR HostProcedure(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// A captioned 400 by 300 popup with no controls; each page window becomes its only child.
const DialogTemplate kHostTemplate{WS_POPUP | WS_CAPTION, 400, 300, u"Page host", {}};

} // namespace

PageServer::PageServer() {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    library_ = dlopen(ORVEXPROP_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library_, nullptr) << dlerror();
    if (!library_)
        return;
    getClassObject_ = Export<decltype(getClassObject_)>(library_, "DllGetClassObject");
    canUnloadNow_ = Export<decltype(canUnloadNow_)>(library_, "DllCanUnloadNow");
    register_ = Export<decltype(register_)>(library_, "DllRegisterServer");
    unregister_ = Export<decltype(unregister_)>(library_, "DllUnregisterServer");
}

PageServer::~PageServer() {
    if (library_)
        dlclose(library_);
}

// The first CanUnloadNow answer is discarded. The clock is then frozen if it is still running and
// moved on by kUnloadGracePeriod, so the answer returned reflects a full grace period having
// passed. The clock is left frozen afterward.
HRESULT PageServer::CanUnloadOnceGracePassed() const {
    CanUnloadNow();
    if (!kclock::IsFrozen())
        kclock::Freeze();
    kclock::Advance(kUnloadGracePeriod);
    return CanUnloadNow();
}

// The module is found from the address of DllGetClassObject, so it is the loaded library itself.
HMODULE PageServer::Module() const {
    return ModuleFromAddress(reinterpret_cast<const void*>(getClassObject_));
}

// Records a failure if no factory or instance can be made and returns an empty pointer, which
// callers check with ASSERT_TRUE.
ComPtr<IPropertyPage> PageServer::CreatePage(REFCLSID clsid) const {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Out())), S_OK);
    ComPtr<IPropertyPage> created;
    if (factory) {
        EXPECT_EQ(
            factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(created.Out())),
            S_OK);
    }
    return created;
}

void PageHost::SetUp() {
    // The in-memory registry is opened before the library loads and is closed only after the
    // library is released in TearDown.
    registry::OpenInMemoryStore();
    server = std::make_unique<PageServer>();
    host = CreateDialogIndirectParamW(nullptr, &kHostTemplate, nullptr, HostProcedure, 0);
    ASSERT_NE(host, nullptr);
}

void PageHost::TearDown() {
    // Order matters: the page is deactivated while its window and host still exist, and everything
    // the test held is released before the unload check.
    ClosePage();
    DestroyWindow(host);
    filter.Reset();
    rig.reset();
    EXPECT_EQ(server->CanUnloadOnceGracePassed(), S_OK) << "an object of the page server outlived the test";
    CoFreeUnusedLibraries(); // the copy a property frame loaded through the registry goes too
    server.reset();
    registry::CloseStore();
    // Restores normal clock speed, which OpenCamera raises to 200.
    kclock::SetSpeed(1);
}

void PageHost::OpenCamera(const std::string& profile) {
    kclock::SetSpeed(200);
    rig = std::make_unique<kit::CameraRig>(profile);
    ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
    kclock::Freeze(); // automatic modes stand still from here
    filter = ComPtr<streamclass::CaptureFilter>::Attach(
        streamclass::CaptureFilter::Create(rig->Host(), rig->Device()));
}

void PageHost::ShowPage(REFCLSID clsid, IUnknown* object) {
    ClosePage();
    page = server->CreatePage(clsid);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // Marked as soon as SetObjects succeeds, so ClosePage disconnects even if activation then
    // fails.
    connected = true;
    const RECT area{0, 0, 600, 420};
    ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
    dialog = GetWindow(host, GW_CHILD);
    ASSERT_NE(dialog, nullptr);
}

// Deactivates only while a page window is recorded and disconnects only when connected. Tests that
// tear the page down themselves null dialog or leave page empty so these expectations are skipped.
void PageHost::ClosePage() {
    if (!page)
        return;
    if (dialog) {
        EXPECT_EQ(page->Deactivate(), S_OK);
    }
    dialog = nullptr;
    if (connected) {
        EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    }
    connected = false;
    page.Reset();
}

HWND PageHost::Item(int id) const {
    // Without a page window Item is null, so the input helpers receive null and report their
    // failure with the control's id.
    return dialog ? GetDlgItem(dialog, id) : nullptr;
}

bool PageHost::Enabled(int id) const {
    HWND control = Item(id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control && IsWindowEnabled(control);
}

bool PageHost::Checked(int id) const {
    EXPECT_TRUE(Exists(id)) << "control " << id;
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Read into 512 characters, so longer text is truncated.
std::string PageHost::Text(int id) const {
    char16_t text[512] = {};
    EXPECT_TRUE(Exists(id)) << "control " << id;
    GetDlgItemTextW(dialog, id, text, int(std::size(text)));
    return Utf16ToUtf8(text);
}

long PageHost::SliderPosition(int id) const {
    return long(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}
long PageHost::SliderMinimum(int id) const {
    return long(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMIN, 0, 0));
}
long PageHost::SliderMaximum(int id) const {
    return long(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMAX, 0, 0));
}

int PageHost::ComboCount(int id) const {
    return int(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
}

std::string PageHost::ComboText(int id, int index) const {
    char16_t text[128] = {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return Utf16ToUtf8(text);
}

int PageHost::ComboSelection(int id) const {
    return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void PageHost::Click(int id) {
    EXPECT_TRUE(user_input::ClickButton(Item(id))) << "control " << id;
}

void PageHost::Type(int id, const std::string& text) {
    EXPECT_TRUE(user_input::TypeText(Item(id), Utf8ToUtf16(text))) << "control " << id;
}

void PageHost::Slide(int id, int position) {
    EXPECT_TRUE(user_input::MoveThumb(Item(id), position)) << "control " << id;
}

void PageHost::StepSlider(int id, SliderStep step) {
    // Drag and DisplayMove aim one position to the right; ArrowKey relies on the trackbar's own
    // step for the Right key.
    const int next = int(SliderPosition(id)) + 1;
    switch (step) {
    case SliderStep::ArrowKey:
        EXPECT_TRUE(user_input::PressKey(Item(id), user_input::Key::Right)) << "control " << id;
        break;
    case SliderStep::Drag:
        DragSlider(id, {next});
        break;
    case SliderStep::DisplayMove:
        Slide(id, next);
        break;
    }
}

// Imitates a user drag. Each position is set on the trackbar, and the position it actually took,
// clamped to its range, is sent as a TB_THUMBTRACK. The drag ends with TB_THUMBPOSITION at the
// last position reached, then TB_ENDTRACK. For example, with a range of 0 to 200, the list {250}
// reports 200 throughout.
void PageHost::DragSlider(int id, std::initializer_list<int> positions) {
    const HWND slider = Item(id);
    const auto scroll = [this, slider](WORD code, int position) {
        // The position travels in the high word of WPARAM, so only its low 16 bits survive.
        SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(code, WORD(position)), reinterpret_cast<LPARAM>(slider));
    };
    int reached = int(SliderPosition(id));
    for (int position : positions) {
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        reached = int(SliderPosition(id));
        scroll(TB_THUMBTRACK, reached);
    }
    scroll(TB_THUMBPOSITION, reached);
    scroll(TB_ENDTRACK, 0);
}

void PageHost::SpinUp(int id) {
    EXPECT_TRUE(user_input::ClickArrow(Item(id), user_input::Arrow::Up)) << "control " << id;
}

void PageHost::Choose(int id, int index) {
    EXPECT_TRUE(user_input::ChooseComboItem(Item(id), index)) << "control " << id;
}

ULONG PageHost::ControlWord(FeatureSlot slot) {
    const FeatureSlotInfo& info = kFeatureSlots[slot];
    // Reads the slot's control word from the camera at the feature register base plus 0x800 plus
    // the slot's offset.
    return rig->Camera().PeekRegister(FeatureRegisterBase(rig->Extension(), info) + 0x800 + info.Offset);
}

float PageHost::AbsoluteValue(FeatureSlot slot) {
    const ULONG block = rig->Extension()->Features[slot].AbsoluteAddress;
    EXPECT_NE(block, 0u) << "the feature has no absolute value";
    // Reads the register 8 bytes into the feature's absolute block and reinterprets its bits as a
    // float.
    return std::bit_cast<float>(rig->Camera().PeekRegister(block + 8));
}

ULONG PageHost::TriggerModeWord() {
    // Reads the camera register at the command base plus 0x830.
    return rig->Camera().PeekRegister(rig->Extension()->CommandRegisterBase + 0x830);
}

} // namespace pages_test
