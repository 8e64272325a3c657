// The edit history: records appended at the cursor.
#include "editor/AdjustmentsViewController.h"

void AdjustmentsViewController::AddHistoryAction(HistoryAction action)
{
    // A new record drops the redo tail.
    historyList.resize(size_t(curHistoryIdx + 1));
    historyList.push_back(std::move(action));
    curHistoryIdx = int64_t(historyList.size()) - 1;
}

void AdjustmentsViewController::AddEffectToHistory()
{
    HistoryAction action;
    action.actionType = HistoryAction::Look;
    action.needsToRevert = false;
    action.settings.push_back(curEffectIdx);
    AddHistoryAction(std::move(action));
}
