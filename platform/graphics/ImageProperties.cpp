/*
 * Translates between the EXIF data of an image and a JSON dictionary. One table of fields drives
 * both directions: readExif walks it to fill the dictionary, and exifFor and writeGps walk it to
 * build the tags. Values that need more than a type conversion, such as positions, times and
 * orientation, have their own code beside the table. Reading goes from bytes through Exiv2 to
 * JSON; writing first encodes a plain JPEG and then has Exiv2 put the tags into it. Exiv2 reports
 * failures by exceptions, which the public methods turn into an empty result and an error text.
 */
#include "platform/graphics/ImageProperties.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/JpegCodec.h"

// Exiv2 0.27's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace gfx {

using foundation::Json;
namespace key = imageProperty;

namespace {

// How a tag's value is converted, both ways. Short and Long read alike and differ in the type
// written; Rational and SignedRational also read alike, but only the signed one keeps a minus sign
// when written.
enum class Kind { Text, Short, Long, ShortList, Rational, SignedRational };

// One row of the table: where the value sits in the dictionary and which tag holds it in the file.
struct Field {
    const char* dictionary;
    const char* name;
    // Listed separately because it cannot be derived from name: "FocalLenIn35mmFilm" goes with
    // "FocalLengthIn35mmFilm". Exiv2 parses this key at run time and throws on one it does not
    // know, so a typing mistake in a row shows up as a failed read or write.
    const char* exiv2Key;
    Kind kind;
};

// The plain tags, by the platform's names. GPS position, time and the orientation are handled on
// their own below.
constexpr Field fields[] = {
    {key::TiffDictionary, "Make", "Exif.Image.Make", Kind::Text},
    {key::TiffDictionary, "Model", "Exif.Image.Model", Kind::Text},
    {key::TiffDictionary, "Software", "Exif.Image.Software", Kind::Text},
    {key::TiffDictionary, "DateTime", "Exif.Image.DateTime", Kind::Text},
    {key::TiffDictionary, "Artist", "Exif.Image.Artist", Kind::Text},
    {key::TiffDictionary, "Copyright", "Exif.Image.Copyright", Kind::Text},
    {key::TiffDictionary, "ImageDescription", "Exif.Image.ImageDescription", Kind::Text},
    {key::TiffDictionary, "XResolution", "Exif.Image.XResolution", Kind::Rational},
    {key::TiffDictionary, "YResolution", "Exif.Image.YResolution", Kind::Rational},
    {key::TiffDictionary, "ResolutionUnit", "Exif.Image.ResolutionUnit", Kind::Short},
    {key::ExifDictionary, "ExposureTime", "Exif.Photo.ExposureTime", Kind::Rational},
    {key::ExifDictionary, "FNumber", "Exif.Photo.FNumber", Kind::Rational},
    {key::ExifDictionary, "ExposureProgram", "Exif.Photo.ExposureProgram", Kind::Short},
    {key::ExifDictionary, "ISOSpeedRatings", "Exif.Photo.ISOSpeedRatings", Kind::ShortList},
    {key::ExifDictionary, "DateTimeOriginal", "Exif.Photo.DateTimeOriginal", Kind::Text},
    {key::ExifDictionary, "DateTimeDigitized", "Exif.Photo.DateTimeDigitized", Kind::Text},
    {key::ExifDictionary, "SubsecTimeOriginal", "Exif.Photo.SubSecTimeOriginal", Kind::Text},
    {key::ExifDictionary, "ShutterSpeedValue", "Exif.Photo.ShutterSpeedValue", Kind::SignedRational},
    {key::ExifDictionary, "ApertureValue", "Exif.Photo.ApertureValue", Kind::Rational},
    {key::ExifDictionary, "BrightnessValue", "Exif.Photo.BrightnessValue", Kind::SignedRational},
    {key::ExifDictionary, "ExposureBiasValue", "Exif.Photo.ExposureBiasValue", Kind::SignedRational},
    {key::ExifDictionary, "MaxApertureValue", "Exif.Photo.MaxApertureValue", Kind::Rational},
    {key::ExifDictionary, "SubjectDistance", "Exif.Photo.SubjectDistance", Kind::Rational},
    {key::ExifDictionary, "MeteringMode", "Exif.Photo.MeteringMode", Kind::Short},
    {key::ExifDictionary, "LightSource", "Exif.Photo.LightSource", Kind::Short},
    {key::ExifDictionary, "Flash", "Exif.Photo.Flash", Kind::Short},
    {key::ExifDictionary, "FocalLength", "Exif.Photo.FocalLength", Kind::Rational},
    {key::ExifDictionary, "ColorSpace", "Exif.Photo.ColorSpace", Kind::Short},
    {key::ExifDictionary, "ExposureMode", "Exif.Photo.ExposureMode", Kind::Short},
    {key::ExifDictionary, "WhiteBalance", "Exif.Photo.WhiteBalance", Kind::Short},
    {key::ExifDictionary, "DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio", Kind::Rational},
    {key::ExifDictionary, "FocalLenIn35mmFilm", "Exif.Photo.FocalLengthIn35mmFilm", Kind::Short},
    {key::ExifDictionary, "SceneCaptureType", "Exif.Photo.SceneCaptureType", Kind::Short},
    {key::ExifDictionary, "Contrast", "Exif.Photo.Contrast", Kind::Short},
    {key::ExifDictionary, "Saturation", "Exif.Photo.Saturation", Kind::Short},
    {key::ExifDictionary, "Sharpness", "Exif.Photo.Sharpness", Kind::Short},
    {key::ExifDictionary, "LensMake", "Exif.Photo.LensMake", Kind::Text},
    {key::ExifDictionary, "LensModel", "Exif.Photo.LensModel", Kind::Text},
    {key::ExifDictionary, "BodySerialNumber", "Exif.Photo.BodySerialNumber", Kind::Text},
    {key::GpsDictionary, key::GpsLatitudeRef, "Exif.GPSInfo.GPSLatitudeRef", Kind::Text},
    {key::GpsDictionary, key::GpsLongitudeRef, "Exif.GPSInfo.GPSLongitudeRef", Kind::Text},
    {key::GpsDictionary, key::GpsDateStamp, "Exif.GPSInfo.GPSDateStamp", Kind::Text},
    {key::GpsDictionary, key::GpsDop, "Exif.GPSInfo.GPSDOP", Kind::Rational},
    {key::GpsDictionary, "Speed", "Exif.GPSInfo.GPSSpeed", Kind::Rational},
    {key::GpsDictionary, "SpeedRef", "Exif.GPSInfo.GPSSpeedRef", Kind::Text},
    {key::GpsDictionary, "ImgDirection", "Exif.GPSInfo.GPSImgDirection", Kind::Rational},
    {key::GpsDictionary, "ImgDirectionRef", "Exif.GPSInfo.GPSImgDirectionRef", Kind::Text},
    {key::GpsDictionary, "MapDatum", "Exif.GPSInfo.GPSMapDatum", Kind::Text},
};

void report(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Called before Exiv2 is used. call_once makes the first caller do the work while concurrent
// callers wait, which matters because the XMP parser's set-up is not thread-safe by itself. Muting
// the log keeps Exiv2's warnings about odd files off stderr.
void initialiseExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// A zero denominator, which files do use for unknown values, reads as 0 instead of dividing by
// zero.
double rationalAt(const Exiv2::Exifdatum& datum, long index)
{
    Exiv2::Rational r = datum.toRational(index);
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
}

std::string trimmedText(const Exiv2::Exifdatum& datum)
{
    std::string text = datum.toString();
    // The explicit length 2 is needed: built from the bare literal, the string would end at the
    // NUL and only spaces would be trimmed. Text of nothing but padding becomes empty.
    size_t end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Null both for a missing tag and for one without values, so callers may read value 0 unchecked;
// higher indexes need their own count check. The pointer refers into exif and lives no longer than
// the entry there.
const Exiv2::Exifdatum* find(const Exiv2::ExifData& exif, const char* exiv2Key)
{
    auto it = exif.findKey(Exiv2::ExifKey(exiv2Key));
    if (it == exif.end() || it->count() == 0)
        return nullptr;
    return &*it;
}

std::optional<Json> valueOf(const Exiv2::Exifdatum& datum, Kind kind)
{
    switch (kind) {
    case Kind::Text: return trimmedText(datum);
    case Kind::Short:
    case Kind::Long: return static_cast<int64_t>(datum.toLong(0));
    case Kind::ShortList: {
        Json list = Json::array();
        // Writers may store several values here, so the list keeps them in file order, even when
        // there is just one.
        for (long i = 0; i < datum.count(); ++i)
            list.push_back(static_cast<int64_t>(datum.toLong(i)));
        return list;
    }
    case Kind::Rational:
    case Kind::SignedRational: return rationalAt(datum, 0);
    }
    return std::nullopt;
}

// Degrees, minutes and seconds as decimal degrees.
std::optional<double> degrees(const Exiv2::ExifData& exif, const char* exiv2Key)
{
    auto* datum = find(exif, exiv2Key);
    if (!datum || datum->count() < 3)
        return std::nullopt;
    // For example 48/1 30/1 36/1 gives 48 + 30/60 + 36/3600 = 48.51. The result carries no sign;
    // the hemisphere stays in the reference tag.
    return rationalAt(*datum, 0) + rationalAt(*datum, 1) / 60 + rationalAt(*datum, 2) / 3600;
}

// Builds the dictionary from what is present. Sub-dictionaries come into being with their first
// value, so a photo without GPS tags gets no "{GPS}" entry, not an empty one.
Json readExif(const Exiv2::ExifData& exif)
{
    Json properties = Json::object();
    for (auto& field : fields) {
        if (auto* datum = find(exif, field.exiv2Key)) {
            if (auto value = valueOf(*datum, field.kind))
                properties[field.dictionary][field.name] = *value;
        }
    }
    if (auto* orientation = find(exif, "Exif.Image.Orientation")) {
        int64_t value = orientation->toLong(0);
        // Stored twice, at the top level and under "{TIFF}". ImageLoader::decode reads the
        // top-level one.
        properties[key::Orientation] = value;
        properties[key::TiffDictionary]["Orientation"] = value;
    }
    // Kept out of the table because the table is also used for writing, and there these two come
    // from the image itself.
    for (auto [name, exiv2Key] : {std::pair{"PixelXDimension", "Exif.Photo.PixelXDimension"},
             std::pair{"PixelYDimension", "Exif.Photo.PixelYDimension"}}) {
        if (auto* datum = find(exif, exiv2Key))
            properties[key::ExifDictionary][name] = static_cast<int64_t>(datum->toLong(0));
    }
    // Asked with contains first, since operator[] on a missing key would create an empty "{TIFF}"
    // entry. The resolutions are copied as they are, without regard to ResolutionUnit.
    if (properties.contains(key::TiffDictionary)) {
        auto& tiff = properties[key::TiffDictionary];
        if (tiff.contains("XResolution"))
            properties[key::DpiWidth] = tiff["XResolution"];
        if (tiff.contains("YResolution"))
            properties[key::DpiHeight] = tiff["YResolution"];
    }

    if (auto latitude = degrees(exif, "Exif.GPSInfo.GPSLatitude"))
        properties[key::GpsDictionary][key::GpsLatitude] = *latitude;
    if (auto longitude = degrees(exif, "Exif.GPSInfo.GPSLongitude"))
        properties[key::GpsDictionary][key::GpsLongitude] = *longitude;
    if (auto* altitude = find(exif, "Exif.GPSInfo.GPSAltitude"))
        properties[key::GpsDictionary][key::GpsAltitude] = rationalAt(*altitude, 0);
    if (auto* reference = find(exif, "Exif.GPSInfo.GPSAltitudeRef"))
        properties[key::GpsDictionary][key::GpsAltitudeRef] = static_cast<int64_t>(reference->toLong(0));
    if (auto* time = find(exif, "Exif.GPSInfo.GPSTimeStamp"); time && time->count() >= 3) {
        // Parts that are no time of day (a broken file's, say 2^31 hours) leave the time stamp out.
        double hours = rationalAt(*time, 0), minutes = rationalAt(*time, 1), seconds = rationalAt(*time, 2);
        // Seconds may go up to just below 61 to admit a leap second. The ranges also keep the
        // casts to int below within bounds.
        if (hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 61) {
            char text[64];
            // The seconds are padded to five characters with two decimals, so 9, 5 and 7.5 become
            // "09:05:07.50".
            std::snprintf(text, sizeof text, "%02d:%02d:%05.2f", static_cast<int>(hours), static_cast<int>(minutes),
                seconds);
            properties[key::GpsDictionary][key::GpsTimeStamp] = text;
        }
    }
    return properties;
}

// Writing.

std::string rationalText(double value, bool isSigned)
{
    if (!isSigned)
        value = std::abs(value);
    if (value == std::floor(value) && std::abs(value) < 2147483647.0)
        return std::to_string(static_cast<long long>(value)) + "/1";
    Exiv2::Rational r = Exiv2::floatToRationalCast(static_cast<float>(value));
    return std::to_string(r.first) + "/" + std::to_string(r.second);
}

// Adds one tag from its text form. Text that does not parse as the given type leaves the tag out
// and the rest of the record intact. add appends without looking for an existing entry, so a key
// put twice would be in the record twice; callers see to it that each key is put once.
void put(Exiv2::ExifData& exif, const char* exiv2Key, Exiv2::TypeId type, const std::string& text)
{
    auto value = Exiv2::Value::create(type);
    if (value->read(text) != 0)
        return;
    exif.add(Exiv2::ExifKey(exiv2Key), value.get());
}

// The reverse of valueOf, giving the text that put hands to Exiv2. A JSON value of the wrong type
// yields none and the tag is skipped, so one bad entry does not fail the whole photo.
std::optional<std::string> textFor(const Json& value, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        if (value.is_string())
            return value.get<std::string>();
        return std::nullopt;
    case Kind::Short:
    case Kind::Long:
        // Floating-point numbers are accepted too and cut to whole ones: 2.9 is written as 2.
        if (value.is_number())
            return std::to_string(static_cast<long long>(value.get<double>()));
        return std::nullopt;
    case Kind::ShortList: {
        std::string text;
        // A single number counts as a list of one, so 100 and [100] both give "100", while [100,
        // 200] gives "100 200". One entry that is no number drops the whole list.
        for (auto& entry : value.is_array() ? value : Json::array({value})) {
            if (!entry.is_number())
                return std::nullopt;
            if (!text.empty())
                text += ' ';
            text += std::to_string(static_cast<long long>(entry.get<double>()));
        }
        return text.empty() ? std::nullopt : std::optional(text);
    }
    case Kind::Rational:
    case Kind::SignedRational:
        if (value.is_number())
            return rationalText(value.get<double>(), kind == Kind::SignedRational);
        return std::nullopt;
    }
    return std::nullopt;
}

// Must agree with the text that textFor makes for the same kind. A list shares its type with a
// single value because Exiv2 reads space-separated numbers as several components.
Exiv2::TypeId typeFor(Kind kind)
{
    switch (kind) {
    case Kind::Text: return Exiv2::asciiString;
    case Kind::Short:
    case Kind::ShortList: return Exiv2::unsignedShort;
    case Kind::Long: return Exiv2::unsignedLong;
    case Kind::Rational: return Exiv2::unsignedRational;
    case Kind::SignedRational: return Exiv2::signedRational;
    }
    return Exiv2::asciiString;
}

// Whole degrees, then minutes to a millionth, the way cameras write positions.
std::string degreesText(double value)
{
    // The sign is dropped here; the caller has to write it as the reference tag.
    value = std::abs(value);
    long long whole = static_cast<long long>(std::floor(value));
    // 48.51 leaves 0.51 degrees, which is 30.6 minutes, and gives "48/1 30600000/1000000 0/1".
    // Seconds stay zero because the minutes carry the fraction.
    long long microMinutes = std::llround((value - whole) * 60 * 1e6);
    // Rounding can reach a full 60 minutes: 9.9999999999 gives 60000000 here and must become 10
    // degrees and 0 minutes.
    if (microMinutes >= 60'000'000) {
        ++whole;
        microMinutes -= 60'000'000;
    }
    return std::to_string(whole) + "/1 " + std::to_string(microMinutes) + "/1000000 0/1";
}

// Writes the GPS record in two parts: first the values that need converting or a matching
// reference, then the remaining table rows as they are. What the first part has written must be
// skipped or absent in the second, since put does not replace.
void writeGps(Exiv2::ExifData& exif, const Json& gps)
{
    put(exif, "Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 2 0 0");
    // This and text below treat an entry of the wrong type like a missing one. They also tell the
    // two forms of TimeStamp apart, so at most one of the time branches runs.
    auto number = [&](const char* name) -> std::optional<double> {
        auto it = gps.find(name);
        if (it == gps.end() || !it->is_number())
            return std::nullopt;
        return it->get<double>();
    };
    auto text = [&](const char* name) -> std::optional<std::string> {
        auto it = gps.find(name);
        if (it == gps.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };

    auto coordinate = [&](const char* name, const char* refName, const char* positive, const char* negative,
                          const char* valueKey, const char* refKey) {
        auto value = number(name);
        if (!value)
            return;
        // A reference given as text wins over the sign; without one, -33.5 as latitude becomes "S"
        // with 33.5 degrees. Zero counts as north or east.
        std::string reference = text(refName).value_or(*value < 0 ? negative : positive);
        put(exif, refKey, Exiv2::asciiString, reference);
        put(exif, valueKey, Exiv2::unsignedRational, degreesText(*value));
    };
    coordinate(key::GpsLatitude, key::GpsLatitudeRef, "N", "S", "Exif.GPSInfo.GPSLatitude",
        "Exif.GPSInfo.GPSLatitudeRef");
    coordinate(key::GpsLongitude, key::GpsLongitudeRef, "E", "W", "Exif.GPSInfo.GPSLongitude",
        "Exif.GPSInfo.GPSLongitudeRef");

    if (auto altitude = number(key::GpsAltitude)) {
        // A signed altitude without a reference says on which side of sea level it is.
        bool below = number(key::GpsAltitudeRef) ? std::abs(*number(key::GpsAltitudeRef)) >= 1 : *altitude < 0;
        put(exif, "Exif.GPSInfo.GPSAltitudeRef", Exiv2::unsignedByte, below ? "1" : "0");
        // Kept to the millimetre: -12.5 without a reference becomes 12500/1000 with reference 1.
        put(exif, "Exif.GPSInfo.GPSAltitude", Exiv2::unsignedRational,
            std::to_string(std::llround(std::abs(*altitude) * 1000)) + "/1000");
    }
    // A time stamp in seconds since 1970 becomes the UTC time of day, with its date unless one is given.
    // (Within a million years of 1970, so that the seconds convert to a time_t.)
    if (auto seconds = number(key::GpsTimeStamp); seconds && std::abs(*seconds) < 3.2e13) {
        // floor, not a plain cast, so that times before 1970 work: -0.25 gives whole second -1,
        // which is 23:59:59 on 31 December 1969, and the fraction 0.75 makes it 59.75 seconds.
        auto whole = static_cast<std::time_t>(std::floor(*seconds));
        std::tm utc{};
        if (gmtime_r(&whole, &utc)) {
            double second = utc.tm_sec + (*seconds - std::floor(*seconds));
            put(exif, "Exif.GPSInfo.GPSTimeStamp", Exiv2::unsignedRational,
                std::to_string(utc.tm_hour) + "/1 " + std::to_string(utc.tm_min) + "/1 " +
                    std::to_string(std::llround(second * 100)) + "/100");
            // A date stamp given as text is written by the table loop below; adding one here too
            // would put the tag in twice.
            if (!text(key::GpsDateStamp)) {
                char date[40];
                std::snprintf(date, sizeof date, "%04d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
                put(exif, "Exif.GPSInfo.GPSDateStamp", Exiv2::asciiString, date);
            }
        }
    }
    if (auto time = text(key::GpsTimeStamp)) {
        int hours = 0, minutes = 0;
        double seconds = 0;
        // All three parts must parse, or no time is written. "10:20:30.5" becomes "10/1 20/1
        // 3050/100".
        if (std::sscanf(time->c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) == 3)
            put(exif, "Exif.GPSInfo.GPSTimeStamp", Exiv2::unsignedRational,
                std::to_string(hours) + "/1 " + std::to_string(minutes) + "/1 " +
                    std::to_string(std::llround(seconds * 100)) + "/100");
    }
    for (auto& field : fields) {
        if (std::string_view(field.dictionary) != key::GpsDictionary)
            continue;
        // Already written together with their coordinates above. A reference whose coordinate is
        // missing is left out altogether.
        if (std::string_view(field.name) == key::GpsLatitudeRef || std::string_view(field.name) == key::GpsLongitudeRef)
            continue;
        if (auto it = gps.find(field.name); it != gps.end()) {
            if (auto value = textFor(*it, field.kind))
                put(exif, field.exiv2Key, typeFor(field.kind), *value);
        }
    }
}

// Starts from an empty record, so properties that neither the table nor the code below knows are
// not carried into the file.
Exiv2::ExifData exifFor(const Image& image, const Json& properties)
{
    Exiv2::ExifData exif;
    for (auto& field : fields) {
        // GPS rows need the conversions in writeGps and are left to it.
        if (std::string_view(field.dictionary) == key::GpsDictionary)
            continue;
        auto dictionary = properties.find(field.dictionary);
        if (dictionary == properties.end() || !dictionary->is_object())
            continue;
        if (auto it = dictionary->find(field.name); it != dictionary->end()) {
            if (auto value = textFor(*it, field.kind))
                put(exif, field.exiv2Key, typeFor(field.kind), *value);
        }
    }
    // Taken from the image and not from properties, which may describe the photo before it was
    // turned, cropped or resized. The encoder writes pixels as stored, so this tag has to carry
    // the turn, and the dimensions are those of the stored pixels too.
    put(exif, "Exif.Image.Orientation", Exiv2::unsignedShort, std::to_string(exifOrientation(image.orientation())));
    put(exif, "Exif.Photo.PixelXDimension", Exiv2::unsignedLong, std::to_string(image.width()));
    put(exif, "Exif.Photo.PixelYDimension", Exiv2::unsignedLong, std::to_string(image.height()));
    if (auto gps = properties.find(key::GpsDictionary); gps != properties.end() && gps->is_object())
        writeGps(exif, *gps);
    return exif;
}

}

std::optional<Json> ImageProperties::read(std::span<const uint8_t> bytes, std::string* error)
{
    initialiseExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (!image.get()) {
            report(error, "unknown image format");
            return std::nullopt;
        }
        // Has to come before the EXIF data and the pixel size are asked for; opening alone only
        // recognises the format.
        image->readMetadata();
        Json properties = readExif(image->exifData());
        if (image->pixelWidth() > 0 && image->pixelHeight() > 0) {
            // The size comes from the image data and not from the EXIF dimension tags, which may
            // be stale. A size that Exiv2 does not know is left out.
            properties[key::PixelWidth] = static_cast<int64_t>(image->pixelWidth());
            properties[key::PixelHeight] = static_cast<int64_t>(image->pixelHeight());
        }
        return properties;
    } catch (const std::exception& e) {
        report(error, std::string("cannot read the metadata: ") + e.what());
        return std::nullopt;
    }
}

std::optional<Json> ImageProperties::readFile(const std::string& path, std::string* error)
{
    auto contents = foundation::AtomicFile::read(path);
    if (!contents) {
        report(error, "cannot read " + path);
        return std::nullopt;
    }
    return read({reinterpret_cast<const uint8_t*>(contents->data()), contents->size()}, error);
}

std::vector<uint8_t> ImageProperties::encodeJpeg(const Image& image, const Json& properties, double quality,
    std::string* error)
{
    // An empty result means the encoder failed and has already filled in error.
    auto jpeg = JpegCodec::encode(image, quality, error);
    if (jpeg.empty())
        return {};
    initialiseExiv2();
    try {
        auto file = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        // Properties that are no object, such as null, count as empty: the photo still gets its
        // orientation and dimensions.
        file->setExifData(exifFor(image, properties.is_object() ? properties : Json::object()));
        file->writeMetadata();
        // writeMetadata puts the finished file into Exiv2's own memory stream. The jpeg vector
        // still holds the encoding without tags, so the result must be read back from the stream's
        // start.
        Exiv2::BasicIo& io = file->io();
        io.open();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        io.close();
        return std::vector<uint8_t>(written.pData_, written.pData_ + written.size_);
    } catch (const std::exception& e) {
        report(error, std::string("cannot write the metadata: ") + e.what());
        return {};
    }
}

bool ImageProperties::writeJpegFile(const Image& image, const Json& properties, double quality, const std::string& path,
    std::string* error)
{
    auto bytes = encodeJpeg(image, properties, quality, error);
    if (bytes.empty())
        return false;
    // Reached only with a complete encoding in memory, so a failed encode leaves the file at path
    // alone.
    if (!foundation::AtomicFile::write(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        report(error, "cannot write " + path);
        return false;
    }
    return true;
}

}
