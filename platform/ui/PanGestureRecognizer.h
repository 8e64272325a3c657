#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// A drag: begins once the touch has moved `minimumMovement` points from where it went down, then
// changes with every move and ends when the touch lifts. The translation is measured from where
// the touch went down.
class PanGestureRecognizer : public GestureRecognizer {
    UI_CREATABLE(PanGestureRecognizer)
public:
    static constexpr double minimumMovement = 10;

    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);

protected:
    using GestureRecognizer::GestureRecognizer;
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;

private:
    Point origin_;  // window coordinates the translation is measured from
};

}  // namespace ui
