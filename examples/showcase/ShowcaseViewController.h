#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

namespace ui::showcase {

// The toolkit's showcase: a gradient band, a picture, a slider with its value, a button that fades
// an overlay in (a tap fades it out) and one that opens a second screen. Held upright it shows the
// interface file's layout; turned sideways the picture goes left of the controls, which would
// otherwise fall behind the toolbar.
class ShowcaseViewController : public ViewController {
    UI_CREATABLE(ShowcaseViewController)
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void sliderChanged(Sender& sender);
    void fadeClicked();
    void nextClicked();
    void overlayTapped();

    std::weak_ptr<View> band;
    std::weak_ptr<Label> valueLabel;
    std::weak_ptr<Slider> slider;
    std::weak_ptr<ImageView> photo;
    std::weak_ptr<Button> fadeButton;
    std::weak_ptr<Button> nextButton;
    std::shared_ptr<View> overlay;  // strong: it is taken off screen between uses
    std::shared_ptr<LayoutConstraint> toolbarHeight;

protected:
    ShowcaseViewController() : ViewController("ShowcaseViewController") {}
    void declareInterface(InterfaceBindings& b) override;

private:
    // The upright frames, as the interface file gives them.
    struct Frames {
        Rect photo, value, slider, fade, next;
    };
    std::optional<Frames> upright_;
};

// The showcase in its navigation controller. The main bundle is pointed at the showcase's own
// resources (examples/showcase/resources) first, unless LUMAREX_RESOURCES names a folder.
std::shared_ptr<NavigationController> makeShowcase();

}  // namespace ui::showcase
