#include "platform/ui/NavigationBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextDrawing.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kBackButtonWidth = 100;

}  // namespace

NavigationBar::NavigationBar(Rect frame) : View(frame)
{
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setTextColor(Color::black());
    addSubview(titleLabel_);
    backButton_ = Button::create(Rect{}, ButtonType::System);
    backButton_->setTitleFont(Font::systemFontOfSize(17));
    backButton_->setAccessibilityLabel("Back");
    backButton_->setHidden(true);
    backButton_->addTarget(
        [this](Sender&) {
            if (backAction_)
                backAction_();
        },
        ControlEventTouchUpInside);
    addSubview(backButton_);
    setBackgroundColor(barTint_);
    setAutoresizingMask(AutoresizingFlexibleWidth);
}

void NavigationBar::setTitle(const std::string& title)
{
    titleLabel_->setText(title);
    setNeedsLayout();
}
std::string NavigationBar::title() const { return titleLabel_->text(); }

void NavigationBar::setBackTitle(const std::string& title)
{
    backButton_->setHidden(title.empty());
    // A previous screen's title too long for the button reads "Back", as the platform's bars do.
    TextStyle style;
    style.font = backButton_->titleFont();
    const std::string full = "\u2039 " + title;
    const bool fits = text::measure(full, style, 1000).width <= kBackButtonWidth;
    backButton_->setTitle(fits ? full : "\u2039 Back", ControlStateNormal);
    setNeedsLayout();
}

void NavigationBar::setBarTintColor(Color c)
{
    barTint_ = c;
    setBackgroundColor(c);
}

Color NavigationBar::titleColor() const { return titleLabel_->textColor(); }
void NavigationBar::setTitleColor(Color c) { titleLabel_->setTextColor(c); }
Color NavigationBar::tintColor() const { return backButton_->tintColor(); }
void NavigationBar::setTintColor(Color c) { backButton_->setTintColor(c); }

void NavigationBar::layoutSubviews()
{
    Rect b = bounds();
    backButton_->setFrame(Rect(4, 0, kBackButtonWidth, b.height()));
    // The title keeps clear of the back button's text on both sides so that it stays centred;
    // without a back button a narrow bar (a popover's) gives the title nearly its whole width.
    double margin = 16;
    if (!backButton_->isHidden()) {
        TextStyle style;
        style.font = backButton_->titleFont();
        margin =
            std::min(4 + kBackButtonWidth + 6, 4 + 12 + text::measure(backButton_->currentTitle(), style, 1000).width);
    }
    double width = std::max(0.0, b.width() - 2 * margin);
    // A title too long to stay centred moves right, into the room the other side leaves, before
    // it is cut.
    TextStyle titleStyle;
    titleStyle.font = titleLabel_->font();
    if (text::measure(titleLabel_->text(), titleStyle, 10000).width > width)
        width = std::max(0.0, b.width() - margin - 16);
    titleLabel_->setFrame(Rect(margin, 0, width, b.height()));
}

void NavigationBar::draw(cairo_t* cr) const
{
    Rect b = bounds();
    cairo_rectangle(cr, 0, b.height() - 0.5, b.width(), 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
}

}  // namespace ui
