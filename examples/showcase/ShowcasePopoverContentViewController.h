#pragma once
#include "platform/ui/ViewController.h"

namespace ui::showcase {

// What the showcase's popover shows: two lines of light text.
class ShowcasePopoverContentViewController : public ViewController {
    UI_CREATABLE(ShowcasePopoverContentViewController)
public:
    void loadView() override;

protected:
    ShowcasePopoverContentViewController() = default;
};

}  // namespace ui::showcase
