// The help laid over a whole screen as a child screen; its button takes it away again.
#pragma once

#include <memory>

#include "platform/ui/ViewController.h"

class HelpOverlayViewController : public ui::ViewController {
    UI_CREATABLE(HelpOverlayViewController)
public:
    void declareInterface(ui::InterfaceBindings& b) override;
    void dismissButtonClicked();

protected:
    HelpOverlayViewController();
};
