#pragma once
#include <cairo.h>
#include <memory>

#include "platform/ui/TimingFunction.h"

namespace ui {

// A transition added to a layer; only the fade is used.
struct Transition {
    enum class Type { Fade };
    Type type = Type::Fade;
    double duration = 0.25;
    TimingFunction timingFunction = TimingFunction::easeInEaseOut();
};

// A transition under way: the picture to fade from and when the fade started.
struct ActiveTransition {
    Transition transition;
    double startTime = 0;
    std::shared_ptr<cairo_surface_t> from;  // may be empty: nothing was on screen yet
    double fromScale = 1;
};

}  // namespace ui
