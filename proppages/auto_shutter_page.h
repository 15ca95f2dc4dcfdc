// COrvexAutoShutter ("Auto Exposure"): the camera's automatic exposure, its reference level and,
// with extended drivers, the image region it measures. Every change goes to the driver at once.
#pragma once

#include "proppages/number_edit_page.h"

class COrvexAutoShutter final : public CNumberEditPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result) {
        return NewPage<COrvexAutoShutter>(outer, result);
    }

private:
    template <class Page> friend CUnknown* NewPage(IUnknown*, HRESULT*);
    explicit COrvexAutoShutter(IUnknown* outer);

    void OnInitDialog(const DialogControls& dialog) override;
    void OnCommand(const DialogControls& dialog, int id) override;
    // Enables the reference controls, and with extended drivers the regions, while automatic.
    void ShowAutomatic(const DialogControls& dialog, bool automatic, bool extended);
};
