/*
 * Passes each slider position on once per move, so repeated scroll messages write the camera once.
 */
#include "proppages/slider_moves.h"

bool SliderMoves::IsNewPosition(HWND slider, WORD code, LONG position) {
    if (code == TB_ENDTRACK) {
        // Forgetting the slider lets the next move send this same position again.
        slider_ = nullptr;
        return false;
    }
    if (slider == slider_ && position == sent_) {
        return false;
    }
    slider_ = slider;
    sent_ = position;
    return true;
}
