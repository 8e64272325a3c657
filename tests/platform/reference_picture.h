// Screen tests compare snapshots with committed reference pictures in tests/platform/reference.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/Snapshot.h"
#include "support/testdata.h"

inline std::string referencePath(const char* name) {
    return std::string(LUMAREX_SOURCE_DIR) + "/tests/platform/reference/" + name;
}

// Compares a snapshot with its committed reference; LUMAREX_UPDATE_REFERENCE=1 rewrites the
// reference instead. On a mismatch the actual picture is kept in a temporary folder.
inline void expectMatchesReference(const std::shared_ptr<cairo_surface_t>& actual, const char* name) {
    std::string path = referencePath(name);
    if (const char* update = std::getenv("LUMAREX_UPDATE_REFERENCE"); update && *update == '1') {
        ASSERT_TRUE(ui::snapshot::writePNG(actual.get(), path));
        return;
    }
    auto reference = ui::snapshot::readPNG(path);
    ASSERT_TRUE(reference) << "missing reference " << path;
    // Text may rasterise a little differently with another FreeType or font build: allow a
    // fraction of pixels to differ a lot, and everything to differ a little.
    auto c = ui::snapshot::compare(actual.get(), reference.get(), 64);
    if (!(c.sameSize && c.differingFraction() <= 0.01)) {
        std::string out = make_temp_folder() + "/" + name;
        ui::snapshot::writePNG(actual.get(), out);
        ADD_FAILURE() << name << ": " << c.differingPixels << " of " << c.totalPixels
                      << " pixels differ (largest difference " << c.largestDifference << "); actual picture: " << out;
    }
}
