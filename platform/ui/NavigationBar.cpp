#include "platform/ui/NavigationBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace ui {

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

void NavigationBar::setTitle(const std::string& title) { titleLabel_->setText(title); }
std::string NavigationBar::title() const { return titleLabel_->text(); }

void NavigationBar::setBackTitle(const std::string& title)
{
    backButton_->setHidden(title.empty());
    backButton_->setTitle("\u2039 " + title, ControlStateNormal);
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
    backButton_->setFrame(Rect(4, 0, 100, b.height()));
    // The title keeps clear of the back button on both sides so that it stays centred; without a
    // back button a narrow bar (a popover's) gives the title nearly its whole width.
    const double margin = backButton_->isHidden() ? 16 : 110;
    titleLabel_->setFrame(Rect(margin, 0, std::max(0.0, b.width() - 2 * margin), b.height()));
}

void NavigationBar::draw(cairo_t* cr) const
{
    Rect b = bounds();
    cairo_rectangle(cr, 0, b.height() - 0.5, b.width(), 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
}

}  // namespace ui
