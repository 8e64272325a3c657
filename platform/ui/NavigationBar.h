#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Button;
class Label;

// The bar at the top of a navigation controller: the top screen's title in the middle and, below
// the root, a back button titled with the previous screen's title ("Back" when it has none).
class NavigationBar : public View {
    UI_CREATABLE(NavigationBar)
public:
    static constexpr double height = 44;

    void setTitle(const std::string& title);
    std::string title() const;
    // Empty hides the back button.
    void setBackTitle(const std::string& title);
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color c);
    Color titleColor() const;
    void setTitleColor(Color c);
    Color tintColor() const;
    void setTintColor(Color c);

    void layoutSubviews() override;
    void draw(cairo_t* cr) const override;

protected:
    explicit NavigationBar(Rect frame = {});

private:
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::function<void()> backAction_;
    Color barTint_ = Color::grey(0.97);
};

}  // namespace ui
