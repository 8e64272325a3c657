#pragma once
#include <memory>

#include "platform/ui/GraphicsTypes.h"

namespace app {

enum class ArrowEdge { Top, Left, Bottom, Right };

// The settings popover's images, drawn as vectors at a window scale: a dark rounded panel that
// stretches with 49-point caps, and one arrow per edge (29 points across, 34 deep), each meeting
// the panel with the panel's own colour so that no seam shows.
struct SettingsPopoverArtwork {
    std::shared_ptr<const ui::Image> background;
    std::shared_ptr<const ui::Image> arrows[4];

    const std::shared_ptr<const ui::Image>& arrow(ArrowEdge edge) const { return arrows[static_cast<int>(edge)]; }
};

// Drawn once per scale and shared.
std::shared_ptr<const SettingsPopoverArtwork> settingsPopoverArtwork(double scale);

inline constexpr double kSettingsPopoverCapInset = 49;
inline constexpr double kSettingsPopoverCornerRadius = 8;

}  // namespace app
