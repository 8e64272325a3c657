// The edit history: records appended at the cursor.
#include "editor/AdjustmentsViewController.h"

void AdjustmentsViewController::AddHistoryAction(HistoryAction action)
{
    const bool hadRecord = curHistoryIdx >= 0;
    // A new record drops the redo tail.
    if (hadRecord && curHistoryIdx < int64_t(historyList.size()) - 1)
        historyList.resize(size_t(curHistoryIdx + 1));
    historyList.push_back(std::move(action));
    if (hadRecord) {
        if (compareButton)
            compareButton->setEnabled(true);
        if (undoButton)
            undoButton->setEnabled(true);
    }
    if (redoButton)
        redoButton->setEnabled(false);
    ++curHistoryIdx;
}

void AdjustmentsViewController::AddEffectToHistory()
{
    HistoryAction action;
    action.actionType = HistoryAction::Look;
    action.needsToRevert = false;
    action.settings.push_back(curEffectIdx);
    AddHistoryAction(std::move(action));
}

void AdjustmentsViewController::AddAdjustmentsToHistory()
{
    HistoryAction action;
    action.actionType = HistoryAction::Adjustments;
    action.needsToRevert = false;
    action.settings.push_back(curEffectIdx);
    action.settings.push_back(curAdjustmentIdx);
    for (int64_t i = 0; i < 5; ++i)
        action.settings.push_back(adjustments[getAdjustmentKeyForIndex(i)]);
    AddHistoryAction(std::move(action));
}
