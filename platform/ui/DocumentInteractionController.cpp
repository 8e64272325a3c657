#include "platform/ui/DocumentInteractionController.h"

#include "platform/ui/PopoverController.h"

namespace ui {

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    foundation::Url url)
{
    return std::make_shared<DocumentInteractionController>(std::move(url));
}

DocumentInteractionController::DocumentInteractionController(foundation::Url url) : url_(std::move(url)) {}
DocumentInteractionController::~DocumentInteractionController() = default;

bool DocumentInteractionController::presentOpenInMenuFromRect(Rect, View&, bool) { return false; }
void DocumentInteractionController::dismissMenuAnimated(bool) {}

}  // namespace ui
