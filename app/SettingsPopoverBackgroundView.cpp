/*
 * Builds the popover's frame from two images, a stretchable panel and an arrow. A layout pass
 * fetches the artwork for the window's scale, computes both rectangles from size, direction and
 * offset, and then places the views. The view remembers its artwork and the last arrow shown, so
 * that a change of scale can renew that arrow too.
 */
#include "app/SettingsPopoverBackgroundView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Window.h"

namespace app {

using ui::Rect;

double settingsPopoverArrowPosition(double edgeLength, double arrowOffset)
{
    // An edge of 290 with no offset gives (290 - 29) / 2 = 130.5, rounded to 131. The 38 is the
    // arrow's 29 plus a margin of 9; on an edge of 40 that limit is 2, and the outer max lifts the
    // result to 9.
    double centred = (edgeLength - SettingsPopoverBackgroundView::arrowBase()) / 2 + arrowOffset;
    double rounded = std::round(static_cast<float>(centred));
    return std::max(std::min(rounded, edgeLength - 38), 9.0);
}

SettingsPopoverFrames settingsPopoverFrames(ui::Size bounds, ui::PopoverArrowDirection direction, double arrowOffset)
{
    double w = bounds.width, h = bounds.height;
    // Panel and arrow overlap by the depth drawArrow fills across the whole base: 6 points for the
    // upward arrow (34 - 28), 2 for the others (34 - 32). The two places must change together.
    switch (direction) {
    case ui::PopoverArrowDirectionUp:
        // The offset is not used: the arrow sits at the right end of the top edge.
        return {Rect(0, 28, w, h - 34), Rect(std::max(w - 29, 9.0), 0, 29, 34), ArrowEdge::Top};
    case ui::PopoverArrowDirectionDown:
        return {Rect(0, 0, w, h - 32), Rect(settingsPopoverArrowPosition(w, arrowOffset), h - 34, 29, 34),
            ArrowEdge::Bottom};
    case ui::PopoverArrowDirectionLeft:
        return {Rect(32, 0, w - 34, h), Rect(0, settingsPopoverArrowPosition(h, arrowOffset), 34, 29), ArrowEdge::Left};
    case ui::PopoverArrowDirectionRight:
        return {Rect(0, 0, w - 32, h), Rect(w - 34, settingsPopoverArrowPosition(h, arrowOffset), 34, 29),
            ArrowEdge::Right};
    default: return {Rect(0, 0, w, h - 32), Rect(0, 0, 29, 34), std::nullopt};
    }
}

SettingsPopoverBackgroundView::SettingsPopoverBackgroundView(Rect frame) : PopoverBackgroundView(frame)
{
    artwork_ = settingsPopoverArtwork(1);
    ui::EdgeInsets caps{kSettingsPopoverCapInset, kSettingsPopoverCapInset, kSettingsPopoverCapInset,
        kSettingsPopoverCapInset};
    popoverBackgroundImageView_ = ui::StretchableImageView::create(artwork_->background, caps);
    addSubview(popoverBackgroundImageView_);
    // Added second, so that the arrow lies over the background where the two meet.
    arrowImageView_ = ui::ImageView::create();
    addSubview(arrowImageView_);
}

void SettingsPopoverBackgroundView::loadArtwork(double scale)
{
    auto art = settingsPopoverArtwork(scale);
    // One artwork is shared per scale, so equal pointers mean there is nothing to replace.
    if (art == artwork_)
        return;
    artwork_ = std::move(art);
    popoverBackgroundImageView_->setImage(artwork_->background);
    if (shownArrow_)
        arrowImageView_->setImage(artwork_->arrow(*shownArrow_));
}

void SettingsPopoverBackgroundView::layoutSubviews()
{
    PopoverBackgroundView::layoutSubviews();
    if (ui::Window* w = window())
        loadArtwork(w->scale());
    SettingsPopoverFrames frames = settingsPopoverFrames(bounds().size, arrowDirection(), arrowOffset());
    popoverBackgroundImageView_->setFrame(frames.background);
    // Without a known direction the arrow view keeps its earlier image, or none at first.
    if (frames.arrowImage) {
        shownArrow_ = frames.arrowImage;
        arrowImageView_->setImage(artwork_->arrow(*shownArrow_));
    }
    arrowImageView_->setFrame(frames.arrow);
}

}  // namespace app
