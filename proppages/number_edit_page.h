// A page with one number edit that a slider and a spin button both act through: moving the slider
// writes its position into the edit (once for each position the thumb reaches), a spin click
// writes (edit value - delta) into it as an unsigned number (with the spin's default reversed range
// the up arrow raises it by one), and the edit's own command then sends the number to the driver.
// Spins never update the edit themselves and no bounds are applied.
#pragma once

#include "proppages/dialog_controls.h"
#include "proppages/dshow_property_page.h"
#include "proppages/slider_moves.h"

class CNumberEditPage : public CDShowPropertyPage {
public:
    HRESULT OnConnect(IUnknown* object) override { return ConnectProperties(object); }
    HRESULT OnDisconnect() override { return DisconnectProperties(); }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) final;

protected:
    struct NumberEdit {
        int edit, slider, spin;
    };
    CNumberEditPage(IUnknown* outer, int templateId, UINT titleId, NumberEdit numberEdit)
        : CDShowPropertyPage(outer, templateId, titleId), numberEdit_(numberEdit) {}

    virtual void OnInitDialog(const DialogControls& dialog) = 0;
    virtual void OnCommand(const DialogControls& dialog, int id) = 0;

private:
    NumberEdit numberEdit_;
    SliderMoves sliderMoves_;
};
