// Quarter turns and flips of the preview.
#include "editor/AdjustmentsViewController.h"

std::vector<int64_t> AdjustmentsViewController::getRotationHistory() const
{
    std::vector<int64_t> codes;
    for (int64_t i = 0; i <= curHistoryIdx && i < int64_t(historyList.size()); ++i) {
        const HistoryAction& action = historyList[size_t(i)];
        if (action.actionType == HistoryAction::Rotation && action.settings.size() > 1)
            if (auto code = std::get_if<int64_t>(&action.settings[1]))
                codes.push_back(*code);
    }
    return codes;
}
