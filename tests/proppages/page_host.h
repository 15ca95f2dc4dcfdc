// The page server loaded as a COM host loads it, its pages hosted in a window of the headless
// window manager and connected to a capture filter (the real one over the driver and a simulated
// camera, or a scripted one), and the controls read and worked as a person would.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "driver_src/controls/feature_record.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/property_page.h"
#include "platform/streamclass/capture_filter.h"
#include "tests/kit/camera_rig.h"
#include "tests/proppages/scripted_filter.h"

namespace pages_test {

// The library through its four exports.
class PageServer {
public:
    PageServer();
    ~PageServer(); // unloads; the test checks CanUnloadOnceGracePassed before
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
        return getClassObject_(clsid, iid, object);
    }
    HRESULT CanUnloadNow() const { return canUnloadNow_(); }
    // CanUnloadNow asked, then again once the unload grace period has passed on the (frozen)
    // clock: S_OK when nothing of the server lived at the first question and nothing since.
    HRESULT CanUnloadOnceGracePassed() const;
    HRESULT Register() const { return register_(); }
    HRESULT Unregister() const { return unregister_(); }
    // A page made through the class's factory, as CoCreateInstance would.
    ComPtr<IPropertyPage> CreatePage(REFCLSID clsid) const;
    // The library's module handle, as the library knows itself.
    HMODULE Module() const;

private:
    void* library_ = nullptr;
    HRESULT (*getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT (*canUnloadNow_)() = nullptr;
    HRESULT (*register_)() = nullptr;
    HRESULT (*unregister_)() = nullptr;
};

class PageHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a simulated camera and opens its capture filter.
    void OpenCamera(const std::string& profile = "color-f7");
    // Creates the page, connects it to `object` and activates it in the host window.
    void ShowPage(REFCLSID clsid, IUnknown* object);
    void ShowPageOverCamera(REFCLSID clsid) { ShowPage(clsid, static_cast<IKsPropertySet*>(filter.Get())); }
    // Deactivates and releases the page (and checks the library may then unload).
    void ClosePage();

    // ---- The page's controls by id ----
    HWND Item(int id) const;
    bool Exists(int id) const { return Item(id) != nullptr; }
    bool Enabled(int id) const;
    bool Checked(int id) const;
    std::string Text(int id) const;
    long SliderPosition(int id) const;
    long SliderMinimum(int id) const;
    long SliderMaximum(int id) const;
    int ComboCount(int id) const;
    std::string ComboText(int id, int index) const;
    int ComboSelection(int id) const;

    // ---- What a person does ----
    void Click(int id);
    void Type(int id, const std::string& text);
    void Slide(int id, int position);
    void SpinUp(int id);
    void Choose(int id, int index);
    // Moves a slider's thumb one position towards its maximum, as a person does it: with the
    // arrow key, by dragging it (TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK), or as the display
    // reports a move of its scale (user_input::MoveThumb).
    enum class SliderStep { ArrowKey, Drag, DisplayMove };
    void StepSlider(int id, SliderStep step);
    // Drags a slider's thumb over each of the positions in turn, then lets it go.
    void DragSlider(int id, std::initializer_list<int> positions);

    // ---- The camera's registers ----
    ULONG ControlWord(FeatureSlot slot);
    float AbsoluteValue(FeatureSlot slot);
    ULONG TriggerModeWord();

    std::unique_ptr<PageServer> server;
    std::unique_ptr<kit::CameraRig> rig;
    ComPtr<streamclass::CaptureFilter> filter;
    ComPtr<IPropertyPage> page;
    HWND host = nullptr;    // the frame's stand-in: the page's parent window
    HWND dialog = nullptr;  // the page's dialog while active
    bool connected = false; // ShowPage connected the page
};

} // namespace pages_test
