// Screen tests compare snapshots with committed reference pictures; LUMAREX_UPDATE_REFERENCE=1
// rewrites the references instead. On a mismatch the actual picture is kept in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/Snapshot.h"
#include "support/testdata.h"

inline void expectMatchesReference(
    const std::shared_ptr<cairo_surface_t>& actual, const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    if (const char* update = std::getenv("LUMAREX_UPDATE_REFERENCE"); update && *update == '1') {
        ASSERT_TRUE(ui::snapshot::writePNG(actual.get(), path));
        GTEST_SKIP() << "reference written: " << path;
    }
    auto reference = ui::snapshot::readPNG(path);
    ASSERT_TRUE(reference) << "missing reference " << path;
    // Text may rasterise a little differently with another FreeType or font build: allow a
    // fraction of pixels to differ a lot, and everything to differ a little.
    auto c = ui::snapshot::compare(actual.get(), reference.get(), 64);
    if (!(c.sameSize && c.differingFraction() <= 0.01)) {
        const std::string out = make_temp_folder() + "/" + name;
        ui::snapshot::writePNG(actual.get(), out);
        ADD_FAILURE() << name << ": " << c.differingPixels << " of " << c.totalPixels
                      << " pixels differ (largest difference " << c.largestDifference
                      << "); actual picture: " << out;
    }
}
