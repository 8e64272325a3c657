/*
 * Runs ToneMapper over small synthetic pictures and compares the bytes it leaves with a reference
 * render or with the picture as it was. picture makes four-byte pixels, processPhoto changes them
 * in place, and colours strips them to packed three-byte pixels for comparison with a direct call
 * of lb1_tone_map or tm_tone_map. Failures are provoked through settings, picture size and guards
 * on allocation and thread start. A failed render must return a negative code and keep the
 * colours, while byte 3 and the row tails still become 255; a buffer rejected as bad input stays
 * wholly unchanged.
 */
#include "engine/api/tone_mapper.h"

#include <cstring>
#include <limits>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "engine/gradient/tm_codes.h"
#include "engine/gradient/tm_tone_map.h"
#include "engine/local_contrast/lb1_tone_map.h"
#include "engine/support/test_seams.h"
#include "shipped_gradient_look.h"
#include "support/looks.h"

namespace {

const std::vector<float> kBalanced = balanced_numbers();
// A gradient-domain look: fixed-depth stage and multigrid solver (slot 16 = 0), gamma code 50.
const std::vector<float> kGradientLook = {2, 60, 50, 0.3f, 1.5f, 2, 0, 3, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

EffectPreset look(int64_t method, std::vector<float> settings)
{
    EffectPreset preset;
    preset.methodNumber = method;
    preset.displayName = "Test";
    // The settings are passed by value and moved in, so callers can hand over a shared constant
    // such as kBalanced without changing it.
    preset.settings = std::move(settings);
    return preset;
}

// A small photo-like picture: a lit gradient with a dark corner and some colour, byte 3 and the row
// tails holding markers that the tone mapper must replace by 255.
std::vector<uint8_t> picture(int width, int height, int stride)
{
    // Filling with 7 marks the row tails, since the loops below write just the 4 * width pixel
    // bytes of each row. Neither 7 nor the 9 in byte 3 can be mistaken for the 255 the tests look
    // for.
    std::vector<uint8_t> buffer(size_t(stride) * height, 7);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            uint8_t* p = &buffer[size_t(r) * stride + 4 * c];
            bool dark = r < height / 3 && c < width / 3;
            // The integer ramps stay within a byte: at width 40 the last column gives 60 + 7410 /
            // 40 = 245, and as c is below width the sum cannot pass 249. The dark corner covers
            // the first third both ways, here 9 rows and 13 columns.
            p[0] = static_cast<uint8_t>(dark ? 4 + c : 60 + (190 * c) / width);
            p[1] = static_cast<uint8_t>(dark ? 3 + r : 40 + (150 * r) / height);
            p[2] = static_cast<uint8_t>((37 * r + 11 * c) % 200 + 20);
            p[3] = 9;
        }
    return buffer;
}

// Returns 3 * width * height bytes with byte 3 and the row tails left out, so buffers of different
// strides can be compared and the result can serve as packed input for the methods.
std::vector<uint8_t> colours(const std::vector<uint8_t>& buffer, int width, int height, int stride)
{
    std::vector<uint8_t> rgb;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k)
                rgb.push_back(buffer[size_t(r) * stride + 4 * c + k]);
    return rgb;
}

// The ASSERT macros return from this helper at the first wrong byte, so one failure does not flood
// the log; the calling test carries on.
void expect_opaque_extras(const std::vector<uint8_t>& buffer, int width, int height, int stride)
{
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c)
            ASSERT_EQ(buffer[size_t(r) * stride + 4 * c + 3], 255) << r << "," << c;
        for (int k = 4 * width; k < stride; ++k)
            ASSERT_EQ(buffer[size_t(r) * stride + k], 255) << "row " << r << " tail byte " << k;
    }
}

constexpr int kWidth = 40;
constexpr int kHeight = 28;

}  // namespace

TEST(ToneMapperSettings, FirstTwentyNumbersAndZerosBeyondTheLook)
{
    tone_settings few = tone_settings_from({1.5f, -2, 3});
    EXPECT_EQ(few[0], 1.5f);
    EXPECT_EQ(few[1], -2.0f);
    EXPECT_EQ(few[2], 3.0f);
    for (int i = 3; i < kToneSettingsCount; ++i)
        EXPECT_EQ(few[i], 0.0f) << i;

    // Holds 1 to 25, so each slot's value tells which input number it came from; 21 to 25 must be
    // dropped.
    std::vector<float> many(25);
    for (int i = 0; i < 25; ++i)
        many[i] = static_cast<float>(i + 1);
    tone_settings first = tone_settings_from(many);
    for (int i = 0; i < kToneSettingsCount; ++i)
        EXPECT_EQ(first[i], static_cast<float>(i + 1)) << i;

    tone_settings none = tone_settings_from({});
    for (int i = 0; i < kToneSettingsCount; ++i)
        EXPECT_EQ(none[i], 0.0f);
}

TEST(ToneMapperSettings, ShortAndLongLooksRenderAsTheirFirstTwentyNumbers)
{
    const int stride = 4 * kWidth;
    std::vector<uint8_t> full = picture(kWidth, kHeight, stride);
    std::vector<uint8_t> shortLook = full;
    std::vector<uint8_t> longLook = full;
    ToneMapper().processPhoto(look(3, kBalanced), kWidth, kHeight, stride, full.data());
    // These five numbers can stand for the whole look only as long as the rest of kBalanced is
    // zero or has no effect on the render, because the missing slots are filled with zeros.
    ToneMapper().processPhoto(look(3, {50, 0, 20, 0.6f, 0.25f}), kWidth, kHeight, stride, shortLook.data());
    std::vector<float> extra = kBalanced;
    // The 99s land after the look's own numbers. They have to fall beyond slot 19, or they would
    // take part in the render and the comparison would fail.
    extra.insert(extra.end(), {99, 99, 99});
    ToneMapper().processPhoto(look(3, extra), kWidth, kHeight, stride, longLook.data());
    EXPECT_EQ(shortLook, full);
    EXPECT_EQ(longLook, full);
}

TEST(ToneMapper, RendersWhatTheLocalContrastMethodGivesForThePackedPicture)
{
    // The larger picture is packed and written back in row chunks on the workers; two columns leave
    // one pixel besides each row's last.
    for (auto [width, height] : {std::pair{kWidth, kHeight}, std::pair{300, 200}, std::pair{2, 6}}) {
        // Twelve spare bytes per row, so a 40 pixel row takes 172 bytes rather than 160. A mapper
        // that took rows as adjacent would shear the picture and fail the comparison.
        const int stride = 4 * width + 12;
        std::vector<uint8_t> buffer = picture(width, height, stride);

        // Reference: the method run directly on hand-packed RGB with the look's numbers.
        std::vector<uint8_t> packed = colours(buffer, width, height, stride);
        image_desc desc{width, height, 3, 8, 8, 3 * width, 3 * width, 0, 0, 0};
        optimParam options{};
        // The reference runs on one thread while the mapper below uses its default count, so
        // equality also shows that the split into chunks leaves no trace.
        options.threadCount = 1;
        tone_settings settings = tone_settings_from(kBalanced);
        // The reference needs this slot changed after the conversion: processPhoto is expected to
        // match a direct run with -1 here, not one with the number the look itself holds.
        settings[10] = -1.0f;
        std::vector<uint8_t> expected(3 * width * height);
        ASSERT_EQ(lb1_tone_map(&desc, &options, nullptr, &settings, 0, nullptr, packed.data(), 0, expected.data()),
            height);
        // If the look left the picture as it was, a mapper that did nothing would pass the
        // comparison below.
        ASSERT_NE(expected, packed) << "the look should change the picture";

        EXPECT_EQ(ToneMapper().processPhoto(look(3, kBalanced), width, height, stride, buffer.data()), height);
        EXPECT_EQ(colours(buffer, width, height, stride), expected) << width << " x " << height;
        expect_opaque_extras(buffer, width, height, stride);
    }
}

TEST(ToneMapper, RendersWhatTheGradientDomainMethodGivesForThePackedPicture)
{
    const int stride = 4 * kWidth + 12;
    std::vector<uint8_t> buffer = picture(kWidth, kHeight, stride);

    // Reference: the method run directly on hand-packed RGB, as the editor's looks run it.
    std::vector<uint8_t> packed = colours(buffer, kWidth, kHeight, stride);
    image_desc desc{kWidth, kHeight, 3, 8, 8, 3 * kWidth, 3 * kWidth, 0, 0, 0};
    tone_settings settings = tone_settings_from(kGradientLook);
    optimParam options{};
    options.threadCount = engine_processor_count();
    // Both tables have 256 entries, one for each value of an 8-bit channel, and must be filled
    // before tm_tone_map gets them.
    float linearise[256];
    float exponents[256];
    lin_table_build(0, 256, linearise);
    exponent_table_build(exponents, -8);
    tm_stats stats{};
    uint64_t total = 0;
    // The size depends on the picture and the settings, so both must be final before this call;
    // the work buffer is then allocated from the total.
    tm_work_size(kToneMap8Bit, &desc, &settings, nullptr, &total);
    std::vector<uint8_t> work(total);
    ASSERT_GE(tm_tone_map(kToneMap8Bit, &desc, &options, &settings, &stats, exponents, linearise, nullptr,
                  packed.data(), work.data()),
        0);
    // The method leaves its picture at the start of the work buffer. Only the first 3 * 40 * 28 =
    // 3360 bytes are pixels; the rest is working memory and must not enter the comparison.
    std::vector<uint8_t> expected(work.begin(), work.begin() + 3 * kWidth * kHeight);
    ASSERT_NE(expected, packed) << "the look should change the picture";

    EXPECT_GE(ToneMapper().processPhoto(look(1, kGradientLook), kWidth, kHeight, stride, buffer.data()), 0);
    EXPECT_EQ(colours(buffer, kWidth, kHeight, stride), expected);
    expect_opaque_extras(buffer, kWidth, kHeight, stride);
}

TEST(ToneMapper, StrideDoesNotChangeTheColours)
{
    for (const EffectPreset& preset : {look(3, kBalanced), look(1, kGradientLook)}) {
        std::vector<uint8_t> packedRows = picture(kWidth, kHeight, 4 * kWidth);
        std::vector<uint8_t> paddedRows = picture(kWidth, kHeight, 4 * kWidth + 36);
        // Establishes that both buffers start with equal colours at strides of 160 and 196 bytes,
        // so a difference after rendering can come only from how the rows are addressed.
        ASSERT_EQ(colours(packedRows, kWidth, kHeight, 4 * kWidth),
            colours(paddedRows, kWidth, kHeight, 4 * kWidth + 36));
        ToneMapper().processPhoto(preset, kWidth, kHeight, 4 * kWidth, packedRows.data());
        ToneMapper().processPhoto(preset, kWidth, kHeight, 4 * kWidth + 36, paddedRows.data());
        EXPECT_EQ(colours(packedRows, kWidth, kHeight, 4 * kWidth),
            colours(paddedRows, kWidth, kHeight, 4 * kWidth + 36))
            << "method " << preset.methodNumber;
        expect_opaque_extras(packedRows, kWidth, kHeight, 4 * kWidth);
        expect_opaque_extras(paddedRows, kWidth, kHeight, 4 * kWidth + 36);
    }
}

TEST(ToneMapper, MethodsWithoutRendererLeaveTheColours)
{
    const int stride = 4 * kWidth + 8;
    // -1 (a preset file that could not be opened), 0 (unknown method), 2, 10, 11, 15 (read, not rendered).
    for (int64_t method : {-1, 0, 2, 10, 11, 15, 1000}) {
        std::vector<uint8_t> buffer = picture(kWidth, kHeight, stride);
        std::vector<uint8_t> before = colours(buffer, kWidth, kHeight, stride);
        // A method without a renderer counts as success with 0, not as a failure, and the extra
        // bytes are still made opaque.
        EXPECT_EQ(ToneMapper().processPhoto(look(method, kBalanced), kWidth, kHeight, stride, buffer.data()), 0);
        EXPECT_EQ(colours(buffer, kWidth, kHeight, stride), before) << method;
        expect_opaque_extras(buffer, kWidth, kHeight, stride);
    }
}

TEST(ToneMapper, FailingMethodLeavesTheColours)
{
    const int stride = 4 * kWidth + 4;
    // Let ever more allocations succeed: every run that fails returns a negative code and keeps the
    // photo; the first run with enough memory succeeds.
    for (const EffectPreset& preset : {look(3, kBalanced), look(1, kGradientLook)}) {
        bool succeeded = false;
        // Counts up from no allocations at all, so each allocation in turn becomes the first to
        // fail. The limit of 200 ends the search if a render never succeeds, and the check after
        // the loop then reports it.
        for (int allowed = 0; allowed < 200 && !succeeded; ++allowed) {
            std::vector<uint8_t> buffer = picture(kWidth, kHeight, stride);
            std::vector<uint8_t> before = colours(buffer, kWidth, kHeight, stride);
            int32_t result = 0;
            {
                // The guard lives just for this block: the test's own buffers are made before it,
                // and the copies and messages of the checks after it has gone.
                AllocationFailure noMemory(allowed, -1);
                result = ToneMapper().processPhoto(preset, kWidth, kHeight, stride, buffer.data());
            }
            SCOPED_TRACE(
                "method " + std::to_string(preset.methodNumber) + ", allocations allowed " + std::to_string(allowed));
            if (result >= 0) {
                succeeded = true;
                // Success with 0 or 1 allocations would mean that the guard was not reaching the
                // mapper's memory, and the failing runs would then prove nothing.
                EXPECT_GT(allowed, 1) << "the packed copy and the method's memory are allocated";
                EXPECT_NE(colours(buffer, kWidth, kHeight, stride), before);
            } else {
                EXPECT_EQ(colours(buffer, kWidth, kHeight, stride), before);
            }
            expect_opaque_extras(buffer, kWidth, kHeight, stride);
        }
        EXPECT_TRUE(succeeded);
    }
}

// "Surreal" with the slider form of Smoothing at 200 and Microsmoothing -5: a power of a negative
// base makes the solve's residual NaN, which once kept it iterating for hours (the cap grows to 2^31).
TEST(ToneMapper, ANonFiniteSolveFailsAndLeavesThePhoto)
{
    tone_settings surreal = shipped_gradient_look("Surreal");
    surreal[tm_slot::SmoothingMode] = 1;
    surreal[tm_slot::SmoothingSlider] = 200;
    surreal[tm_slot::Microsmoothing] = -5;
    const int width = 64, height = 40, stride = 4 * width;
    std::vector<uint8_t> buffer = picture(width, height, stride);
    const std::vector<uint8_t> before = colours(buffer, width, height, stride);
    // The braces hold two pointers, which cannot convert to float, so the vector is built from the
    // range between them and takes all kToneSettingsCount numbers. The exact code is checked
    // because another failure would also keep the photo.
    EXPECT_EQ(ToneMapper().processPhoto(look(1, {surreal.slot, surreal.slot + kToneSettingsCount}), width, height,
                  stride, buffer.data()),
        kTmCgNotFinite);
    EXPECT_EQ(colours(buffer, width, height, stride), before);
    expect_opaque_extras(buffer, width, height, stride);
}

// Values far outside a setting's range once reached float-to-integer conversions whose result is
// undefined (the sanitizer build stops on them): each now renders, or fails and keeps the photo.
TEST(ToneMapper, SettingsFarOutsideTheirRangesRenderOrKeepThePhoto)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int64_t method;
        // Indexes the settings of the case's own method: tm_slot numbers go with method 1 and
        // lb1_slot numbers with method 3, so the two fields must be chosen together.
        int slot;
        float value;
    };
    const Case cases[] = {
        {1, tm_slot::WhiteClip, 101},
        {1, tm_slot::WhiteClip, inf},
        {1, tm_slot::WhiteClip, nan},
        {1, tm_slot::BlackClip, nan},
        {1, tm_slot::ColorSaturation, 1e11f},
        {1, tm_slot::Smoothing, -1e9f},
        {1, tm_slot::IsPano360, 1e20f},
        {1, tm_slot::SmoothingMode, nan},
        {1, tm_slot::SolverTolerance, 1e20f},
        {3, lb1_slot::WhiteClip, 22},
        {3, lb1_slot::WhiteClip, nan},
        {3, lb1_slot::BlackClip, 1e12f},
        {3, lb1_slot::BlackClip, nan},
        {3, lb1_slot::IsPano360, -1e20f},
    };
    // A result of 0 or more is accepted with whatever colours it gives, since no sensible render
    // is defined for such settings. Only a negative result obliges the picture to be unchanged.
    auto render_or_keep = [](int64_t method, const std::vector<float>& settings, const std::string& what) {
        std::vector<uint8_t> buffer = picture(kWidth, kHeight, 4 * kWidth);
        const std::vector<uint8_t> before = colours(buffer, kWidth, kHeight, 4 * kWidth);
        if (ToneMapper().processPhoto(look(method, settings), kWidth, kHeight, 4 * kWidth, buffer.data()) < 0) {
            EXPECT_EQ(colours(buffer, kWidth, kHeight, 4 * kWidth), before) << what;
        }
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the extreme value of one case out of the next, so a
        // failure points to a single slot.
        std::vector<float> settings = c.method == 1 ? kGradientLook : kBalanced;
        settings[c.slot] = c.value;
        render_or_keep(c.method, settings,
            "method " + std::to_string(c.method) + " slot " + std::to_string(c.slot) + " " + std::to_string(c.value));
    }
    // The slider form too, whose cap comes from the slider.
    std::vector<float> slider = kGradientLook;
    slider[tm_slot::SmoothingMode] = 1;
    slider[tm_slot::SmoothingSlider] = nan;
    render_or_keep(1, slider, "slider NaN");
}

TEST(ToneMapper, WorkersThatCannotStartLeaveTheColours)
{
    // Without this skip the render would succeed on a single processor, as there would be no
    // worker whose start could fail.
    if (engine_processor_count() < 2)
        GTEST_SKIP() << "one processor: the colour stage starts no workers";
    const int stride = 4 * kWidth;
    std::vector<uint8_t> buffer = picture(kWidth, kHeight, stride);
    std::vector<uint8_t> before = colours(buffer, kWidth, kHeight, stride);
    int32_t result = 0;
    {
        // Refuses thread starts from the first one on, and only inside this block, so the checks
        // run with threads working again.
        ThreadStartFailure noThreads(0, -1);
        result = ToneMapper().processPhoto(look(1, kGradientLook), kWidth, kHeight, stride, buffer.data());
    }
    EXPECT_EQ(result, kTmWorkerStart) << "the colour stage reports workers it could not start";
    EXPECT_EQ(colours(buffer, kWidth, kHeight, stride), before);
    expect_opaque_extras(buffer, kWidth, kHeight, stride);
}

TEST(ToneMapper, PictureTooSmallForTheGradientDomainMethodIsKept)
{
    // The method refuses images under 10 pixels on a side with -1.
    const int width = 9;
    const int height = 12;
    const int stride = 4 * width + 8;
    std::vector<uint8_t> buffer = picture(width, height, stride);
    std::vector<uint8_t> before = colours(buffer, width, height, stride);
    EXPECT_EQ(ToneMapper().processPhoto(look(1, kGradientLook), width, height, stride, buffer.data()), kTmBadImage);
    EXPECT_EQ(colours(buffer, width, height, stride), before);
    expect_opaque_extras(buffer, width, height, stride);
}

TEST(ToneMapper, RejectsBuffersThatCannotHoldThePicture)
{
    std::vector<uint8_t> buffer = picture(kWidth, kHeight, 4 * kWidth);
    std::vector<uint8_t> before = buffer;
    // A row of 40 pixels needs 160 bytes and the stride offers 159, so even one byte too few is
    // refused.
    EXPECT_EQ(ToneMapper().processPhoto(look(3, kBalanced), kWidth, kHeight, 4 * kWidth - 1, buffer.data()),
        kToneMapperBadInput);
    EXPECT_EQ(ToneMapper().processPhoto(look(3, kBalanced), kWidth, kHeight, 4 * kWidth, nullptr), kToneMapperBadInput);
    // An empty picture is no error: with a side of 0 there is nothing to render and the result is
    // 0.
    EXPECT_EQ(ToneMapper().processPhoto(look(3, kBalanced), 0, kHeight, 4 * kWidth, buffer.data()), 0);
    EXPECT_EQ(ToneMapper().processPhoto(look(3, kBalanced), kWidth, 0, 4 * kWidth, buffer.data()), 0);
    // The whole buffer is compared, not just the colours: byte 3 must still be 9, as nothing may
    // be written for these inputs.
    EXPECT_EQ(buffer, before);
}

TEST(ToneMapper, ProcessorCountIsAtLeastOne) { EXPECT_GE(engine_processor_count(), 1); }

TEST(ToneMapper, EveryThreadCountRendersTheSameBytes)
{
    // Large enough that both methods split their passes into bands on several workers.
    constexpr int width = 220, height = 150, stride = 4 * width + 8;
    // The two looks built here are joined by shipped presets read from the source tree, so the
    // band split is tried with real settings too.
    std::vector<EffectPreset> looks = {look(3, kBalanced), look(1, kGradientLook)};
    for (const char* name : {"Enhanced", "Vibrant", "Painterly", "Surreal", "Grunge"}) {
        const std::string path = std::string(LUMAREX_SOURCE_DIR) + "/resources/presets/" + name + "." + kPresetFileType;
        looks.push_back(preset_file_look(path.c_str(), name));
    }
    const int32_t processors = engine_processor_count();
    struct Count {
        int32_t asked, used;
    };
    // 0 and below fall back to the processors the process may run on.
    const Count counts[] = {{2, 2}, {3, 3}, {7, 7}, {processors + 5, processors + 5}, {0, processors},
        {-4, processors}};
    for (const EffectPreset& preset : looks) {
        SCOPED_TRACE(preset.displayName + " (method " + std::to_string(preset.methodNumber) + ")");
        std::vector<uint8_t> one = picture(width, height, stride);
        const std::vector<uint8_t> before = one;
        // The one-thread render is the yardstick for the other counts. It must differ from the
        // input, or mappers that did nothing would agree with it.
        ASSERT_GE(ToneMapper(1).processPhoto(preset, width, height, stride, one.data()), 0);
        ASSERT_NE(colours(one, width, height, stride), colours(before, width, height, stride));
        for (const Count& c : counts) {
            ToneMapper mapper(c.asked);
            EXPECT_EQ(mapper.threadCount(), c.used) << c.asked;
            std::vector<uint8_t> buffer = before;
            // The gradient-domain method's result is a count that depends on its bands; only success is held.
            EXPECT_GE(mapper.processPhoto(preset, width, height, stride, buffer.data()), 0) << c.asked;
            // Compares all 888 * 150 = 133200 bytes, so byte 3 and the 8 tail bytes of each row
            // must agree as well as the colours.
            EXPECT_TRUE(buffer == one) << c.asked << " threads";
        }
    }
}
