/*
 * Logs the reason as it came, then shows an alert whose title, message and button text are looked
 * up in the main bundle's string table; no delegate hears the button tap.
 */
#include "editor/photo_alert.h"

#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/AlertView.h"

void showPhotoCannotOpenAlert(const std::string& reason)
{
    foundation::SystemLog::printf("A photo could not be opened: %s", reason.c_str());
    const auto& bundle = foundation::Bundle::main();
    auto alert = ui::AlertView::create(bundle.localizedString("The photo cannot be edited", ""),
        bundle.localizedString(reason, ""), std::weak_ptr<ui::AlertViewDelegate>(), bundle.localizedString("OK", ""));
    alert->show();
}
