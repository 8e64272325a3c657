/*
 * Checks the metadata dictionaries read from and written into JPEG files. Tests on shared photos
 * compare known tags; the others send a small made-up picture and a dictionary through encodeJpeg
 * and read the bytes back. What is written need not equal what was given: facts about the picture
 * come from the image itself, and signed GPS values become magnitudes with a reference. Values
 * that cannot be expressed as a time of day are dropped while their neighbours survive.
 */
#include "platform/graphics/ImageLoader.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/JpegCodec.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gfx;
using foundation::Json;
namespace key = imageProperty;

namespace {

// A flat picture, since these tests look at the metadata and the size. Rows are packed, so the
// default width of 40 gives 160 bytes per row.
std::shared_ptr<Image> small_photo(int width = 40, int height = 30)
{
    std::vector<uint8_t> bytes(4 * width * height, 128);
    return Image::create({width, height, 4 * static_cast<size_t>(width), PhotoBitmapInfo}, std::move(bytes));
}

// Encodes, checks that the result still decodes as a picture, then reads its metadata. The checks
// are non-fatal because a fatal one cannot be used in a function that returns a value; on a failed
// read the caller gets an empty object and its own comparisons fail.
Json round_trip(const Image& image, const Json& properties)
{
    std::string error;
    auto bytes = ImageProperties::encodeJpeg(image, properties, 0.9, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    EXPECT_TRUE(JpegCodec::decode(bytes));  // still a good JPEG
    auto read = ImageProperties::read(bytes, &error);
    EXPECT_TRUE(read) << error;
    return read.value_or(Json::object());
}

}

TEST(ImageProperties, ReadsTheTestPhotos)
{
    REQUIRE_TESTDATA("photos/forest-path.jpg");
    struct Case {
        const char* file;
        const char* make;
        const char* model;
    } cases[] = {
        {"photos/forest-path.jpg", "OLYMPUS IMAGING CORP.", "E-M1"},
        {"photos/fallen-leaf.jpg", "Canon", "Canon EOS 70D"},
        {"photos/colorful-cups.jpg", "SONY", "NEX-3N"},
        {"photos/storm.jpg", "Canon", "Canon EOS 400D DIGITAL"},
        {"photos/dune.jpg", "Canon", "Canon EOS DIGITAL REBEL"},
    };
    for (auto& c : cases) {
        std::string error;
        auto properties = ImageProperties::readFile(testdata_path(c.file), &error);
        // Stops before the empty optional would be dereferenced below, and shows the reader's own
        // message.
        ASSERT_TRUE(properties) << c.file << ": " << error;
        EXPECT_EQ((*properties)[key::TiffDictionary]["Make"], c.make) << c.file;
        EXPECT_EQ((*properties)[key::TiffDictionary]["Model"], c.model) << c.file;
        EXPECT_TRUE((*properties)[key::ExifDictionary].contains("DateTimeOriginal")) << c.file;
    }
}

TEST(ImageProperties, ReadsExposureOrientationAndPosition)
{
    REQUIRE_TESTDATA("photos/forest-path.jpg");
    auto forest = *ImageProperties::readFile(testdata_path("photos/forest-path.jpg"));
    EXPECT_EQ(forest[key::PixelWidth], 2560);
    EXPECT_EQ(forest[key::PixelHeight], 1600);
    auto& exif = forest[key::ExifDictionary];
    EXPECT_DOUBLE_EQ(exif["ExposureTime"].get<double>(), 1.0 / 15);
    EXPECT_DOUBLE_EQ(exif["FNumber"].get<double>(), 4.5);
    EXPECT_DOUBLE_EQ(exif["FocalLength"].get<double>(), 7.0);
    // The speed is a list even when the file holds one value.
    EXPECT_EQ(exif["ISOSpeedRatings"], Json::array({200}));
    EXPECT_EQ(exif["DateTimeOriginal"], "2015:09:06 18:46:57");
    EXPECT_EQ(exif["PixelXDimension"], 2560);
    // A tag the file lacks stays out of the dictionary; no default orientation or empty GPS block
    // is made up for it.
    EXPECT_FALSE(forest.contains(key::Orientation));
    EXPECT_FALSE(forest.contains(key::GpsDictionary));

    auto cups = *ImageProperties::readFile(testdata_path("photos/colorful-cups.jpg"));
    EXPECT_EQ(cups[key::Orientation], 1);
    // The orientation is reported twice, at the top level and among the TIFF tags, and the two
    // must agree.
    EXPECT_EQ(cups[key::TiffDictionary]["Orientation"], 1);
    EXPECT_EQ(cups[key::DpiWidth], 350.0);
    auto& gps = cups[key::GpsDictionary];
    // 56 degrees 9.359705 minutes north, 10 degrees 12.492287 minutes east.
    EXPECT_NEAR(gps[key::GpsLatitude].get<double>(), 56 + 9.359705 / 60, 1e-9);
    EXPECT_EQ(gps[key::GpsLatitudeRef], "N");
    EXPECT_NEAR(gps[key::GpsLongitude].get<double>(), 10 + 12.492287 / 60, 1e-9);
    EXPECT_EQ(gps[key::GpsLongitudeRef], "E");
    EXPECT_EQ(gps["MapDatum"], "WGS-84");
}

TEST(ImageProperties, WritesGpsAndReadsTheSameBack)
{
    // Several entries contradict the picture on purpose: it is upright and 40 x 30, but the
    // dictionary claims orientation 6 and a width of 9999. The altitude is negative and has no
    // reference.
    Json properties = {
        {key::TiffDictionary, {{"Make", "Lumarex"}, {"Orientation", 6}}},
        {key::ExifDictionary,
            {{"FNumber", 2.8}, {"ExposureTime", 0.0125}, {"ISOSpeedRatings", {100}}, {"PixelXDimension", 9999}}},
        {key::GpsDictionary,
            {{key::GpsLatitude, 45.5123456}, {key::GpsLatitudeRef, "S"}, {key::GpsLongitude, 122.6765},
                {key::GpsLongitudeRef, "W"}, {key::GpsAltitude, -12.5}, {key::GpsTimeStamp, "10:20:30.50"},
                {key::GpsDop, 5.0}}},
    };
    auto read = round_trip(*small_photo(), properties);
    // What the dictionary said of the picture is made true for the image written.
    EXPECT_EQ(read[key::Orientation], 1);
    EXPECT_EQ(read[key::ExifDictionary]["PixelXDimension"], 40);
    EXPECT_EQ(read[key::ExifDictionary]["PixelYDimension"], 30);
    EXPECT_EQ(read[key::PixelWidth], 40);
    EXPECT_EQ(read[key::TiffDictionary]["Make"], "Lumarex");
    EXPECT_DOUBLE_EQ(read[key::ExifDictionary]["FNumber"].get<double>(), 2.8);
    EXPECT_DOUBLE_EQ(read[key::ExifDictionary]["ExposureTime"].get<double>(), 0.0125);
    EXPECT_EQ(read[key::ExifDictionary]["ISOSpeedRatings"], Json::array({100}));

    auto& gps = read[key::GpsDictionary];
    // EXIF stores an angle as degrees, minutes and seconds in fractions, so a decimal value
    // returns with a small rounding error.
    EXPECT_NEAR(gps[key::GpsLatitude].get<double>(), 45.5123456, 1e-7);
    // A reference that is given is kept as it stands: the positive 45.5 with S stays south and is
    // not turned into N because of its sign.
    EXPECT_EQ(gps[key::GpsLatitudeRef], "S");
    EXPECT_NEAR(gps[key::GpsLongitude].get<double>(), 122.6765, 1e-7);
    EXPECT_EQ(gps[key::GpsLongitudeRef], "W");
    // The sign of -12.5 moves into the altitude reference and the stored number is its magnitude.
    EXPECT_DOUBLE_EQ(gps[key::GpsAltitude].get<double>(), 12.5);
    EXPECT_EQ(gps[key::GpsAltitudeRef], 1);  // below sea level
    EXPECT_EQ(gps[key::GpsTimeStamp], "10:20:30.50");
    EXPECT_DOUBLE_EQ(gps[key::GpsDop].get<double>(), 5.0);
}

// EXIF fractions for latitude, longitude and altitude are unsigned, so the sign must survive as a
// reference: -74.006 is written as 74.006 with W, and -3.25 as 3.25 with reference 1. Zero counts
// as north, east and not below sea level.
TEST(ImageProperties, SignedCoordinatesWithoutReferencesGetThem)
{
    struct Case {
        double latitude, longitude, altitude;
        const char *lat_ref, *long_ref;
        int altitude_ref;
    } cases[] = {
        {0, 0, 0, "N", "E", 0},
        {-33.8688, 151.2093, 58, "S", "E", 0},
        {40.7128, -74.006, -3.25, "N", "W", 1},
    };
    for (auto& c : cases) {
        Json gps = {{key::GpsLatitude, c.latitude}, {key::GpsLongitude, c.longitude}, {key::GpsAltitude, c.altitude}};
        // round_trip returns a temporary, so the GPS part is copied out of it here; a reference
        // into it would dangle.
        auto read = round_trip(*small_photo(), {{key::GpsDictionary, gps}})[key::GpsDictionary];
        EXPECT_EQ(read[key::GpsLatitudeRef], c.lat_ref);
        EXPECT_EQ(read[key::GpsLongitudeRef], c.long_ref);
        EXPECT_NEAR(read[key::GpsLatitude].get<double>(), std::abs(c.latitude), 1e-7);
        EXPECT_NEAR(read[key::GpsLongitude].get<double>(), std::abs(c.longitude), 1e-7);
        EXPECT_DOUBLE_EQ(read[key::GpsAltitude].get<double>(), std::abs(c.altitude));
        EXPECT_EQ(read[key::GpsAltitudeRef], c.altitude_ref);
    }
}

TEST(ImageProperties, ATimeStampInSecondsBecomesTheUtcTimeAndDate)
{
    // 2014-04-29 14:25:26.5 UTC.
    Json gps = {{key::GpsLatitude, 1.0}, {key::GpsTimeStamp, 1398781526.5}};
    auto read = round_trip(*small_photo(), {{key::GpsDictionary, gps}})[key::GpsDictionary];
    EXPECT_EQ(read[key::GpsTimeStamp], "14:25:26.50");
    // The date was not given; it is derived from the same number, because the time tag alone has
    // no day.
    EXPECT_EQ(read[key::GpsDateStamp], "2014:04:29");
}

// A broken file's time stamp of 2^31 hours (-2147483648/-1) is no time of day: it is left out, the
// rest of the position is read.
TEST(ImageProperties, ATimeStampThatIsNoTimeOfDayIsLeftOut)
{
    // Starts from a valid file and damages it afterwards, since the encoder would not write such a
    // value itself. The hour 23 gives the search below its byte pattern.
    Json gps = {{key::GpsLatitude, 1.0}, {key::GpsTimeStamp, "23:59:07.00"}};
    auto bytes = ImageProperties::encodeJpeg(*small_photo(), {{key::GpsDictionary, gps}}, 0.9);
    ASSERT_FALSE(bytes.empty());
    // The hours' rational, 23/1, in either byte order.
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> patterns = {
        {{23, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0, 0, 0, 23, 0, 0, 0, 1}, {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    bool patched = false;
    // The encoder's byte order decides which pattern occurs, so both are tried. Each replacement
    // has the same eight bytes as what it covers, which leaves the file's sizes and offsets
    // intact.
    for (auto& [hours, broken] : patterns) {
        auto at = std::search(bytes.begin(), bytes.end(), hours.begin(), hours.end());
        if (at != bytes.end()) {
            std::copy(broken.begin(), broken.end(), at);
            patched = true;
        }
    }
    // Without this, an encoder that stored the hours in another form would leave the file
    // undamaged and the test would say nothing about broken input.
    ASSERT_TRUE(patched);
    std::string error;
    auto read = ImageProperties::read(bytes, &error);
    ASSERT_TRUE(read) << error;
    // The quotient 2^31 does not fit a signed 32-bit integer, so the reader has to reject it
    // before treating it as hours.
    EXPECT_FALSE((*read)[key::GpsDictionary].contains(key::GpsTimeStamp)) << (*read)[key::GpsDictionary].dump();
    EXPECT_NEAR((*read)[key::GpsDictionary][key::GpsLatitude].get<double>(), 1.0, 1e-7);

    // Written, a time stamp of 10^300 seconds is left out in the same way.
    auto far =
        round_trip(*small_photo(), {{key::GpsDictionary, {{key::GpsLatitude, 1.0}, {key::GpsTimeStamp, 1e300}}}});
    EXPECT_FALSE(far[key::GpsDictionary].contains(key::GpsTimeStamp));
}

TEST(ImageProperties, APhotoWrittenWithoutGpsHasNone)
{
    REQUIRE_TESTDATA("photos/colorful-cups.jpg");
    auto source = *ImageProperties::readFile(testdata_path("photos/colorful-cups.jpg"));
    ASSERT_TRUE(source.contains(key::GpsDictionary));
    // Removing the dictionary is how a caller strips the position: the writer must not bring it
    // back, while the camera's other tags pass through.
    source.erase(key::GpsDictionary);
    auto read = round_trip(*small_photo(), source);
    EXPECT_FALSE(read.contains(key::GpsDictionary));
    EXPECT_EQ(read[key::TiffDictionary]["Model"], "NEX-3N");
    // The source's own width is replaced by that of the picture really written.
    EXPECT_EQ(read[key::ExifDictionary]["PixelXDimension"], 40);

    auto bare = round_trip(*small_photo(), Json::object());
    EXPECT_FALSE(bare.contains(key::GpsDictionary));
    // An orientation is written even when the caller supplies no properties.
    EXPECT_EQ(bare[key::Orientation], 1);
}

TEST(ImageProperties, TheWrittenOrientationIsTheImagesOwn)
{
    // The pixels stay 8 x 6 and the turn is recorded beside them. The dictionary passed below
    // claims orientation 1, and the image's own must win: Right is 6 in EXIF.
    auto turned = small_photo(8, 6)->withOrientation(ImageOrientation::Right);
    std::string folder = make_temp_folder();
    std::string path = folder + "/turned.jpg";
    ASSERT_TRUE(ImageProperties::writeJpegFile(*turned, {{key::Orientation, 1}}, 1.0, path));
    auto read = *ImageProperties::readFile(path);
    EXPECT_EQ(read[key::Orientation], 6);
    auto loaded = ImageLoader::loadFile(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->orientation(), ImageOrientation::Right);
    // Loading applies the tag to the reported size, so 8 x 6 becomes 6 x 8.
    EXPECT_EQ(loaded->size(), (Size{6, 8}));
    remove_temp_folder(folder);
}

TEST(ImageProperties, UnreadableBytesGiveAnError)
{
    std::string error;
    EXPECT_FALSE(ImageProperties::read(std::vector<uint8_t>{1, 2, 3, 4, 5}, &error));
    EXPECT_FALSE(error.empty());
    // The error argument may be left out; failure then shows in the empty result alone.
    EXPECT_FALSE(ImageProperties::readFile("/nonexistent.jpg"));
}
