/*
 * Hands look_list two lookups into the main bundle, one for display names and one for preset file
 * paths.
 */
#include "editor/look_list.h"

#include "engine/api/looks.h"
#include "platform/foundation/Bundle.h"

std::vector<EffectPreset> makeEffectPresets()
{
    const auto& bundle = foundation::Bundle::main();
    return look_list([&](const char* key) { return bundle.localizedString(key, ""); },
        [&](const char* key) { return bundle.pathForResource(key, kPresetFileType).value_or(""); });
}
