// CDShowPropertyPage: IPropertyPage over a modeless dialog made from one of the library's dialog
// templates. A page class supplies six hooks; the base answers the frame, owns the dialog and
// routes its messages to OnReceiveMessage. Pages write every change to the driver at once, so a
// page is never dirty and Apply has nothing to do.
//
// Threading: the frame calls a page on its window thread; the dialog's messages arrive there.
#pragma once

#include <memory>
#include <new>

#include "platform/dshow/base_object.h"
#include "platform/dshow/property_page.h"
#include "proppages/dshow_ext_ctrl.h"

class CDShowPropertyPage : public IPropertyPage, public CUnknown {
public:
    // IPropertyPage: the IUnknown slots answer for the outer object.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return GetOwner()->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return GetOwner()->AddRef(); }
    ULONG Release() override { return GetOwner()->Release(); }
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, LPCRECT rectangle, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(LPCRECT rectangle) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR helpDirectory) override;
    HRESULT TranslateAccelerator(MSG* message) override;

    // The hooks of a page class.
    virtual HRESULT OnConnect(IUnknown* object) = 0;
    virtual HRESULT OnDisconnect() = 0;
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // CUnknown
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // At the last reference the page first lets go of its site and its objects.
    ULONG NonDelegatingRelease() override;

protected:
    // Loads the title (string `titleId` of the library) and readies the common controls.
    CDShowPropertyPage(IUnknown* outer, int templateId, UINT titleId);
    ~CDShowPropertyPage() override;

    // The dialog while the page is active (recorded when the dialog is made), else null.
    HWND Dialog() const { return dialog_; }

    // The common part of OnConnect: the object's IKsPropertySet and the wrapper over it.
    HRESULT ConnectProperties(IUnknown* object);
    // The common part of OnDisconnect: E_UNEXPECTED when nothing is connected.
    HRESULT DisconnectProperties();
    IKsPropertySet* Properties() const { return properties_; }
    CDShowExtCtrl* Control() const { return control_.get(); }

private:
    static INT_PTR DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The modeless dialog, made by Activate and recorded by the dialog procedure at WM_INITDIALOG;
    // both null while the page is inactive. The window holds one reference on the page meanwhile.
    HWND pageWindow_ = nullptr;
    HWND dialog_ = nullptr;
    IPropertyPageSite* site_ = nullptr; // one reference while set
    LONG dirty_ = 0;
    HMODULE module_; // where the template comes from
    int templateId_;
    std::unique_ptr<char16_t[]> title_; // null when the title could not be loaded
    LONG objectSet_ = 0;                // connected to one object

    IKsPropertySet* properties_ = nullptr;   // one reference while connected
    std::unique_ptr<CDShowExtCtrl> control_; // over properties_
};

// A page class's creation function: the new page, or null with E_OUTOFMEMORY in `result`. Page
// classes befriend it, so nothing else constructs them.
template <class Page> CUnknown* NewPage(IUnknown* outer, HRESULT* result) {
    CUnknown* page = new (std::nothrow) Page(outer);
    if (!page && result)
        *result = E_OUTOFMEMORY;
    return page;
}

// The library this code is linked into, saved when it is loaded.
HMODULE PropertyPageModule();
