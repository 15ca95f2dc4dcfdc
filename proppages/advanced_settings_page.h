// COrvexAdvancedSettings: defect-pixel compensation (extended drivers only) and the driver's
// options. Every change goes to the driver at once.
#pragma once

#include "proppages/dialog_controls.h"
#include "proppages/dshow_property_page.h"

class COrvexAdvancedSettings final : public CDShowPropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    HRESULT OnConnect(IUnknown* object) override { return ConnectProperties(object); }
    HRESULT OnDisconnect() override { return DisconnectProperties(); }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    explicit COrvexAdvancedSettings(IUnknown* outer);

    void OnInitDialog(const DialogControls& dialog);
    void OnCommand(const DialogControls& dialog, int id);
    void EnableDeviation(const DialogControls& dialog, bool enabled);
};
