// One write per slider position. A trackbar reports one move of its thumb in several scroll
// messages: a key gives its step then TB_ENDTRACK; a drag gives TB_THUMBTRACK at each position,
// TB_THUMBPOSITION at the last one again, then TB_ENDTRACK. A page that sent the position on each of
// them would write the camera two or three times for one step. It asks this instead, and sends a
// position on the first message of the move that brings it.
#pragma once

#include "platform/win32/user32.h"

class SliderMoves {
public:
    // Whether the scroll message (its code, and the slider's position now) brings a position this
    // move has not sent yet. TB_ENDTRACK brings none and ends the move.
    bool IsNewPosition(HWND slider, WORD code, LONG position);

private:
    // The slider being moved and the position last sent for it; no slider between moves.
    HWND slider_ = nullptr;
    LONG sent_ = 0;
};
