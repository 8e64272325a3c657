/*
 * Compares a drawn surface with a stored PNG, or rewrites that PNG when the environment asks for
 * it. The update branch returns before any comparison.
 */
#include "support/reference_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/Snapshot.h"
#include "support/testdata.h"

namespace snapshot = ui::snapshot;

void expectMatchesPicture(const std::shared_ptr<cairo_surface_t>& actual, const std::string& path)
{
    if (const char* update = std::getenv("LUMAREX_UPDATE_REFERENCE"); update && *update == '1') {
        ASSERT_TRUE(snapshot::writePNG(actual.get(), path)) << "cannot write " << path;
        // The skip returns from this helper only; the body of the calling test goes on.
        GTEST_SKIP() << "reference written: " << path;
    }
    auto reference = snapshot::readPNG(path);
    ASSERT_TRUE(reference) << "missing reference " << path;
    const auto c = snapshot::compare(actual.get(), reference.get(), 64);
    // Size is tested first, and either condition alone fails the match.
    if (!(c.sameSize && c.differingFraction() <= 0.01)) {
        const std::string name = std::filesystem::path(path).filename().string();
        // This folder is deliberately left in place, so that the picture can be opened after the
        // run.
        const std::string out = make_temp_folder() + "/" + name;
        snapshot::writePNG(actual.get(), out);
        ADD_FAILURE() << name << ": " << (c.sameSize ? "" : "another size; ") << c.differingPixels << " of "
                      << c.totalPixels << " pixels differ (largest difference " << c.largestDifference
                      << "); actual picture: " << out;
    }
}
