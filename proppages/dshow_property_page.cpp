#include "proppages/dshow_property_page.h"

#include <cstring>
#include <new>

#include "platform/com/task_memory.h"
#include "platform/win32/utf8.h"

namespace {

constexpr int kTitleBufferBytes = 1024;
// What a page reports when its dialog cannot be measured.
constexpr LONG kDefaultPageWidth = 340;
constexpr LONG kDefaultPageHeight = 150;

// The title as the string table holds it (8-bit text), widened; null when there is none.
std::unique_ptr<char16_t[]> LoadTitle(HMODULE module, UINT titleId) {
    char narrow[kTitleBufferBytes] = {};
    if (LoadStringA(module, titleId, narrow, kTitleBufferBytes) <= 0)
        return nullptr;
    const std::u16string wide = Utf8ToUtf16(narrow);
    auto title = std::unique_ptr<char16_t[]>(new (std::nothrow) char16_t[wide.size() + 1]);
    if (title)
        std::memcpy(title.get(), wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return title;
}

} // namespace

CDShowPropertyPage::CDShowPropertyPage(IUnknown* outer, int templateId, UINT titleId)
    : CUnknown(outer), module_(PropertyPageModule()), templateId_(templateId) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    title_ = LoadTitle(module_, titleId);
}

CDShowPropertyPage::~CDShowPropertyPage() = default;

HRESULT CDShowPropertyPage::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IPropertyPage)
        return GetInterface(static_cast<IPropertyPage*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

ULONG CDShowPropertyPage::NonDelegatingRelease() {
    const LONG left = refCount_.fetch_sub(1) - 1;
    if (left == 0) {
        // Held up while the page lets go, so a release from inside cannot delete it twice.
        refCount_.store(1);
        SetPageSite(nullptr);
        SetObjects(0, nullptr);
        delete this;
        return 0;
    }
    return ULONG(left > 1 ? left : 1);
}

HRESULT CDShowPropertyPage::SetPageSite(IPropertyPageSite* site) {
    if (site) {
        if (site_)
            return E_UNEXPECTED;
        site_ = site;
        site_->AddRef();
        return S_OK;
    }
    if (!site_)
        return E_UNEXPECTED;
    site_->Release();
    site_ = nullptr;
    return S_OK;
}

HRESULT CDShowPropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 1) {
        if (!objects || !objects[0])
            return E_POINTER;
        // A new object replaces the old one: let go of the old connection first.
        if (objectSet_) {
            objectSet_ = 0;
            OnDisconnect();
        }
        const HRESULT result = OnConnect(objects[0]);
        if (SUCCEEDED(result))
            objectSet_ = 1;
        return result;
    }
    if (count == 0) {
        objectSet_ = 0;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT CDShowPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info)
        return E_POINTER;
    if (!title_)
        return E_OUTOFMEMORY;
    const size_t titleBytes = (std::char_traits<char16_t>::length(title_.get()) + 1) * sizeof(char16_t);
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc(titleBytes));
    if (!title)
        return E_OUTOFMEMORY;
    std::memcpy(title, title_.get(), titleBytes);

    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    info->size = SIZE{kDefaultPageWidth, kDefaultPageHeight};
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;

    // Measured on a dialog made without a page, which the dialog procedure leaves alone.
    HWND measured =
        CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId_), GetDesktopWindow(), DialogProcedure, 0);
    if (measured) {
        RECT rectangle{};
        GetWindowRect(measured, &rectangle);
        info->size = SIZE{rectangle.right - rectangle.left, rectangle.bottom - rectangle.top};
        DestroyWindow(measured);
    }
    return S_OK;
}

HRESULT CDShowPropertyPage::Activate(HWND parent, LPCRECT rectangle, BOOL) {
    if (!rectangle)
        return E_POINTER;
    if (!objectSet_ || pageWindow_)
        return E_UNEXPECTED;
    pageWindow_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId_), parent, DialogProcedure,
                                     reinterpret_cast<LPARAM>(this));
    if (!pageWindow_)
        return E_OUTOFMEMORY;
    // Lets the tab key move between the page's controls from the frame.
    SetWindowLongPtrW(pageWindow_, GWL_EXSTYLE,
                      GetWindowLongPtrW(pageWindow_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    OnActivate();
    Move(rectangle);
    return Show(SW_SHOWNORMAL);
}

HRESULT CDShowPropertyPage::Deactivate() {
    if (!pageWindow_)
        return E_UNEXPECTED;
    HWND window = pageWindow_;
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTROLPARENT));
    OnDeactivate();
    DestroyWindow(window); // the dialog procedure forgets the window as it goes
    return S_OK;
}

HRESULT CDShowPropertyPage::Show(UINT command) {
    if (!pageWindow_)
        return E_UNEXPECTED;
    if (command != SW_HIDE && command != SW_SHOWNORMAL && command != SW_SHOW)
        return E_INVALIDARG;
    ShowWindow(pageWindow_, int(command));
    InvalidateRect(pageWindow_, nullptr, TRUE);
    return S_OK;
}

HRESULT CDShowPropertyPage::Move(LPCRECT rectangle) {
    if (!rectangle)
        return E_POINTER;
    if (!pageWindow_)
        return E_UNEXPECTED;
    MoveWindow(pageWindow_, rectangle->left, rectangle->top, rectangle->right - rectangle->left,
               rectangle->bottom - rectangle->top, TRUE);
    return S_OK;
}

HRESULT CDShowPropertyPage::IsPageDirty() {
    return dirty_ ? S_OK : S_FALSE;
}

HRESULT CDShowPropertyPage::Apply() {
    if (!objectSet_ || !site_)
        return E_UNEXPECTED;
    if (!dirty_)
        return S_OK;
    const HRESULT result = OnApplyChanges();
    if (SUCCEEDED(result))
        dirty_ = 0;
    return result;
}

HRESULT CDShowPropertyPage::Help(LPCOLESTR) {
    return E_NOTIMPL;
}

HRESULT CDShowPropertyPage::TranslateAccelerator(MSG*) {
    return E_NOTIMPL;
}

// The window holds a reference on its page from WM_INITDIALOG to WM_DESTROY: a host may release
// the page while the window lives (a frame that closes without deactivating), and the window's
// messages must still find the page. The user-data slot is set exactly while the reference is held.
INT_PTR CDShowPropertyPage::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CDShowPropertyPage*>(lParam);
        if (!page)
            return TRUE; // the measuring pass
        page->AddRef();
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        page->dialog_ = window;
    }
    auto* page = reinterpret_cast<CDShowPropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!page)
        return TRUE;
    const INT_PTR result = page->OnReceiveMessage(window, message, wParam, lParam);
    if (message == WM_DESTROY) {
        // Whoever destroys the window (Deactivate, or the frame with its own), the page is
        // inactive from here.
        page->pageWindow_ = nullptr;
        page->dialog_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        page->Release(); // may be the last reference: the page is not touched after this
    }
    return result;
}

HRESULT CDShowPropertyPage::ConnectProperties(IUnknown* object) {
    IKsPropertySet* properties = nullptr;
    if (FAILED(object->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties))) ||
        !properties)
        return E_NOINTERFACE;
    auto control = std::unique_ptr<CDShowExtCtrl>(new (std::nothrow) CDShowExtCtrl(properties));
    if (!control) {
        properties->Release();
        return E_OUTOFMEMORY;
    }
    properties_ = properties;
    control_ = std::move(control);
    return S_OK;
}

HRESULT CDShowPropertyPage::DisconnectProperties() {
    if (!properties_)
        return E_UNEXPECTED;
    control_.reset();
    properties_->Release();
    properties_ = nullptr;
    return S_OK;
}
