// COrvexAdvancedSettings: defect-pixel compensation (extended drivers only) and the driver's
// options. Every change goes to the driver at once.
#pragma once

#include "proppages/number_edit_page.h"

class COrvexAdvancedSettings final : public CNumberEditPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result) {
        return NewPage<COrvexAdvancedSettings>(outer, result);
    }

private:
    template <class Page> friend CUnknown* NewPage(IUnknown*, HRESULT*);
    explicit COrvexAdvancedSettings(IUnknown* outer);

    void OnInitDialog(const DialogControls& dialog) override;
    void OnCommand(const DialogControls& dialog, int id) override;
    void EnableDeviation(const DialogControls& dialog, bool enabled);
};
