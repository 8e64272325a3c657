// The adjustments' index codes, the tool buttons' state and the adjustment picker.
#include "editor/AdjustmentsViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/InterfaceBindings.h"

std::string AdjustmentsViewController::getAdjustmentKeyForIndex(int64_t index)
{
    switch (index) {
    case 1: return "Contrast";
    case 2: return "Saturation";
    case 3: return "Temperature";
    case 4: return "Strength";
    default: return "Brightness";
    }
}

void AdjustmentsViewController::unselectAdjustmentButton()
{
    auto button = previousAdjustment.lock();
    if (!button)
        return;
    button->setSelected(false);
    if (isTablet()) {
        if (!button->layer()->sublayers().empty())
            button->layer()->sublayers().front()->removeFromSuperlayer();
        previousAdjustment.reset();
    }
}

std::optional<std::string> AdjustmentsViewController::titleForRow(ui::PickerView&, long row, long)
{
    static const char* const titles[] = {"Brightness", "Contrast", "Saturation", "Warmth", "Strength"};
    const char* key = row >= 1 && row <= 4 ? titles[row] : titles[0];
    return foundation::Bundle::main().localizedString(key, "");
}

void AdjustmentsViewController::didSelectRow(ui::PickerView&, long, long)
{
    if (auto picker = adjustmentPickerView.lock())
        picker->setHidden(true);
}

void AdjustmentsViewController::declareToolActions(ui::InterfaceBindings& b)
{
    // The tools, the history buttons and saving and sharing connect here; each does its work once
    // its screen part is built, and nothing until then.
    for (const char* name :
        {"adjustmentChanged:", "adjustmentSliderValueChanged:", "handleSwipes:", "SaveShareImage:", "shareClicked:"})
        b.action(name, [](ui::Sender&) {});
    for (const char* name : {"adjustmentSliderStartedDrag", "adjustmentSliderReleased", "showSliderButtonClicked",
             "openInOtherApp"})
        b.action(name, [] {});
    b.action("undoButtonClicked", [this] { undoButtonClicked(); });
    b.action("redoButtonClicked", [this] { redoButtonClicked(); });
    b.action("cancelButtonClicked", [this] { cancelButtonClicked(); });
}
