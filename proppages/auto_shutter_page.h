// COrvexAutoShutter ("Auto Exposure"): the camera's automatic exposure, its reference level and,
// with extended drivers, the image region it measures. Every change goes to the driver at once.
#pragma once

#include "proppages/dialog_controls.h"
#include "proppages/dshow_property_page.h"

class COrvexAutoShutter final : public CDShowPropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    HRESULT OnConnect(IUnknown* object) override { return ConnectProperties(object); }
    HRESULT OnDisconnect() override { return DisconnectProperties(); }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    explicit COrvexAutoShutter(IUnknown* outer);

    void OnInitDialog(const DialogControls& dialog);
    void OnCommand(const DialogControls& dialog, int id);
    // Enables the reference controls, and with extended drivers the regions, while automatic.
    void ShowAutomatic(const DialogControls& dialog, bool automatic, bool extended);
};
