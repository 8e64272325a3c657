/*
 * Supplies the values that readers get until a setting is stored.
 */
#include "app/StickySettings.h"

#include "platform/foundation/UserDefaults.h"

namespace app {

void registerStickyDefaults(foundation::UserDefaults& defaults)
{
    // kLaunchesCount gets no fallback here.
    defaults.registerDefaults({{kUseGeotagging, true}, {kStartWithEffect, 0}, {kShowSliderPresets, 0}});
}

}  // namespace app
