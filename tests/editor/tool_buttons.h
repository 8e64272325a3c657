// The editor's tool buttons by their index codes (0 to 4 the adjustments, 10 crop, 11 rotate).
#pragma once

#include "editor/AdjustmentsViewController.h"

inline ui::Button& toolButton(AdjustmentsViewController& editor, int64_t index)
{
    if (index == 10)
        return *editor.adjustmentButtonCrop.lock();
    if (index == 11)
        return *editor.adjustmentButtonRotate.lock();
    const std::weak_ptr<ui::Button>* buttons[] = {&editor.adjustmentButtonBrightness, &editor.adjustmentButtonContrast,
        &editor.adjustmentButtonSaturation, &editor.adjustmentButtonWarmth, &editor.adjustmentButtonSoftening};
    return *buttons[index >= 0 && index <= 4 ? index : 0]->lock();
}
