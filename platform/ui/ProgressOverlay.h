#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ActivityIndicatorView;
class Label;

// An indeterminate spinner with one line of text in a dark box, laid over the whole of a view
// (which then takes no touches) and taken away again.
class ProgressOverlay : public View {
    UI_CREATABLE(ProgressOverlay)
public:
    // Adds a new overlay over the view, fading it in when animated.
    static std::shared_ptr<ProgressOverlay> showAddedTo(View& view, bool animated);
    // Takes away the view's newest overlay; false when it has none.
    static bool hideForView(View& view, bool animated);
    // The view's newest overlay that is not going away, or null.
    static std::shared_ptr<ProgressOverlay> overlayForView(View& view);

    const std::string& labelText() const;
    void setLabelText(std::string text);
    const std::shared_ptr<ActivityIndicatorView>& indicator() const { return indicator_; }
    const std::shared_ptr<View>& box() const { return box_; }
    // Fades out when animated, then leaves its view.
    void hide(bool animated);
    bool isHiding() const { return hiding_; }

    void layoutSubviews() override;

    static constexpr double fadeDuration = 0.3;

protected:
    ProgressOverlay();

private:
    std::shared_ptr<View> box_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    std::shared_ptr<Label> label_;
    bool hiding_ = false;
};

}  // namespace ui
