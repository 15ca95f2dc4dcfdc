// What every page does as an IPropertyPage: its lifecycle and its errors, its page information,
// connecting and disconnecting, letting go at the last release (the page window holding one
// reference), and the extended-feature test.
#include "include/zeldcam/identifiers.h"
#include "platform/com/task_memory.h"
#include "platform/win32/resources.h"
#include "platform/win32/user32.h"
#include "platform/win32/utf8.h"
#include "proppages/resource_ids.h"
#include "tests/proppages/page_host.h"

namespace pages_test {
namespace {

using namespace zeldcam::ids;

// A site that counts its references.
class CountingSite final : public ComObject<IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD) override { return S_OK; }
    HRESULT GetLocaleID(LCID* locale) override {
        *locale = 0x409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    // Reads the count by taking a reference and returning what Release reports after giving it
    // back, so the count is unchanged by asking.
    ULONG References() {
        AddRef();
        return Release();
    }

private:
    // Answers only IUnknown and IPropertyPageSite, so this site doubles as an object without
    // IKsPropertySet in the connection test.
    void* FindFace(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IPropertyPageSite ? static_cast<IPropertyPageSite*>(this)
                                                                   : nullptr;
    }
};

// Same count-by-round-trip as CountingSite::References, for any COM object.
ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Walks the sibling chain from the first child, counting direct children only; used to prove
// Activate makes exactly one page window, Deactivate removes it, and measuring page info leaves
// none on the desktop.
size_t ChildrenOf(HWND window) {
    size_t count = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

TEST_F(PageHost, LifecycleCallsOutOfOrderAreRefusedAndMakeNoSecondWindow) {
    auto filter = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
    // Handed over through its IKsPropertySet face, the interface SetObjects requires.
    IUnknown* object = static_cast<IKsPropertySet*>(filter.Get());
    page = server->CreatePage(CLSID_OrvexAdvancedSettings);
    ASSERT_TRUE(page);
    const RECT area{0, 0, 300, 200};

    // Before an object is connected every lifecycle call is E_UNEXPECTED; SetObjects refuses a
    // count of 2 as E_UNEXPECTED, and a null array or a null entry as E_POINTER.
    EXPECT_EQ(page->Activate(host, &area, FALSE), E_UNEXPECTED) << "no object yet";
    EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(page->Move(&area), E_UNEXPECTED);
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
    EXPECT_EQ(page->SetObjects(2, &object), E_UNEXPECTED);
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    IUnknown* none = nullptr;
    EXPECT_EQ(page->SetObjects(1, &none), E_POINTER);
    EXPECT_EQ(page->Apply(), E_UNEXPECTED);

    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // Activate needs a rectangle, and a second Activate while active is refused without making
    // another window, leaving the host with one child.
    EXPECT_EQ(page->Activate(host, nullptr, FALSE), E_POINTER);
    ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
    EXPECT_EQ(page->Activate(host, &area, FALSE), E_UNEXPECTED);
    EXPECT_EQ(ChildrenOf(host), 1u);
    dialog = GetWindow(host, GW_CHILD);
    // WS_EX_CONTROLPARENT lets Tab navigation from the host step into the page's controls.
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(IsWindowVisible(dialog));

    // Show takes the hide and show commands tested here; SW_MAXIMIZE is refused as E_INVALIDARG.
    EXPECT_EQ(page->Show(SW_MAXIMIZE), E_INVALIDARG);
    EXPECT_EQ(page->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(page->Show(SW_SHOWNORMAL), S_OK);
    EXPECT_TRUE(IsWindowVisible(dialog));
    const RECT moved{10, 20, 310, 220};
    EXPECT_EQ(page->Move(nullptr), E_POINTER);
    EXPECT_EQ(page->Move(&moved), S_OK);
    RECT client{};
    GetClientRect(dialog, &client);
    // Move resizes to the new rectangle: 310 - 10 gives a client width of 300.
    EXPECT_EQ(client.right - client.left, 300);

    // A freshly activated page is clean, and Apply fails until a site is set.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), E_UNEXPECTED) << "no site";
    auto site = ComPtr<CountingSite>::Attach(new CountingSite);
    // Clearing a site that was never set is refused, and a second site cannot replace the first
    // until it is cleared with nullptr.
    EXPECT_EQ(page->SetPageSite(nullptr), E_UNEXPECTED);
    EXPECT_EQ(page->SetPageSite(site.Get()), S_OK);
    EXPECT_EQ(page->SetPageSite(site.Get()), E_UNEXPECTED);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
    EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);

    // Deactivate destroys the page window; a second Deactivate is E_UNEXPECTED.
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(ChildrenOf(host), 0u);
    // Nulling dialog stops the fixture's ClosePage from expecting another successful Deactivate.
    dialog = nullptr;
}

// Each page reports its own title in memory the caller frees with CoTaskMemFree, no doc string or
// help file, and a size measured from its dialog template, larger than the 340 by 150 fallback.
TEST_F(PageHost, PageInfoCarriesTheTitleAndTheTemplatesSize) {
    const struct {
        const GUID* clsid;
        std::u16string title;
    } pages[] = {{&CLSID_OrvexVideoControl, u"Video Control"},
                 {&CLSID_OrvexAdvancedSettings, u"Advanced Settings"},
                 {&CLSID_OrvexAutoShutter, u"Auto Exposure"}};
    // Measuring creates a temporary window, so the desktop's child count before and after must
    // match.
    const size_t desktopChildren = ChildrenOf(GetDesktopWindow());
    for (const auto& p : pages) {
        page = server->CreatePage(*p.clsid);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
        PROPPAGEINFO info{};
        ASSERT_EQ(page->GetPageInfo(&info), S_OK);
        EXPECT_EQ(info.cb, 48u);
        EXPECT_EQ(std::u16string(info.pszTitle), p.title);
        EXPECT_EQ(info.pszDocString, nullptr);
        EXPECT_EQ(info.pszHelpFile, nullptr);
        // Measured from the template, so larger than the default guess for these layouts.
        EXPECT_GT(info.size.cx, 340);
        EXPECT_GT(info.size.cy, 150);
        CoTaskMemFree(info.pszTitle);
        // Each page is released before the next is created in the fixture's single page slot.
        page.Reset();
    }
    EXPECT_EQ(ChildrenOf(GetDesktopWindow()), desktopChildren) << "measuring leaves no window behind";
}

TEST_F(PageHost, PageInfoFallsBackToTheDefaultSizeWhenTheTemplateCannotBeMade) {
    page = server->CreatePage(CLSID_OrvexVideoControl);
    ASSERT_TRUE(page);
    // The library's resources gone, as if its template were damaged.
    UnregisterModuleResources(server->Module());
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.size.cx, 340);
    EXPECT_EQ(info.size.cy, 150);
    EXPECT_EQ(std::u16string(info.pszTitle), u"Video Control");
    CoTaskMemFree(info.pszTitle);
}

TEST_F(PageHost, ConnectingRequiresThePropertySetAndReconnectingLeaksNothing) {
    auto first = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
    auto second = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
    page = server->CreatePage(CLSID_OrvexVideoControl);
    ASSERT_TRUE(page);

    // An object without IKsPropertySet: refused, and the page stays unconnected.
    auto site = ComPtr<CountingSite>::Attach(new CountingSite);
    IUnknown* stranger = static_cast<IPropertyPageSite*>(site.Get());
    // Refused with E_NOINTERFACE, so nothing is connected: Activate stays E_UNEXPECTED and
    // disconnecting with a count of 0 is E_UNEXPECTED too.
    EXPECT_EQ(page->SetObjects(1, &stranger), E_NOINTERFACE);
    const RECT area{0, 0, 300, 200};
    EXPECT_EQ(page->Activate(host, &area, FALSE), E_UNEXPECTED);
    EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED) << "nothing to disconnect";

    const ULONG firstBefore = References(first.Get());
    IUnknown* object = static_cast<IKsPropertySet*>(first.Get());
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // While connected the page holds at least one reference on the filter.
    EXPECT_GT(References(first.Get()), firstBefore);
    // A second object replaces the first, whose references all come back.
    object = static_cast<IKsPropertySet*>(second.Get());
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    EXPECT_EQ(References(first.Get()), firstBefore);
    ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
    // Compared against the first filter's baseline, relying on both filters being created alike
    // with equal starting counts.
    EXPECT_EQ(References(second.Get()), firstBefore);
}

// A page released while still holding a site and a connected filter gives both back, and the
// library then reports it can unload.
TEST_F(PageHost, TheLastReleaseOfAConnectedPageLetsGoOfItsSiteAndItsFilter) {
    auto filter = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
    auto site = ComPtr<CountingSite>::Attach(new CountingSite);
    const ULONG filterBefore = References(filter.Get());
    const ULONG siteBefore = site->References();
    page = server->CreatePage(CLSID_OrvexVideoControl);
    ASSERT_TRUE(page);
    IUnknown* object = static_cast<IKsPropertySet*>(filter.Get());
    ASSERT_EQ(page->SetPageSite(site.Get()), S_OK);
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // With page empty, the fixture's ClosePage does nothing, so the release itself must do the
    // disconnecting.
    page.Reset(); // never disconnected
    EXPECT_EQ(References(filter.Get()), filterBefore);
    EXPECT_EQ(site->References(), siteBefore);
    EXPECT_EQ(server->CanUnloadOnceGracePassed(), S_OK);
}

TEST_F(PageHost, ThePageWindowKeepsItsPageAliveUntilTheWindowGoes) {
    constexpr ULONG kPhysicalUnitsId = 103; // the option the Advanced Settings page writes
    auto filter = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
    // A record for the option the click below writes, so the filter has it to set.
    filter->Record(PROPSETID_ORVEX_CONTROL, kPhysicalUnitsId) = ControlRecord{};
    const ULONG filterBefore = References(filter.Get());
    page = server->CreatePage(CLSID_OrvexAdvancedSettings);
    ASSERT_TRUE(page);
    IUnknown* object = static_cast<IKsPropertySet*>(filter.Get());
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // Count before activation, with no page window yet.
    const ULONG hostOnly = References(page.Get());
    const RECT area{0, 0, 300, 200};
    ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
    EXPECT_EQ(References(page.Get()), hostOnly + 1) << "the window holds one";
    ASSERT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(References(page.Get()), hostOnly) << "and gives it back with the window";

    // A frame that lets go of the page without deactivating it, then sends its window messages.
    ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
    dialog = GetWindow(host, GW_CHILD);
    // The fixture's reference goes while the page window still holds its own, so the library must
    // refuse to unload.
    page.Reset();
    ASSERT_EQ(server->CanUnloadNow(), S_FALSE) << "the window's page is alive";
    // Click still reaches the window through dialog, set above, and the orphaned page writes to
    // its still-connected filter exactly once.
    Click(orvex::advanced::kPhysicalUnits);
    EXPECT_EQ(filter->SetsOf(PROPSETID_ORVEX_CONTROL, kPhysicalUnitsId).size(), 1u)
        << "the page still answers its window, connected";
    // Destroying the frame's window takes the page with it, disconnected.
    DestroyWindow(host);
    dialog = nullptr;
    EXPECT_EQ(References(filter.Get()), filterBefore);
    EXPECT_EQ(server->CanUnloadOnceGracePassed(), S_OK);
}

// Extended controls appear only when the information flag is set and the word is exactly 1; 0, 2
// and 0x100 all fail, as does 1 without information, while the physical-units control is always
// present.
TEST_F(PageHost, ExtendedControlsOnlyForADriverThatReportsExactlyOne) {
    const struct {
        bool information;
        ULONG word;
        bool extended;
    } cases[] = {
        {false, 1, false}, {true, 0, false}, {true, 2, false}, {true, 0x100, false}, {true, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto filter = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
        filter->information = c.information;
        filter->extendedFeatures = c.word;
        ShowPage(CLSID_OrvexAdvancedSettings, static_cast<IKsPropertySet*>(filter.Get()));
        EXPECT_EQ(Exists(orvex::advanced::kDefectGroup), c.extended);
        EXPECT_EQ(Exists(orvex::advanced::kFrameRateReduction), c.extended);
        EXPECT_TRUE(Exists(orvex::advanced::kPhysicalUnits));
        ClosePage();
    }
}

} // namespace
} // namespace pages_test
