#pragma once
#include <memory>
#include <optional>

#include "app/SettingsPopoverArtwork.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverBackgroundView.h"
#include "platform/ui/StretchableImageView.h"

namespace app {

// Where the settings popover's frame puts its two pieces in a view of the given size: the
// stretchable background and the arrow, and which arrow image to show (none: keep the last one).
struct SettingsPopoverFrames {
    ui::Rect background;
    ui::Rect arrow;
    std::optional<ArrowEdge> arrowImage;
};
SettingsPopoverFrames settingsPopoverFrames(ui::Size bounds, ui::PopoverArrowDirection direction, double arrowOffset);

// The arrow's position along an edge of the given length: centred, moved by the offset, rounded
// (halves away from zero, in single precision) and kept 9 points from the start and 38 from the
// end; the start wins when the edge is too short for both.
double settingsPopoverArrowPosition(double edgeLength, double arrowOffset);

// The dark frame of the settings popover on a tablet.
class SettingsPopoverBackgroundView : public ui::PopoverBackgroundView {
    UI_CREATABLE(SettingsPopoverBackgroundView)
public:
    static double arrowBase() { return 29; }
    static double arrowHeight() { return 34; }
    static ui::EdgeInsets contentViewInsets() { return {8, 8, 18, 8}; }

    const std::shared_ptr<ui::StretchableImageView>& popoverBackgroundImageView() const
    {
        return popoverBackgroundImageView_;
    }
    const std::shared_ptr<ui::ImageView>& arrowImageView() const { return arrowImageView_; }

    void layoutSubviews() override;

protected:
    explicit SettingsPopoverBackgroundView(ui::Rect frame = {});

private:
    // The artwork at the scale it was drawn for; drawn again when the window's scale differs.
    void loadArtwork(double scale);

    std::shared_ptr<ui::StretchableImageView> popoverBackgroundImageView_;
    std::shared_ptr<ui::ImageView> arrowImageView_;
    std::shared_ptr<const SettingsPopoverArtwork> artwork_;
    std::optional<ArrowEdge> shownArrow_;
};

}  // namespace app
