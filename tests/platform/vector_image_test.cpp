/*
 * Renders small SVG files written to a temporary folder and checks the pixel size, the size in
 * points and sample pixels of the result. The fixture makes a folder for each test and removes it
 * in TearDown. Files that are missing or malformed must give a null image.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/VectorImage.h"
#include "support/testdata.h"

namespace {

// A 24 x 16 point drawing: its left half filled opaque red, its right half empty.
const char* const kArtwork = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16" viewBox="0 0 24 16">
<rect x="0" y="0" width="12" height="16" fill="#ff0000"/></svg>)";

struct VectorImages : ::testing::Test {
    std::string folder = make_temp_folder();
    void TearDown() override { remove_temp_folder(folder); }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is handed to the renderer.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(VectorImages, AreDrawnAtThePixelScaleKeepingTheirSizeInPoints)
{
    const std::string path = write("art.svg", kArtwork);
    for (double scale : {1.0, 2.0, 3.0}) {
        auto image = ui::renderVectorImage(path, scale);
        ASSERT_TRUE(image) << scale;
        EXPECT_EQ(image->width(), int(24 * scale));
        EXPECT_EQ(image->height(), int(16 * scale));
        EXPECT_EQ(image->size(), (gfx::Size{24, 16}));
        // Red and opaque well inside the left half, clear well inside the right.
        const uint8_t* left =
            image->pixels() + size_t(image->height() / 2) * image->bytesPerRow() + 4 * size_t(4 * scale);
        // At scale 2 the two samples are columns 8 and 40 of 48; the colour edge is at 24, too far
        // off for its smoothing to matter.
        const uint8_t* right =
            image->pixels() + size_t(image->height() / 2) * image->bytesPerRow() + 4 * size_t(20 * scale);
        EXPECT_EQ(left[0], 255);
        EXPECT_EQ(left[1], 0);
        EXPECT_EQ(left[3], 255);
        EXPECT_EQ(right[3], 0);
    }
}

TEST_F(VectorImages, AMissingOrBrokenFileGivesNoImage)
{
    EXPECT_FALSE(ui::renderVectorImage(folder + "/missing.svg", 1));
    EXPECT_FALSE(ui::renderVectorImage(write("broken.svg", "<svg this is not"), 1));
}

}  // namespace
