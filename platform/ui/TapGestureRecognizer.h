#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// A touch that goes down and up without moving far.
class TapGestureRecognizer : public GestureRecognizer {
    UI_CREATABLE(TapGestureRecognizer)
public:
    static constexpr double allowedMovement = 10;

protected:
    using GestureRecognizer::GestureRecognizer;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
};

}  // namespace ui
