/*
 * Builds a property-sheet dialog over COM property pages. AddPage creates each page in process,
 * gives it a Site and the objects to edit, and reads its size and title. The dialog holds a tab
 * control with one tab per page, in pages_ order, plus OK, Cancel and Apply. FrameProcedure finds
 * the frame through the window's user data, which is set at WM_INITDIALOG, and hands messages to
 * OnMessage, which lays out the frame and switches, applies and closes pages. Create makes a
 * modeless frame that the caller keeps; OleCreatePropertyFrame runs a modal one and frees it
 * before returning.
 */
#include "platform/dshow/property_frame.h"

#include <algorithm>

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/task_memory.h"
#include "platform/win32/utf8.h"

namespace {

// ActivePageWindow takes any child whose ID is none of kTabsId, IDOK, IDCANCEL and kApplyId to be
// the page window.
constexpr int kTabsId = 100;
constexpr int kApplyId = 0x3021;
// Pixel layout of the frame around the page area.
constexpr LONG kMargin = 8;
constexpr LONG kTabHeight = 30;
constexpr LONG kButtonWidth = 88;
constexpr LONG kButtonHeight = 28;
constexpr LONG kButtonGap = 8;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Every item starts at 0,0 with a 10 by 10 size until Layout moves it. Apply starts disabled and
// is enabled only when a page reports itself dirty.
const DialogItemTemplate kFrameItems[] = {
    {WC_TABCONTROLW, nullptr, kTabsId, kChild | WS_TABSTOP, 0, 0, 10, 10},
    {u"BUTTON", u"OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10},
    {u"BUTTON", u"Cancel", IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10},
    {u"BUTTON", u"Apply", kApplyId, kChild | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 0, 10, 10},
};

} // namespace

// The frame as each page's site: status changes enable Apply.
class PropertyFrame::Site final : public ComObject<IPropertyPageSite> {
public:
    explicit Site(PropertyFrame& frame) : frame_(&frame) {}
    // The frame's destructor calls this, so a page that still holds the site afterwards reaches no
    // frame.
    void Detach() { frame_ = nullptr; }

    HRESULT OnStatusChange(DWORD flags) override {
        if (frame_ && frame_->window_ && (flags & PROPPAGESTATUS_DIRTY))
            EnableWindow(GetDlgItem(frame_->window_, kApplyId), TRUE);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        if (!locale)
            return E_POINTER;
        *locale = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override {
        if (container)
            *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    void* FindFace(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IPropertyPageSite ? static_cast<IPropertyPageSite*>(this)
                                                                   : nullptr;
    }
    PropertyFrame* frame_; // null once the frame is gone
};

// Teardown order: the shown page is deactivated first. Each page is told to drop its objects and
// site before the frame releases it, and each site is detached before the frame's reference to it
// goes.
PropertyFrame::~PropertyFrame() {
    if (pageShown_ && active_ < pages_.size())
        pages_[active_].page->Deactivate();
    for (Page& page : pages_) {
        page.page->SetObjects(0, nullptr);
        page.page->SetPageSite(nullptr);
        page.page->Release();
        page.site->Detach();
        page.site->Release();
    }
    // Clearing the user data first means messages sent while the window is destroyed find no
    // frame.
    if (window_ && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

HRESULT PropertyFrame::AddPage(const CLSID& clsid, ULONG objectCount, IUnknown** objects) {
    Page entry;
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                      reinterpret_cast<void**>(&entry.page));
    if (FAILED(result))
        return result;
    entry.site = new Site(*this);
    pages_.push_back(entry); // from here the destructor lets go of it
    Page& page = pages_.back();
    page.page->SetPageSite(page.site);
    if (result = page.page->SetObjects(objectCount, objects); FAILED(result))
        return result;
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    // The PROPPAGEINFO strings are task memory that the caller frees. When GetPageInfo fails, the
    // page keeps an empty title and a zero size, and Layout's minimum applies.
    if (SUCCEEDED(page.page->GetPageInfo(&info))) {
        page.size = info.size;
        page.title = info.pszTitle ? info.pszTitle : u"";
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    }
    return S_OK;
}

HRESULT PropertyFrame::Create(HWND owner, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                              ULONG pageCount, const CLSID* pages, std::unique_ptr<PropertyFrame>& frame) {
    // The caller's pointer is null on every failure; a partly built frame dies with `made`, whose
    // destructor releases the pages already added.
    frame.reset();
    if ((pageCount && !pages) || (objectCount && !objects))
        return E_POINTER;
    std::unique_ptr<PropertyFrame> made(new PropertyFrame);
    for (ULONG index = 0; index < pageCount; ++index)
        if (HRESULT result = made->AddPage(pages[index], objectCount, objects); FAILED(result))
            return result;
    // The window is made after all pages, because WM_INITDIALOG, sent while the dialog is created,
    // fills the tabs from pages_.
    if (HRESULT result = made->CreateWindowFor(owner, caption); FAILED(result))
        return result;
    frame = std::move(made);
    return S_OK;
}

HRESULT PropertyFrame::CreateWindowFor(HWND owner, LPCOLESTR caption) {
    const DialogTemplate frameTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 300, 200, caption,
                                       kFrameItems};
    // `this` travels in lParam for FrameProcedure to store; window_ is already set at
    // WM_INITDIALOG and is set again from the return value.
    window_ = CreateDialogIndirectParamW(nullptr, &frameTemplate, owner, FrameProcedure,
                                         reinterpret_cast<LPARAM>(this));
    return window_ ? S_OK : E_OUTOFMEMORY;
}

void PropertyFrame::Layout() {
    // Worked example: pages of 250 by 150 and 180 by 300 give a page area of {8, 38, 258, 338}, a
    // button row at top 346 and a frame of 266 by 382. With no pages, the 200 by 100 minimum
    // applies.
    LONG width = 200, height = 100;
    for (const Page& page : pages_) {
        width = std::max(width, page.size.cx);
        height = std::max(height, page.size.cy);
    }
    pageArea_ = RECT{kMargin, kMargin + kTabHeight, kMargin + width, kMargin + kTabHeight + height};
    const LONG buttonsTop = pageArea_.bottom + kMargin;
    const LONG frameWidth = pageArea_.right + kMargin;
    const LONG frameHeight = buttonsTop + kButtonHeight + kMargin;
    MoveWindow(window_, 0, 0, frameWidth, frameHeight, TRUE);
    MoveWindow(GetDlgItem(window_, kTabsId), kMargin, kMargin, width, kTabHeight, TRUE);
    LONG x = frameWidth - kMargin - kButtonWidth;
    for (int id : {kApplyId, IDCANCEL, IDOK}) {
        MoveWindow(GetDlgItem(window_, id), x, buttonsTop, kButtonWidth, kButtonHeight, TRUE);
        x -= kButtonWidth + kButtonGap;
    }
}

std::string PropertyFrame::PageTitle(size_t index) const {
    return index < pages_.size() ? Utf16ToUtf8(pages_[index].title) : std::string();
}

HWND PropertyFrame::ActivePageWindow() const {
    if (!window_ || !pageShown_)
        return nullptr;
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        // Walks the children in window order and returns the first one that is not a control of
        // the frame.
        if (id != kTabsId && id != IDOK && id != IDCANCEL && id != kApplyId)
            return child;
    }
    return nullptr;
}

HRESULT PropertyFrame::SelectPage(size_t index) {
    if (index >= pages_.size())
        return E_INVALIDARG;
    // The old page is deactivated before the new one is activated; on E_INVALIDARG above, nothing
    // changes.
    if (pageShown_) {
        pages_[active_].page->Deactivate();
        pageShown_ = false;
    }
    active_ = index;
    SendDlgItemMessageW(window_, kTabsId, TCM_SETCURSEL, WPARAM(index), 0);
    const HRESULT result = pages_[index].page->Activate(window_, &pageArea_, FALSE);
    // pageShown_ follows Activate's result, so Deactivate is later called only on a page that was
    // activated.
    pageShown_ = SUCCEEDED(result);
    return result;
}

HRESULT PropertyFrame::ApplyAll() {
    HRESULT first = S_OK;
    // Every page is applied even after one fails; the first failure is returned, and Apply is
    // disabled either way.
    for (Page& page : pages_)
        if (HRESULT result = page.page->Apply(); FAILED(result) && SUCCEEDED(first))
            first = result;
    if (window_)
        EnableWindow(GetDlgItem(window_, kApplyId), FALSE);
    return first;
}

void PropertyFrame::Finish(INT_PTR result) {
    result_ = result;
    finished_ = true;
    // The page goes before its parent window does.
    if (pageShown_) {
        pages_[active_].page->Deactivate();
        pageShown_ = false;
    }
    // A modal frame ends the dialog loop with the result; a modeless one is only hidden, and the
    // destructor destroys it later.
    if (modal_)
        EndDialog(window_, result);
    else
        ShowWindow(window_, SW_HIDE);
}

INT_PTR PropertyFrame::FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        auto* frame = reinterpret_cast<PropertyFrame*>(lParam);
        frame->window_ = window;
    }
    // Messages that arrive before WM_INITDIALOG find zero user data and get FALSE, the default
    // handling.
    auto* frame = reinterpret_cast<PropertyFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return frame ? frame->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR PropertyFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        for (const Page& page : pages_) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPWSTR>(page.title.c_str());
            // Each tab is inserted at the current count, so a tab's index equals its page's index,
            // which SelectPage and TCN_SELCHANGE depend on.
            SendDlgItemMessageW(window_, kTabsId, TCM_INSERTITEMW,
                                SendDlgItemMessageW(window_, kTabsId, TCM_GETITEMCOUNT, 0, 0),
                                reinterpret_cast<LPARAM>(&item));
        }
        Layout();
        if (!pages_.empty())
            SelectPage(0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The frame closes even when a page fails to apply.
            ApplyAll();
            Finish(IDOK);
            return TRUE;
        case IDCANCEL:
            Finish(IDCANCEL);
            return TRUE;
        case kApplyId:
            ApplyAll();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == UINT_PTR(kTabsId) && header->code == TCN_SELCHANGE) {
            const LRESULT selected = SendDlgItemMessageW(window_, kTabsId, TCM_GETCURSEL, 0, 0);
            // A negative selection means no tab is selected and is ignored, as is a reselection of
            // the active page.
            if (selected >= 0 && size_t(selected) != active_)
                SelectPage(size_t(selected));
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        // Closing the window counts as Cancel, so nothing is applied.
        Finish(IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID, DWORD, void*) {
    if ((pageCount && !pages) || (objectCount && !objects))
        return E_POINTER;
    std::unique_ptr<PropertyFrame> frame(new PropertyFrame);
    for (ULONG index = 0; index < pageCount; ++index)
        if (HRESULT result = frame->AddPage(pages[index], objectCount, objects); FAILED(result))
            return result;
    // Set before the dialog runs, so Finish ends the modal loop with EndDialog instead of hiding
    // the window.
    frame->modal_ = true;
    const DialogTemplate frameTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 300, 200, caption,
                                       kFrameItems};
    // Blocks until Finish calls EndDialog; the dialog's result is not used, and the frame is freed
    // when this function returns.
    DialogBoxIndirectParamW(nullptr, &frameTemplate, owner, PropertyFrame::FrameProcedure,
                            reinterpret_cast<LPARAM>(frame.get()));
    // The dialog is gone; the pages were deactivated with it only if the frame did so.
    frame->window_ = nullptr;
    return S_OK;
}
