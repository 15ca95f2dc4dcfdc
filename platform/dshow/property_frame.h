// The property frame: a window that hosts property pages for a set of objects as tabs, with OK,
// Cancel and Apply, as a DirectShow host shows a filter's pages. Pages are created by class
// identifier through COM activation (so from the servers the registry names), given a site and
// the objects, and activated one at a time in the frame's page area.
//
// Threading: a frame lives on the thread that made it, as its window does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/property_page.h"

class PropertyFrame {
public:
    ~PropertyFrame();
    PropertyFrame(const PropertyFrame&) = delete;
    PropertyFrame& operator=(const PropertyFrame&) = delete;

    // Creates the pages and a visible, modeless frame window with the first page active. Fails with
    // the first page's creation or connection error; nothing is left behind then.
    static HRESULT Create(HWND owner, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                          ULONG pageCount, const CLSID* pages, std::unique_ptr<PropertyFrame>& frame);

    HWND Window() const { return window_; }
    size_t PageCount() const { return pages_.size(); }
    size_t ActivePage() const { return active_; }
    // The page's title as its GetPageInfo gave it, UTF-8.
    std::string PageTitle(size_t index) const;
    // The active page's dialog (the frame's child that is no control of its own), or null.
    HWND ActivePageWindow() const;
    // Shows page `index` in the page area (the tab follows).
    HRESULT SelectPage(size_t index);
    // What the Apply button does: Apply on every page; the first failure is answered.
    HRESULT ApplyAll();
    // Whether OK, Cancel or closing ended the frame.
    bool Finished() const { return finished_; }

private:
    friend HRESULT OleCreatePropertyFrame(HWND, UINT, UINT, LPCOLESTR, ULONG, IUnknown**, ULONG, const CLSID*,
                                          LCID, DWORD, void*);
    class Site;
    struct Page {
        IPropertyPage* page = nullptr;
        Site* site = nullptr;
        SIZE size{};
        std::u16string title;
    };

    PropertyFrame() = default;
    HRESULT AddPage(const CLSID& clsid, ULONG objectCount, IUnknown** objects);
    HRESULT CreateWindowFor(HWND owner, LPCOLESTR caption);
    void Layout();
    void Finish(INT_PTR result);
    static INT_PTR FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    std::vector<Page> pages_;
    size_t active_ = 0;
    RECT pageArea_{}; // where the active page sits, in the frame's client coordinates
    bool pageShown_ = false;
    bool finished_ = false;
    bool modal_ = false;
    INT_PTR result_ = IDCANCEL;
};

// The platform's frame-creation call: shows the pages for the objects in a modal frame and returns
// when the person closes it.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pages, LCID locale,
                               DWORD reserved, void* reserved2);
