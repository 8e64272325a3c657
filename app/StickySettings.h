#pragma once

namespace foundation {
class UserDefaults;
}

namespace app {

// The user-defaults keys the settings screen edits and the editor reads.
inline constexpr const char* kUseGeotagging = "UseGeotagging";
inline constexpr const char* kStartWithEffect = "StartWithEffect";
inline constexpr const char* kShowSliderPresets = "ShowSliderPresets";
inline constexpr const char* kLaunchesCount = "LaunchesCount";

// The fallbacks registered at every launch (kept in memory, never written): geotagging on, no
// look at start, presets only.
void registerStickyDefaults(foundation::UserDefaults& defaults);

}  // namespace app
