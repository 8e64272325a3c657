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

// Lays a new help overlay over the host's whole view, pinned to its edges, fading in to white at
// 0.7 opacity over half a second.
void showHelpOverlay(ui::ViewController& host);
