/*
 * Covers a view with a spinner and a line of text and takes them away again. No separate list of
 * overlays is held: showAddedTo attaches one as a subview, and overlayForView finds it by
 * searching the subviews. hide sets a mark before any fade starts, and that mark makes later
 * searches and repeated hide calls pass the overlay over.
 */
#include "platform/ui/ProgressOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

constexpr double margin = 20;
constexpr double minimumBoxSide = 110;

}  // namespace

ProgressOverlay::ProgressOverlay()
{
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    box_ = View::create();
    box_->setBackgroundColor(Color::grey(0, 0.8));
    box_->layer()->setCornerRadius(10);
    box_->setUserInteractionEnabled(false);
    addSubview(box_);
    indicator_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    box_->addSubview(indicator_);
    label_ = Label::create();
    label_->setFont(Font::boldSystemFontOfSize(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlignment::Center);
    box_->addSubview(label_);
}

const std::string& ProgressOverlay::labelText() const { return label_->text(); }

void ProgressOverlay::setLabelText(std::string text)
{
    label_->setText(std::move(text));
    // The box is sized from the text, so new text needs a new layout.
    setNeedsLayout();
}

void ProgressOverlay::layoutSubviews()
{
    Rect b = bounds();
    Size spinner = indicator_->intrinsicContentSize();
    bool hasText = !label_->text().empty();
    Size text = hasText ? label_->intrinsicContentSize() : Size{0, 0};
    // Four margins, two outside the box and two inside: a view 320 wide allows 240 of text, a box
    // of at most 280 and 20 free on either side.
    double maxText = std::max(0.0, b.width() - 4 * margin);
    double textWidth = std::min(text.width, maxText);
    double w = std::max(minimumBoxSide, textWidth + 2 * margin);
    double h =
        std::max(hasText ? 0.0 : minimumBoxSide, margin + spinner.height + (hasText ? 8 + text.height : 0) + margin);
    // With text the box may be a little lower than the square one used without it, 99 points
    // instead of 110.
    if (hasText)
        h = std::max(h, minimumBoxSide * 0.9);
    box_->setFrame(Rect(b.minX() + std::round((b.width() - w) / 2), b.minY() + std::round((b.height() - h) / 2), w, h));
    double top = std::round((h - (spinner.height + (hasText ? 8 + text.height : 0))) / 2);
    indicator_->setFrame(Rect(std::round((w - spinner.width) / 2), top, spinner.width, spinner.height));
    label_->setFrame(Rect(margin, top + spinner.height + 8, w - 2 * margin, text.height));
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::showAddedTo(View& view, bool animated)
{
    auto overlay = ProgressOverlay::create();
    overlay->setFrame(view.bounds());
    view.addSubview(overlay);
    overlay->indicator_->startAnimating();
    // Laid out here, so the box and its contents have their frames before the fade begins.
    overlay->layoutSubviews();
    if (animated) {
        overlay->setAlpha(0);
        View::animateWithDuration(fadeDuration, [&] { overlay->setAlpha(1); });
    }
    return overlay;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::overlayForView(View& view)
{
    auto& subviews = view.subviews();
    // Searched from the back, where the newest subviews are.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto o = std::dynamic_pointer_cast<ProgressOverlay>(*it); o && !o->hiding_)
            return o;
    return nullptr;
}

bool ProgressOverlay::hideForView(View& view, bool animated)
{
    auto overlay = overlayForView(view);
    if (!overlay)
        return false;
    overlay->hide(animated);
    return true;
}

void ProgressOverlay::hide(bool animated)
{
    if (hiding_)
        return;
    hiding_ = true;
    // Held by the closures, so the overlay outlives the fade and its own removal from the view.
    auto self = sharedFromThis();
    auto finish = [self](bool) {
        self->indicator_->stopAnimating();
        self->removeFromSuperview();
    };
    if (animated)
        View::animateWithDuration(
            fadeDuration, [self] { self->setAlpha(0); }, finish);
    else
        finish(true);
}

}  // namespace ui
