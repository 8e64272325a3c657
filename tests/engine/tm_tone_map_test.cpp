/*
 * Runs tm_work_size and tm_tone_map from input to finished picture, on generated window scenes, a
 * photo and a Radiance file. The helpers ask tm_work_size for the buffer size, build both tables,
 * call tm_tone_map and copy the picture from the front of the work buffer; the tests then compare
 * return codes, means and mean differences. Smoothing mode 0 takes the multigrid solver and mode 1
 * the conjugate-gradient solver, so many tests loop over both. Progress reports gather in one
 * shared vector, which has to be cleared before each run that is to be examined.
 */
#include "engine/gradient/tm_tone_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/gradient/radiance_io.h"
#include "engine/support/test_seams.h"
#include "support/looks.h"
#include "support/photo_io.h"
#include "support/testdata.h"

namespace {

// Both row strides count samples, not bytes, and leave no padding: 640 columns give 1920. That is
// why the 16-bit test can reuse this descriptor and change just the bit depths.
image_desc rgb8(int w, int h) { return image_desc{w, h, 3, 8, 8, 3 * w, 3 * w, 0, 0, 0}; }

// A scene with a bright window over a dark room, and some texture in both.
rgb_image synthetic(int w, int h, bool grey = false)
{
    rgb_image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(3 * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For 160 x 120 the window covers columns 54 to 105 and rows 0 to 59. The contrast
            // test picks its sample areas to fit these borders, so a change here has to be carried
            // over there.
            bool window = x > w / 3 && x < 2 * w / 3 && y < h / 2;
            int base = window ? 230 : 25;
            // Blocks of 3 x 4 pixels step through 0, 4, 8, 12 and 16 along the diagonals, so
            // neighbouring blocks differ a little and the solvers have small gradients to keep
            // beside the large window edge.
            int texture = ((x / 3 + y / 4) % 5) * 4;
            uint8_t* p = &img.pixels[3 * (y * w + x)];
            p[0] = static_cast<uint8_t>(std::min(255, base + texture));
            // Grey copies p[0], so red has to be written first. The extra 10 in the room and 20 in
            // the window tint the two areas differently when the scene is in colour.
            p[1] = static_cast<uint8_t>(grey ? p[0] : std::min(255, base + texture / 2 + (window ? 0 : 10)));
            p[2] = static_cast<uint8_t>(grey ? p[0] : std::min(255, base + (window ? 20 : 0)));
        }
    return img;
}

// The callback receives no pointer to a caller's object, so the reports have to go through a
// variable at file scope. run does not clear it.
std::vector<float> g_reports;
void record(int* reserved, float fraction)
{
    // The reserved word has to be there and hold 0 at every report. EXPECT lets the run go on, so
    // the fraction is recorded even when this check fails.
    EXPECT_EQ(*reserved, 0);
    g_reports.push_back(fraction);
}

// The options are kept because tm_tone_map writes to them: resizeMode comes back as the mode that
// was really used.
struct run_result {
    int32_t code;
    std::vector<uint8_t> output;
    optimParam options;
};

run_result run(const rgb_image& img, const tone_settings& s, int threads, int32_t resizeMode = 0,
    progress_cb progress = nullptr)
{
    image_desc d = rgb8(img.width, img.height);
    float lin[256], exponent[256];
    lin_table_build(0, 256, lin);
    exponent_table_build(exponent, -8);
    uint64_t total = 0;
    // The buffer size depends on the settings as well as on the image, so it has to be asked for
    // with the same descriptor and look that tm_tone_map gets below.
    tm_work_size(2, &d, &s, nullptr, &total);
    std::vector<uint8_t> work(total);
    // Empty braces zero the options, so there is no source file and no temporary file unless a
    // test sets one; the pixels come from the input pointer alone.
    run_result r{};
    r.options.threadCount = threads;
    r.options.resizeMode = resizeMode;
    tm_stats stats{};
    r.code = tm_tone_map(2, &d, &r.options, &s, &stats, exponent, lin, progress, img.pixels.data(), work.data());
    // The finished picture lies at the start of the work buffer, three bytes per pixel without row
    // padding. It is copied out because the buffer ends with this function.
    r.output.assign(work.begin(), work.begin() + 3 * img.width * img.height);
    return r;
}

// Average distance per byte, in grey levels from 0 to 255. The loop follows the length of a, so b
// must be at least as long; an empty a gives NaN, which fails the comparisons made with it.
double mean_abs_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

double mean(const std::vector<uint8_t>& a)
{
    double sum = 0;
    for (uint8_t v : a)
        sum += v;
    return sum / a.size();
}

}  // namespace

TEST(TmWorkSize, WorkedValuesOf640x480)
{
    image_desc d = rgb8(640, 480);
    tone_settings s{};
    tm_offsets offsets{};
    uint64_t total = 0;
    EXPECT_EQ(tm_work_size(2, &d, &s, &offsets, &total), 6);
    // Each level halves both sides and rounds up, so 20 x 15 is followed by 10 x 8. The seven
    // planes add up to 409580 elements, for a returned count of 6; at 4 bytes each out0 is
    // 1638320.
    const uint64_t count = 640 * 480 + 320 * 240 + 160 * 120 + 80 * 60 + 40 * 30 + 20 * 15 + 10 * 8;
    EXPECT_EQ(offsets.elementCount, count);
    EXPECT_EQ(offsets.out0, 4 * count);
    EXPECT_EQ(total, 2 * offsets.out0);

    // A value of 2 in this slot takes two levels off the count, from 6 to 4. Both output pointers
    // may be null when just the count is wanted.
    s[5] = 2;
    EXPECT_EQ(tm_work_size(2, &d, &s, nullptr, nullptr), 4);

    tone_settings slider{};
    // Here the count falls to 4 while the pyramid gains a plane of 5 x 4. The sum is 409600
    // elements, so the returned count cannot be used to work out the buffer size.
    slider[16] = 1;
    EXPECT_EQ(tm_work_size(2, &d, &slider, &offsets, &total), 4);
    const uint64_t gradient = 640 * 480 + 320 * 240 + 160 * 120 + 80 * 60 + 40 * 30 + 20 * 15 + 10 * 8 + 5 * 4;
    EXPECT_EQ(offsets.out0, 4 * gradient);
}

TEST(TmWorkSize, SmallImagesAndLargeInputs)
{
    image_desc tiny = rgb8(10, 10);
    tone_settings s{};
    EXPECT_EQ(tm_work_size(2, &tiny, &s, nullptr, nullptr), 1);

    // 16-bit input outweighs the pyramids: out0 is the input, and the output share the same.
    image_desc wide = rgb8(640, 480);
    // The samples take 640 * 3 * 480 * 2 = 1843200 bytes, more than the 1638320 of the float
    // pyramid, so the larger of the two decides out0.
    wide.inBits = wide.outBits = 16;
    tm_offsets offsets{};
    uint64_t total = 0;
    tm_work_size(1, &wide, &s, &offsets, &total);
    EXPECT_EQ(offsets.out0, 640u * 3 * 480 * 2);
    EXPECT_EQ(total, 2 * offsets.out0);

    // Sizes beyond 32 bits.
    image_desc huge = rgb8(60000, 50000);
    // 60000 x 50000 is 3 * 10^9 pixels, already too many for a signed 32-bit int. At 4 bytes each,
    // and twice over, the total passes 24 * 10^9, so the products have to be formed in 64 bits.
    tm_work_size(2, &huge, &s, &offsets, &total);
    EXPECT_GT(total, uint64_t{1} << 33);
}

TEST(TmToneMap, ChecksComeFirst)
{
    image_desc d = rgb8(40, 30);
    tone_settings s = gradient_test_look(1);
    tm_stats stats{};
    // The tables stay unfilled because each call in this test is expected to end in an error code,
    // not a picture.
    float lin[256], exponent[256];
    std::vector<uint8_t> work(1 << 20), input(3 * 40 * 30, 100);
    // The extension passes in all lower or all upper case; the mixed .Hdr is turned down like a
    // wrong or absent one. An error from the reader comes back lowered by kTmReaderCodeShift.
    struct {
        const char* file;
        bool withInput;
        int32_t code;
    } cases[] = {
        {nullptr, false, kTmNoInput},
        {"a.Hdr", false, kTmNotRadiance},
        {"a.hd", false, kTmNotRadiance},
        {"noextension", false, kTmNotRadiance},
        {"/no/such/folder/a.HDR", false, kRgbeIoError - kTmReaderCodeShift},  // accepted; the reader cannot open it
        {"/no/such/folder/a.hdr", false, kRgbeIoError - kTmReaderCodeShift},
    };
    for (auto c : cases) {
        optimParam options{};
        options.sourceFile = c.file;
        EXPECT_EQ(tm_tone_map(0, &d, &options, &s, &stats, exponent, lin, nullptr, nullptr, work.data()), c.code)
            << (c.file ? c.file : "(none)");
    }
    optimParam options{};
    options.sourceFile = "a.Hdr";  // an input buffer makes the name irrelevant
    EXPECT_EQ(tm_tone_map(2, &d, &options, &s, &stats, exponent, lin, nullptr, input.data(), nullptr), kTmNoWork);

    // Nine columns are too few however many rows there are. tm_work_size has no such limit and
    // gives a size even for 1 x 1, so a good size does not mean that the image will be accepted.
    image_desc narrow = rgb8(9, 100);
    EXPECT_EQ(tm_tone_map(2, &narrow, &options, &s, &stats, exponent, lin, nullptr, input.data(), work.data()),
        kTmBadImage);
    image_desc empty = rgb8(0, 0);
    EXPECT_EQ(tm_tone_map(2, &empty, &options, &s, &stats, exponent, lin, nullptr, input.data(), work.data()),
        kTmBadImage);
}

TEST(TmToneMap, ResizeModeNineReportsTheReducedSize)
{
    struct {
        // The first size shrinks by 4 on each side and the second by 2. The last number is the
        // level count, which this mode returns in place of a row count.
        int w, h, e, d, levels;
    } cases[] = {{4000, 3000, 1000, 750, 3}, {600, 400, 300, 200, 2}};
    for (auto c : cases) {
        image_desc d = rgb8(c.w, c.h);
        tone_settings s = gradient_test_look(0);
        optimParam options{};
        options.resizeMode = kResizeReportOnly;
        tm_stats stats{};
        float lin[256], exponent[256];
        // Room for four integers and one input byte is enough because this mode writes just the
        // reduced width and height. Reading pixels or starting a solve would run past both arrays.
        int32_t work[4] = {0, 0, 0, 0};
        uint8_t input[1] = {0};
        EXPECT_EQ(tm_tone_map(2, &d, &options, &s, &stats, exponent, lin, nullptr, input, work), c.levels);
        EXPECT_EQ(work[0], c.e);
        EXPECT_EQ(work[1], c.d);
        // Report mode leaves the option as it was, unlike a reduced request that ends up at full
        // resolution and is rewritten to kResizeFull.
        EXPECT_EQ(options.resizeMode, kResizeReportOnly);
    }
}

TEST(TmToneMap, SliderModeAndSmallImagesRunAtFullResolution)
{
    auto img = synthetic(120, 90);
    auto full = run(img, gradient_test_look(1), 1);
    // The conjugate-gradient solver has no reduced form, so the request is answered at full
    // resolution. The mode written back tells the caller, and the bytes have to match a plain full
    // run.
    auto slider = run(img, gradient_test_look(1), 1, kResizeReduced);
    EXPECT_EQ(slider.options.resizeMode, kResizeFull);
    EXPECT_EQ(slider.output, full.output);

    auto lightFull = run(img, gradient_test_look(0), 1);
    auto small = run(img, gradient_test_look(0), 1, kResizeReduced);  // measure 120 <= 512
    EXPECT_EQ(small.options.resizeMode, kResizeFull);
    EXPECT_EQ(small.output, lightFull.output);
}

TEST(TmToneMap, GreyInGreyOutWithBothSolvers)
{
    auto img = synthetic(96, 64, true);
    for (float mode : {0.0f, 1.0f}) {
        auto r = run(img, gradient_test_look(mode), 2);
        // A successful run returns the row count of the last band, not of the image: 64 rows on 2
        // threads give 32.
        ASSERT_EQ(r.code, 32);  // the colour stage's last band
        for (size_t i = 0; i < r.output.size(); i += 3) {
            ASSERT_EQ(r.output[i], r.output[i + 1]) << "mode " << mode << " at " << i;
            ASSERT_EQ(r.output[i], r.output[i + 2]) << "mode " << mode << " at " << i;
        }
    }
}

TEST(TmToneMap, CompressesTheRangeOfAWindowScene)
{
    auto img = synthetic(160, 120);
    // Mean green of the window (top middle) over that of the room (bottom).
    auto contrast = [](const std::vector<uint8_t>& p) {
        // Both areas keep clear of the window's edge, where the solvers may spread light across.
        // The divisors are the sample counts: 40 rows by 40 columns, and 40 rows by 140 columns.
        double window = 0, room = 0;
        for (int y = 10; y < 50; ++y)
            for (int x = 60; x < 100; ++x)
                window += p[3 * (y * 160 + x) + 1];
        for (int y = 70; y < 110; ++y)
            for (int x = 10; x < 150; ++x)
                room += p[3 * (y * 160 + x) + 1];
        return (window / (40 * 40)) / (room / (40 * 140));
    };
    for (float mode : {0.0f, 1.0f}) {
        auto r = run(img, gradient_test_look(mode), 1);
        ASSERT_EQ(r.code, 120) << mode;
        // The input's contrast is about 234 / 39 = 6. The result has to fall below that, yet stay
        // above 1.2, so that a picture flattened to one grey does not pass.
        EXPECT_GT(contrast(r.output), 1.2) << mode;
        EXPECT_LT(contrast(r.output), contrast(img.pixels)) << mode;
    }
}

TEST(TmToneMap, ThreadCounts)
{
    // Tall enough that 15 workers still get more than 80 rows each in the solvers.
    auto img = synthetic(72, 1250);
    auto multigrid = run(img, gradient_test_look(0), 1);
    auto conjugate = run(img, gradient_test_look(1), 1);
    for (int threads : {2, 15}) {
        // Multigrid has to give identical bytes at each thread count. The conjugate-gradient
        // result may drift, but by no more than 0.05 on average, which is one grey level on every
        // twentieth byte.
        EXPECT_EQ(run(img, gradient_test_look(0), threads).output, multigrid.output) << threads;
        auto cg = run(img, gradient_test_look(1), threads);
        EXPECT_LT(mean_abs_difference(cg.output, conjugate.output), 0.05) << threads;
    }
}

TEST(TmToneMap, ProgressEndsAtOneAndNeverGoesBack)
{
    auto img = synthetic(100, 80);
    for (float mode : {0.0f, 1.0f}) {
        g_reports.clear();
        run(img, gradient_test_look(mode), 1, 0, record);
        // ASSERT has to stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(g_reports.empty());
        EXPECT_EQ(g_reports.back(), 1.0f);
        for (size_t i = 0; i < g_reports.size(); ++i) {
            EXPECT_LE(g_reports[i], 1.0f) << i;
            if (i > 0) {
                // The slack of 1e-6 lets float rounding pass when a fraction is built up from
                // steps; a real step back still fails.
                EXPECT_GE(g_reports[i], g_reports[i - 1] - 1e-6f) << i;
            }
        }
        // std::find compares with ==, so 0.4 and 0.8 have to be reported as exactly these floats.
        // A sum that merely comes close to them would not be found.
        EXPECT_NE(std::find(g_reports.begin(), g_reports.end(), 0.4f), g_reports.end());
        EXPECT_NE(std::find(g_reports.begin(), g_reports.end(), 0.8f), g_reports.end());
    }
    // A flat image leaves the colour stage nothing to stretch (-5); the last report is still 1.
    rgb_image flat = synthetic(64, 48);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 128);
    g_reports.clear();
    EXPECT_EQ(run(flat, gradient_test_look(1), 1, 0, record).code, kTmFlatLuminance);
    EXPECT_EQ(g_reports.back(), 1.0f);
    g_reports.clear();
    // A null callback has to be accepted, and the vector stays empty because nothing calls record.
    run(img, gradient_test_look(1), 1);
    EXPECT_TRUE(g_reports.empty());
}

TEST(TmToneMap, ReducedSolveComesCloseToTheFullSolve)
{
    auto img = synthetic(720, 540);
    auto full = run(img, gradient_test_look(0), 4);
    auto reduced = run(img, gradient_test_look(0), 4, kResizeReduced);
    ASSERT_EQ(reduced.code, 135);  // the last of 4 bands
    EXPECT_EQ(reduced.options.resizeMode, kResizeReduced);
    EXPECT_LT(mean_abs_difference(reduced.output, full.output), 4.0);
    // Guards against a reduced run that quietly falls back to the full solve: it would give the
    // same bytes and pass the closeness check above.
    EXPECT_NE(reduced.output, full.output);

    // Resize mode 100: one V-cycle from a zero guess at full resolution.
    auto oneCycle = run(img, gradient_test_look(0), 4, kResizeOneCycle);
    ASSERT_EQ(oneCycle.code, 135);
    EXPECT_EQ(oneCycle.options.resizeMode, kResizeOneCycle);
    // The limit is wider than for the reduced solve because a single cycle from zero leaves more
    // of the error in place.
    EXPECT_LT(mean_abs_difference(oneCycle.output, full.output), 10.0);
}

TEST(TmToneMap, AFailedReducedBranchFallsBackToTheFullSolve)
{
    auto img = synthetic(720, 540);
    auto full = run(img, gradient_test_look(0), 1);
    run_result fallback, noScratch;
    {
        // The first argument selects the allocation that fails, counted from 0. The braces end the
        // object's life after one run, so the failure cannot reach the next one.
        AllocationFailure failure(1, 1);  // the reduced gradient stage's first row copy
        fallback = run(img, gradient_test_look(0), 1, kResizeReduced);
    }
    // The fallback counts as success: one thread returns all 540 rows, and the bytes equal those
    // of a run that asked for full resolution.
    ASSERT_EQ(fallback.code, 540);
    EXPECT_EQ(fallback.output, full.output);
    {
        AllocationFailure failure(0, 1);  // the reduced branch's own scratch
        noScratch = run(img, gradient_test_look(0), 1, kResizeReduced);
    }
    // Without its own scratch the reduced branch does not fall back; the call ends with the memory
    // error.
    EXPECT_EQ(noScratch.code, kTmNoMemory);
}

TEST(TmToneMap, SliderModeOnAnImageTooSmallForCoarseLevels)
{
    // 24 x 20 gives one solver level, so the conjugate-gradient solve gets no coarser level;
    // level 0 is still solved and the output is an image, not the exponential of the divergence.
    auto img = synthetic(24, 20);
    image_desc d = rgb8(24, 20);
    tone_settings s = gradient_test_look(1);
    EXPECT_EQ(tm_work_size(2, &d, &s, nullptr, nullptr), 1);
    auto r = run(img, s, 1);
    ASSERT_EQ(r.code, 20);
    // The wide limits reject a picture that is nearly black or nearly white, which is what a level
    // 0 left unsolved would tend towards.
    EXPECT_GT(mean(r.output), 20);
    EXPECT_LT(mean(r.output), 235);
}

TEST(TmToneMap, PhotoThroughBothSolvers)
{
    REQUIRE_TESTDATA("photos/dune.jpg");
    rgb_image photo = resample(read_jpeg(testdata_path("photos/dune.jpg")), 168, 105);
    for (float mode : {0.0f, 1.0f}) {
        auto r = run(photo, gradient_test_look(mode), 4);
        // 105 rows on 4 threads give 26 each, and the last band takes the one left over.
        ASSERT_EQ(r.code, 27);  // the last of 4 bands
        EXPECT_GT(mean(r.output), 50);
        EXPECT_LT(mean(r.output), 210);
        EXPECT_LT(mean_abs_difference(r.output, photo.pixels), 60);
    }
}

TEST(TmToneMap, TemporaryFilesGiveTheInMemoryResult)
{
    // 512 x 384 gives the conjugate-gradient solve 3 levels, so it too goes through its files;
    // 90 x 70 gives it one level, solved in memory.
    for (auto [w, h] : {std::pair{512, 384}, std::pair{90, 70}}) {
        // Radiance input, row-planar: exponent byte 136 makes each mantissa its own linear value.
        rgb_image img = synthetic(w, h);
        // Each row holds w red bytes, then w green, w blue and w exponents. With w = 90, the pixel
        // in column 5 has its bytes at 5, 95, 185 and 275 of its row.
        std::vector<uint8_t> rgbe(4 * w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* row = &rgbe[4 * w * y];
                for (int k = 0; k < 3; ++k)
                    row[k * w + x] = img.pixels[3 * (y * w + x) + k];
                row[3 * w + x] = 136;
            }
        std::string folder = make_temp_folder();
        // The options keep bare pointers into these strings, so the strings have to outlive the
        // calls and must not change in between.
        std::string rows = folder + "/rows", paths[5];
        FILE* f = std::fopen(rows.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The file gets the same bytes as the input buffer, because the colour stage reads its
        // rows from tm3InputPath when temporary files are in use.
        std::fwrite(rgbe.data(), 1, rgbe.size(), f);
        std::fclose(f);
        for (int i = 0; i < 5; ++i)
            paths[i] = folder + "/temp" + std::to_string(i + 1);

        image_desc d{w, h, 3, 32, 8, 3 * w, 3 * w, 0, 0, 0};
        float lin[256], exponent[256];
        lin_table_build(0, 256, lin);
        exponent_table_build(exponent, -8);
        for (float mode : {0.0f, 1.0f}) {
            tone_settings s = gradient_test_look(mode);
            uint64_t total = 0;
            tm_work_size(0, &d, &s, nullptr, &total);
            std::vector<uint8_t> memoryWork(total), fileWork(total);
            tm_stats stats{};
            // Zeroed options leave the thread count at 0, which runs as a single band; that is why
            // h is the expected code.
            optimParam memory{};
            ASSERT_EQ(tm_tone_map(0, &d, &memory, &s, &stats, exponent, lin, nullptr, rgbe.data(), memoryWork.data()),
                h);

            optimParam files{};
            files.useTempFiles = 1;
            files.tm3InputPath = rows.c_str();
            files.tempPath1 = paths[0].c_str();
            files.tempPath2 = paths[1].c_str();
            files.tempPath3 = paths[2].c_str();
            files.tempPath4 = paths[3].c_str();
            files.tempPath5 = paths[4].c_str();
            ASSERT_EQ(tm_tone_map(0, &d, &files, &s, &stats, exponent, lin, nullptr, rgbe.data(), fileWork.data()), h)
                << mode;
            std::vector<uint8_t> a(memoryWork.begin(), memoryWork.begin() + 3 * w * h);
            std::vector<uint8_t> b(fileWork.begin(), fileWork.begin() + 3 * w * h);
            // The results need not be equal byte for byte; half a grey level on average is
            // allowed. The check below makes sure that two black pictures do not pass as a match.
            EXPECT_LT(mean_abs_difference(a, b), 0.5) << mode << " " << w;
            EXPECT_GT(mean(b), 20) << mode;

            // The right-hand side cannot be written: -150 for the multigrid run, -1 from the
            // conjugate-gradient solver's first save.
            std::string missing = folder + "/no/such/file";
            // Just the first path is spoiled, after the good run. In mode 1 the 90 x 70 image
            // still returns h, because its one level is solved in memory and the file is not
            // opened.
            files.tempPath1 = missing.c_str();
            EXPECT_EQ(tm_tone_map(0, &d, &files, &s, &stats, exponent, lin, nullptr, rgbe.data(), fileWork.data()),
                mode == 0.0f ? kTmRhsFileOpen : (w == 512 ? kTmFileOpen : h))
                << mode << " " << w;
        }
        remove_temp_folder(folder);
    }
}

namespace {

struct radiance_run {
    int32_t code;
    std::vector<uint8_t> output;
};

// memorial.hdr (484 x 714) straight from its file, in memory or through temporary files.
radiance_run memorial(float smoothingMode, int32_t resizeMode, const std::string& folder = "")
{
    const int w = 484, h = 714;
    image_desc d{w, h, 3, 32, 8, 3 * w, 3 * w, 0, 0, 0};
    tone_settings s = gradient_test_look(smoothingMode);
    float lin[256], exponent[256];
    lin_table_build(0, 256, lin);
    exponent_table_build(exponent, -8);
    uint64_t total = 0;
    tm_work_size(0, &d, &s, nullptr, &total);
    std::vector<uint8_t> work(total);
    std::string hdr = testdata_path("hdr/memorial.hdr");
    std::string paths[6];
    optimParam options{};
    options.threadCount = 3;
    options.resizeMode = resizeMode;
    options.sourceFile = hdr.c_str();
    // An empty folder name means in memory: the path fields stay null and useTempFiles stays 0.
    if (!folder.empty()) {
        for (int i = 0; i < 6; ++i)
            paths[i] = folder + "/file" + std::to_string(i);
        options.useTempFiles = 1;
        options.tm3InputPath = paths[0].c_str();
        options.tempPath1 = paths[1].c_str();
        options.tempPath2 = paths[2].c_str();
        options.tempPath3 = paths[3].c_str();
        options.tempPath4 = paths[4].c_str();
        options.tempPath5 = paths[5].c_str();
        // The colour stage's rows: the image as the reader lays it out.
        std::vector<uint8_t> rows(4 * w * h);
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. This
        // file has to be complete before tm_tone_map starts, as the colour stage reads it as
        // input.
        EXPECT_EQ(lx_io_read_rgbe(w, h, hdr.c_str(), rows.data()), h);
        FILE* f = std::fopen(paths[0].c_str(), "wb");
        std::fwrite(rows.data(), 1, rows.size(), f);
        std::fclose(f);
    }
    tm_stats stats{};
    radiance_run r;
    // With a null input pointer the picture comes from sourceFile, the opposite of run, where the
    // pixels are handed over.
    r.code = tm_tone_map(0, &d, &options, &s, &stats, exponent, lin, nullptr, nullptr, work.data());
    r.output.assign(work.begin(), work.begin() + 3 * w * h);
    return r;
}

}  // namespace

TEST(TmToneMap, RadianceFileThroughBothSolvers)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    for (float mode : {0.0f, 1.0f}) {
        auto r = memorial(mode, kResizeFull);
        ASSERT_GT(r.code, 0) << mode;
        EXPECT_GT(mean(r.output), 30) << mode;
        EXPECT_LT(mean(r.output), 200) << mode;
    }
    // 3/4 of 714 rows is above 512: a reduced solve, close to the full one.
    auto full = memorial(0, kResizeFull);
    // 0.75 * 714 = 535.5 is what lifts this picture over 512; its width of 484 alone would not.
    auto reduced = memorial(0, kResizeReduced);
    ASSERT_GT(reduced.code, 0);
    EXPECT_LT(mean_abs_difference(reduced.output, full.output), 6.0);
}

TEST(TmToneMap, ReducedRadianceRunThroughTemporaryFiles)
{
    REQUIRE_TESTDATA("hdr/memorial.hdr");
    std::string folder = make_temp_folder();
    auto inMemory = memorial(0, kResizeReduced);
    auto inFiles = memorial(0, kResizeReduced, folder);
    ASSERT_GT(inFiles.code, 0);
    // Both runs are reduced and use 3 threads, so what differs is where the intermediate planes
    // are kept.
    EXPECT_LT(mean_abs_difference(inFiles.output, inMemory.output), 0.5);
    remove_temp_folder(folder);
}

TEST(TmToneMap, FloatInput)
{
    // Linear float samples, blue first; the gradient stage is handed their log luminance.
    const int w = 80, h = 60;
    rgb_image img = synthetic(w, h, true);
    std::vector<float> samples(3 * w * h);
    // Undoes a display gamma of 2.2 and scales by 4, so the samples go beyond 1: a byte of 230
    // becomes about 3.19 and a byte of 25 about 0.024.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::pow(img.pixels[i] / 255.0f, 2.2f) * 4.0f;
    image_desc d{w, h, 3, 32, 8, 3 * w, 3 * w, 1, 0, 10};
    float lin[256], exponent[256];
    lin_table_build(0, 256, lin);
    exponent_table_build(exponent, -8);
    for (float mode : {0.0f, 1.0f}) {
        tone_settings s = gradient_test_look(mode);
        uint64_t total = 0;
        tm_work_size(0, &d, &s, nullptr, &total);
        std::vector<uint8_t> work(total);
        optimParam options{};
        tm_stats stats{};
        ASSERT_EQ(tm_tone_map(0, &d, &options, &s, &stats, exponent, lin, nullptr, samples.data(), work.data()), h);
        // stats starts at zero, so a positive mean shows that the float path filled it in.
        EXPECT_GT(stats.meanLuminance, 0.0f);
        double sum = 0;
        for (size_t i = 0; i < 3 * static_cast<size_t>(w) * h; i += 3) {
            ASSERT_EQ(work[i], work[i + 1]) << i;
            ASSERT_EQ(work[i], work[i + 2]) << i;
            sum += work[i];
        }
        EXPECT_GT(sum / (w * h), 10) << mode;  // linear mode darkens: exponent times 2.2
    }
}

// A Smoothing far below its word range once made the solver's level count, and with it the work
// size, grow without end: 2 + 10^9 levels for a 1 x 1 picture.
TEST(TmToneMap, SmoothingFarOutsideItsRangeKeepsTheWorkSizeInProportion)
{
    image_desc d = rgb8(1, 1);
    tone_settings s = gradient_test_look(0);
    uint64_t usual = 0;
    tm_work_size(2, &d, &s, nullptr, &usual);
    // The values reach far beyond the range on both sides. -1e30 and minus infinity do not fit in
    // an int, and converting them is undefined in C++, so a limit has to be applied while the
    // value is still a float.
    for (float smoothing : {-1e9f, -1e30f, 1e9f, -std::numeric_limits<float>::infinity()}) {
        s[tm_slot::Smoothing] = smoothing;
        uint64_t total = 0;
        tm_work_size(2, &d, &s, nullptr, &total);
        // The limit leaves ample room for extra levels, and the 4096 covers the very small usual
        // size of a 1 x 1 picture; a size that grows with the Smoothing value itself would break
        // it.
        EXPECT_LE(total, 64 * usual + 4096) << smoothing;
    }
}
