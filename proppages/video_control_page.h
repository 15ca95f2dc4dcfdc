// COrvexVideoControl: the main page. One row per image control (exposure, gain, offset, sharpness,
// saturation, white balance) with slider, number edit and, where the camera regulates the control
// itself, an "Auto" box; one-push white balance, the test pattern and the trigger beneath.
// Exposure is in seconds on a logarithmic slider when the driver offers the absolute exposure,
// in register units otherwise.
#pragma once

#include "proppages/dialog_controls.h"
#include "proppages/dshow_property_page.h"
#include "proppages/slider_moves.h"

class COrvexVideoControl final : public CDShowPropertyPage {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result) {
        return NewPage<COrvexVideoControl>(outer, result);
    }

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    template <class Page> friend CUnknown* NewPage(IUnknown*, HRESULT*);
    explicit COrvexVideoControl(IUnknown* outer);

    // The filter's typed interfaces, asked for afresh by initialisation and every command.
    struct FilterControls;

    bool ExposureInSeconds();
    INT_PTR OnInitDialog(const DialogControls& dialog);
    INT_PTR OnCommand(const DialogControls& dialog, int id);
    void OnScroll(const DialogControls& dialog, HWND slider, WORD code);
    void OnSlider(const DialogControls& dialog, int id);

    void InitAbsoluteExposure(const DialogControls& dialog);
    void InitIntegerExposure(const DialogControls& dialog, IAMCameraControl* camera);
    void InitProcAmpRow(const DialogControls& dialog, IAMVideoProcAmp* video, ULONG id, int slider, int edit,
                        int autoBox);
    void InitWhiteBalance(const DialogControls& dialog);
    void InitWhiteBalanceRange(const DialogControls& dialog, ULONG id, int slider, int edit);
    void InitTrigger(const DialogControls& dialog);

    void ExposureEditChanged(const DialogControls& dialog, bool sends, LONG number);
    void ExposureAutoChanged(const DialogControls& dialog);
    void WhiteBalanceEditChanged(const DialogControls& dialog, bool sends, LONG number, bool blue);
    void WhiteBalanceAutoChanged(const DialogControls& dialog);
    void ProcAmpAutoChanged(const DialogControls& dialog, ULONG id, int slider, int edit, int autoBox);
    void TriggerChanged(const DialogControls& dialog);
    void ShowExposureExponent(const DialogControls& dialog);

    IUnknown* filter_ = nullptr; // one reference while connected
    SliderMoves sliderMoves_;
    // Set while OnSlider shows a slider's position in its row's edit: the edit's command then shows
    // the number but leaves sending it to the slider, which has sent it already.
    bool followingSlider_ = false;
};
