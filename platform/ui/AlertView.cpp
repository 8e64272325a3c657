/*
 * Builds a dimmed full-window view with a centred box of labels and buttons, and carries a tap
 * through to the delegate. Titles are the source from which rebuildButtons makes the button and
 * line views, and layoutSubviews then places them and sizes the box to fit. show adds the view to
 * the main window and fades it in; a tap tells the delegate first, then fades the view out and
 * reports the dismissal. The visible and dismissing flags keep these steps from overlapping.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double padding = 16;
const Color lineColor = Color::grey(0.8);
const Color buttonColor = Color::rgb(0, 122 / 255.0, 1);

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
    std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate))
{
    setBackgroundColor(Color::grey(0, 0.4));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    box_ = View::create();
    box_->setBackgroundColor(Color::grey(0.97));
    box_->layer()->setCornerRadius(12);
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title_);
    box_->addSubview(titleLabel_);
    messageLabel_ = Label::create();
    messageLabel_->setFont(Font::systemFontOfSize(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(message_);
    box_->addSubview(messageLabel_);
    // The cancel title goes in before the others, so its index is 0 whenever it exists.
    if (cancelButtonTitle) {
        cancelIndex_ = 0;
        buttonTitles_.push_back(*cancelButtonTitle);
    }
    for (auto& t : otherButtonTitles)
        buttonTitles_.push_back(std::move(t));
    rebuildButtons();
}

long AlertView::addButtonWithTitle(std::string title)
{
    buttonTitles_.push_back(std::move(title));
    // All buttons are made anew, so pointers taken earlier from buttons() no longer refer to the
    // ones on screen.
    rebuildButtons();
    return long(buttonTitles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return {};
    return buttonTitles_[size_t(index)];
}

long AlertView::firstOtherButtonIndex() const
{
    // With only a cancel button, first is 1 and the count is 1, so the answer is -1.
    long first = cancelIndex_ == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void AlertView::rebuildButtons()
{
    // buttons_ and lines_ are emptied and refilled together because layoutSubviews uses one index
    // for both.
    for (auto& b : buttons_)
        b->removeFromSuperview();
    for (auto& l : lines_)
        l->removeFromSuperview();
    buttons_.clear();
    lines_.clear();
    for (long i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::create();
        b->setTitle(buttonTitles_[size_t(i)], ControlStateNormal);
        b->setTitleColor(buttonColor, ControlStateNormal);
        b->setTitleColor(buttonColor.withAlpha(0.3), ControlStateHighlighted);
        b->setTitleFont(i == cancelIndex_ ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17));
        b->setAccessibilityLabel(buttonTitles_[size_t(i)]);
        // Captures a plain this because the alert owns its buttons; a shared pointer here would
        // form a cycle that keeps the alert alive.
        b->addTarget([this, i](Sender&) { buttonTapped(i); }, ControlEventTouchUpInside);
        box_->addSubview(b);
        buttons_.push_back(b);
        auto line = View::create();
        line->setBackgroundColor(lineColor);
        // The line lies above the button, so it must let touches through to it.
        line->setUserInteractionEnabled(false);
        box_->addSubview(line);
        lines_.push_back(line);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews()
{
    Rect b = bounds();
    double textWidth = width - 2 * padding;
    TextStyle titleStyle{titleLabel_->font(), Color::black(), TextAlignment::Center, 0, std::nullopt, {0, 0}};
    TextStyle messageStyle{messageLabel_->font(), Color::black(), TextAlignment::Center, 0, std::nullopt, {0, 0}};
    double th = title_.empty() ? 0 : text::measure(title_, titleStyle, textWidth).height;
    double mh = message_.empty() ? 0 : text::measure(message_, messageStyle, textWidth).height;
    // With a title 20 high and a message 16 high, the title starts at 20, the message at 44 and
    // the buttons at 80. Two buttons make the box 124 high, three make it 212. The gap of 4
    // between the texts appears only when both have height.
    double y = padding + 4;
    titleLabel_->setFrame(Rect(padding, y, textWidth, th));
    y += th + (th > 0 && mh > 0 ? 4 : 0);
    messageLabel_->setFrame(Rect(padding, y, textWidth, mh));
    y += mh + padding + 4;
    // Two buttons side by side (the cancel button on the left), otherwise one under another.
    bool sideBySide = buttons_.size() == 2;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        Rect r = sideBySide ? Rect(i * width / 2, y, width / 2, buttonHeight)
                            : Rect(0, y + i * buttonHeight, width, buttonHeight);
        buttons_[i]->setFrame(r);
        lines_[i]->setFrame(Rect(r.minX(), r.minY(), r.width(), 1));
    }
    if (sideBySide)
        lines_[1]->setFrame(Rect(width / 2, y, 1, buttonHeight));
    double h = y + (sideBySide ? buttonHeight : buttonHeight * double(buttons_.size()));
    if (buttons_.empty())
        h = y;
    box_->setFrame(Rect(b.minX() + (b.width() - width) / 2, b.minY() + (b.height() - h) / 2, width, h));
}

void AlertView::show()
{
    if (visible_)
        return;
    // Without a main window nothing has changed yet, so show can be called again later.
    auto window = Application::sharedApplication().mainWindow();
    if (!window)
        return;
    visible_ = true;
    setFrame(window->bounds());
    // Set outside the animation block so that the fade starts from 0, also when the alert is shown
    // again after an earlier dismissal.
    setAlpha(0);
    window->addSubview(shared_from_this());
    View::animateWithDuration(fadeDuration, [this] { setAlpha(1); });
}

void AlertView::buttonTapped(long index)
{
    if (!visible_ || dismissing_)
        return;
    // Holds the alert through the delegate call, which may release the last other reference to it.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->clickedButtonAtIndex(*this, index);
    // Does nothing if the delegate has already dismissed the alert from its callback.
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool animated)
{
    if (!visible_ || dismissing_)
        return;
    dismissing_ = true;
    // The finish closure owns the alert, so it outlives its removal from the window and the
    // delegate call after that.
    auto self = sharedFromThis();
    auto finish = [self, index](bool) {
        self->removeFromSuperview();
        // Both flags are reset before the delegate is told, so it may call show on this same
        // alert.
        self->visible_ = false;
        self->dismissing_ = false;
        if (auto d = self->delegate())
            d->didDismissWithButtonIndex(*self, index);
    };
    if (animated)
        View::animateWithDuration(
            fadeDuration, [self] { self->setAlpha(0); }, finish);
    else
        finish(true);
}

}  // namespace ui
