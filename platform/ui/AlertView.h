#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class AlertView;
class Button;
class Label;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was tapped; the alert closes after this.
    virtual void clickedButtonAtIndex(AlertView&, long /*buttonIndex*/) {}
    // The alert has gone from the screen.
    virtual void didDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
};

// A message with buttons in a box over the dimmed screen; nothing under it takes touches while it
// is up. Buttons are numbered in the order they were given, the cancel button first when there is
// one. Made with create(); the window keeps it while it is shown.
class AlertView : public View {
    UI_CREATABLE(AlertView)
public:
    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return long(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    // -1 when there is none.
    long cancelButtonIndex() const { return cancelIndex_; }
    long firstOtherButtonIndex() const;
    // The button views, in index order (for tests and screenshots).
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    // Over the application's main window.
    void show();
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    bool isVisible() const { return visible_; }

    void layoutSubviews() override;

    static constexpr double width = 270;
    static constexpr double buttonHeight = 44;
    static constexpr double fadeDuration = 0.2;

protected:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

private:
    void buttonTapped(long index);
    void rebuildButtons();

    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> lines_;
};

}  // namespace ui
