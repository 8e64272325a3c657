/*
 * Reads tone-mapping presets stored as XMP text and writes their values into a tone_settings by
 * slot. The text is searched as plain characters, not parsed as XML: first the namespace
 * declaration, then a readable version, then the method key behind it. These three fix how the
 * rest is read, so preset_scan is built from them, names the method and looks up that method's
 * keys from the method key onwards. The file entry point loads a file into memory, adds the
 * closing zero byte that the text entry point insists on, and passes it on. A separate lens mode
 * skips all of this and extracts just the lens name.
 */
#include "engine/api/preset_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/api/xmp_scan.h"
#include "engine/gradient/tm_settings.h"
#include "engine/local_contrast/lb1_settings.h"
#include "engine/support/scratch.h"

namespace {

constexpr std::string_view kNamespaceAttribute = "xmlns:lxtm=";
constexpr std::string_view kVersionKey = "lxtm:Version";
constexpr std::string_view kMethodKey = "lxtm:Method";
constexpr std::string_view kAuxAttribute = "xmlns:aux=";
constexpr std::string_view kAuxUri = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view kLensKey = "aux:Lens";
constexpr std::string_view kLensElementEnd = "</aux:Lens";
// Length of a matched declaration: the attribute, one quote and the compared part of the URI.
// Searches for later keys start this far behind the declaration. For the lens block that is 10 + 1
// + 33 = 44.
constexpr size_t kNamespaceBlock = kNamespaceAttribute.size() + 1 + kSettingsNamespaceCompared;  // 35
constexpr size_t kAuxBlock = kAuxAttribute.size() + 1 + kAuxUri.size();                          // 44
constexpr size_t npos = std::string_view::npos;

// Exponent of the local-contrast method's clip transform: 10 * (v / 10)^k keeps 0 and 10 fixed.
constexpr double kClipExponent = 3.063922574380088;

struct word_value {
    std::string_view word;
    float value;
};

// Several names may share a number, and with it one key table: "Blend/Tune" and "Blend/Plain" both
// give 10.
struct method_name {
    std::string_view name;
    int32_t number;
};

// First match wins, so a name must come before any name it begins with.
constexpr method_name kMethodNames[] = {
    {"Edge Lifter", 1},
    {"Soft Glide", 2},
    {"Texture Lifter", 1},
    {"Range Folder", 2},
    {"Level Balancer", 3},
    {"Blend/Tune", 10},
    {"Blend/Plain", 10},
    {"Blend/Strong", 11},
    {"Blend/True", 15},
    {"Blend/Interior", 15},
};

// These two values are what fill_gradient_method compares against to decide whether the smoothing
// value is a word or a number, so they must change together with it.
constexpr word_value kSmoothingModeWords[] = {{"Light", 0}, {"Slider", 1}};
// Words are compared from the start of the value, so "High" does not match "Very High" and the
// order of this table is free.
constexpr word_value kSmoothingWords[] = {{"Very High", 0}, {"High", 1}, {"Medium", 2}, {"Low", 3}, {"Very Low", 4}};
// The two-word names come before "Medium", which begins both.
constexpr word_value kMicrocontrastWords[] = {{"High", 0}, {"Medium High", -2}, {"Medium Low", -6}, {"Medium", -2},
    {"Low", -9}, {"Very Low", -10}};

enum class value_kind {
    number,   // "%f"
    version,  // "%d" up to major version 2, "%f" from 3 on
    clip,     // "%f", stored as 10 * (v / 10)^kClipExponent
    pano,     // 1 when the value begins with "Yes", else 0
};

// The slot is an index into tone_settings whose meaning depends on the method: slot 0 is
// Accentuation for method 10 but Strength for method 11. The key is matched as a bare prefix, so a
// key that also begins another key of the same method needs separate handling, as "lxtm:Smoothing"
// gets.
struct slot_key {
    std::string_view key;
    int slot;
    value_kind kind;
};

constexpr slot_key kMethod1Keys[] = {
    {"lxtm:Luminosity", tm_slot::Luminosity, value_kind::version},
    {"lxtm:Strength", tm_slot::Strength, value_kind::version},
    {"lxtm:ColorSaturation", tm_slot::ColorSaturation, value_kind::version},
    {"lxtm:WhiteClip", tm_slot::WhiteClip, value_kind::number},
    {"lxtm:BlackClip", tm_slot::BlackClip, value_kind::number},
    {"lxtm:HighlightsSmoothing", tm_slot::HighlightsSmoothing, value_kind::version},
    {"lxtm:ShadowsSmoothing", tm_slot::ShadowsSmoothing, value_kind::version},
    {"lxtm:ShadowsClipping", tm_slot::ShadowsClipping, value_kind::version},
    {"lxtm:ColorTemperature", tm_slot::ColorTemperature, value_kind::version},
    {"lxtm:SaturationHighlights", tm_slot::SaturationHighlights, value_kind::version},
    {"lxtm:SaturationShadows", tm_slot::SaturationShadows, value_kind::version},
    {"lxtm:IsPano360", tm_slot::IsPano360, value_kind::pano},
};

constexpr slot_key kMethod2Keys[] = {
    {"lxtm:Brightness", 0, value_kind::version},
    {"lxtm:Compression", 1, value_kind::version},
    {"lxtm:Contrast", 2, value_kind::version},
    {"lxtm:WhiteClip", 3, value_kind::number},
    {"lxtm:BlackClip", 4, value_kind::number},
    {"lxtm:ColorTemperature", 12, value_kind::version},
    {"lxtm:Saturation", 13, value_kind::version},
};

// The one table with clip values; the other methods store their WhiteClip and BlackClip as read.
constexpr slot_key kMethod3Keys[] = {
    {"lxtm:Strength", lb1_slot::Strength, value_kind::number},
    {"lxtm:ToneCompression", lb1_slot::ToneCompression, value_kind::number},
    {"lxtm:LightingEffect", lb1_slot::LightingEffect, value_kind::number},
    {"lxtm:WhiteClip", lb1_slot::WhiteClip, value_kind::clip},
    {"lxtm:BlackClip", lb1_slot::BlackClip, value_kind::clip},
    {"lxtm:Midtone", lb1_slot::Midtone, value_kind::number},
    {"lxtm:ColorTemperature", lb1_slot::ColorTemperature, value_kind::number},
    {"lxtm:Saturation", lb1_slot::Saturation, value_kind::number},
    {"lxtm:IsPano360", lb1_slot::IsPano360, value_kind::pano},
};

// "lxtm:BlendingPoin" is matched on 17 bytes; its value is found by the retry one byte on.
constexpr slot_key kMethod10Keys[] = {
    {"lxtm:Accentuation", 0, value_kind::number},
    {"lxtm:BlendingPoin", 1, value_kind::number},
    {"lxtm:Shadows", 2, value_kind::number},
    {"lxtm:Saturation", 3, value_kind::number},
    {"lxtm:WhiteClip", 4, value_kind::number},
    {"lxtm:BlackClip", 5, value_kind::number},
    {"lxtm:MidtonesAdjustment", 6, value_kind::number},
    {"lxtm:IsPano360", 7, value_kind::pano},
    {"lxtm:Sharpness", 8, value_kind::number},
};

constexpr slot_key kMethod11Keys[] = {
    {"lxtm:Strength", 0, value_kind::number},
    {"lxtm:Saturation", 1, value_kind::number},
    {"lxtm:Radius", 2, value_kind::number},
};

constexpr slot_key kMethod15Keys[] = {
    {"lxtm:DepthHighlights", 0, value_kind::number},
    {"lxtm:Highlights", 1, value_kind::number},
    {"lxtm:Shadows", 2, value_kind::number},
    {"lxtm:Saturation", 3, value_kind::number},
    {"lxtm:IsPano360", 7, value_kind::pano},
    {"lxtm:LocalContrast", 8, value_kind::number},
};

// One scan of a preset text: where its method key is, which value form it uses, its version.
class preset_scan {
public:
    // methodPosition must be where the method key really starts. The byte behind that key settles
    // the form for the whole text: '=' means attributes, anything else means elements, and every
    // later key is read in that form. The text is only viewed, so it must outlive the scan.
    preset_scan(std::string_view text, size_t methodPosition, int32_t major, int32_t minor)
        : text_(text), method_(methodPosition), major_(major), minor_(minor),
          attributeForm_(byte_at(methodPosition + kMethodKey.size()) == '=')
    {
    }

    // Compares only the beginning of the value, so the closing quote or tag behind the name does
    // not matter. An unknown name gives 0, for which fill does nothing.
    int32_t method_number() const
    {
        size_t value = method_ + kMethodKey.size() + value_offset();
        for (const method_name& m : kMethodNames)
            if (begins_with(value, m.name))
                return m.number;
        return 0;
    }

    // Slots whose key is missing or whose value does not parse keep what the caller had in them,
    // so defaults belong in settings before the call. Method 1 departs from this for a missing
    // gamma.
    void fill(int32_t method, tone_settings& settings) const
    {
        switch (method) {
        case 1: fill_gradient_method(settings); break;
        case 2: fill_keys(kMethod2Keys, settings); break;
        case 3: fill_keys(kMethod3Keys, settings); break;
        case 10: fill_keys(kMethod10Keys, settings); break;
        case 11: fill_keys(kMethod11Keys, settings); break;
        case 15: fill_keys(kMethod15Keys, settings); break;
        default: break;
        }
    }

private:
    // Bytes between a key and its value: two in lxtm:Method="Soft Glide" (equals sign and quote),
    // one in lxtm:Method>Soft Glide (the bracket).
    size_t value_offset() const { return attributeForm_ ? 2 : 1; }

    char byte_at(size_t position) const { return position < text_.size() ? text_[position] : '\0'; }

    bool begins_with(size_t position, std::string_view word) const
    {
        // The range check must come first: substr throws when the position lies beyond the end,
        // and a key standing at the very end of the text yields such a position.
        return position <= text_.size() && text_.substr(position).starts_with(word);
    }

    // Where the value of the key's first occurrence from the method key on begins.
    std::optional<size_t> value_of(std::string_view key, size_t nameLength) const
    {
        // Starting at the method key means that settings written before it in the text are not
        // seen.
        size_t at = text_.find(key, method_);
        if (at == npos)
            return std::nullopt;
        return at + nameLength + value_offset();
    }
    std::optional<size_t> value_of(std::string_view key) const { return value_of(key, key.size()); }

    // A value that does not parse where it should be is tried once more one byte further on.
    template <class Parse>
    std::optional<float> parse_with_retry(size_t position, Parse parse) const
    {
        // Example: in lxtm:BlendingPoint="50" the 17-byte key puts the value at offset 17 + 2 =
        // 19, which is the quote; the second try at 20 reads 50. Positions beyond the text are
        // skipped, so a truncated value ends as no value.
        for (size_t p = position; p <= position + 1; ++p)
            if (p < text_.size())
                if (std::optional<float> value = parse(p))
                    return value;
        return std::nullopt;
    }

    std::optional<float> parse_float(size_t position) const
    {
        return parse_with_retry(position, [this](size_t p) -> std::optional<float> {
            float value = 0;
            if (xmp_scan_float(text_.data() + p, text_.data() + text_.size(), &value))
                return value;
            return std::nullopt;
        });
    }

    std::optional<float> parse_version_number(size_t position) const
    {
        // The major version picks the scanner: a version 2 text goes through the integer scan, a
        // version 3 text through the float scan. The result is a float either way, because the
        // slots hold floats.
        if (major_ >= 3)
            return parse_float(position);
        return parse_with_retry(position, [this](size_t p) -> std::optional<float> {
            int32_t value = 0;
            if (xmp_scan_int(text_.data() + p, text_.data() + text_.size(), &value))
                return static_cast<float>(value);
            return std::nullopt;
        });
    }

    template <size_t N>
    std::optional<float> parse_word(size_t position, const word_value (&words)[N]) const
    {
        return parse_with_retry(position, [&](size_t p) -> std::optional<float> {
            for (const word_value& w : words)
                if (begins_with(p, w.word))
                    return w.value;
            return std::nullopt;
        });
    }

    std::optional<float> parse_value(size_t position, value_kind kind) const
    {
        switch (kind) {
        case value_kind::number: return parse_float(position);
        case value_kind::version: return parse_version_number(position);
        case value_kind::clip:
            // Example: 5 becomes 10 * 0.5^3.0639, about 1.196, while 10 stays 10. A negative value
            // makes pow return NaN, which the finite test below turns into no value.
            if (std::optional<float> v = parse_float(position)) {
                // Negative percentages have no real power; such a value is not stored.
                float stored = static_cast<float>(10.0 * std::pow(*v / 10.0, kClipExponent));
                if (std::isfinite(stored))
                    return stored;
            }
            return std::nullopt;
        // There is no retry and no failure here: once the key is present the slot is written, with
        // 0 for any value other than "Yes...".
        case value_kind::pano: return begins_with(position, "Yes") ? 1.0f : 0.0f;
        }
        return std::nullopt;
    }

    template <size_t N>
    void fill_keys(const slot_key (&keys)[N], tone_settings& settings) const
    {
        for (const slot_key& k : keys)
            if (std::optional<size_t> at = value_of(k.key))
                if (std::optional<float> v = parse_value(*at, k.kind))
                    settings[k.slot] = *v;
    }

    void fill_gradient_method(tone_settings& settings) const
    {
        // Runs first, but the steps after it have an order of their own: SmoothingMode has to be
        // stored before Smoothing is read, since it decides how that value is understood.
        fill_keys(kMethod1Keys, settings);

        if (std::optional<size_t> at = value_of("lxtm:SmoothingMode"))
            if (std::optional<float> v = parse_word(*at, kSmoothingModeWords))
                settings[tm_slot::SmoothingMode] = *v;

        // Searched with its closing character so that SmoothingMode does not match it.
        constexpr std::string_view smoothing = "lxtm:Smoothing";
        // The closing character is part of the search but not of the length passed on, because
        // value_offset already counts it. A match at 100 in attribute form gives 100 + 14 + 2 =
        // 116, the first byte behind the quote.
        std::string_view key = attributeForm_ ? "lxtm:Smoothing=" : "lxtm:Smoothing>";
        if (std::optional<size_t> at = value_of(key, smoothing.size())) {
            std::optional<float> v;
            // Tests the stored slot, not the text, so without a SmoothingMode key the caller's
            // earlier value decides. Mode 0 expects a word and fills Smoothing, mode 1 expects a
            // number and fills SmoothingSlider; for other modes nothing is stored.
            if (settings[tm_slot::SmoothingMode] == 0.0f) {
                if ((v = parse_word(*at, kSmoothingWords)))
                    settings[tm_slot::Smoothing] = *v;
            } else if (settings[tm_slot::SmoothingMode] == 1.0f) {
                if ((v = parse_float(*at)))
                    settings[tm_slot::SmoothingSlider] = *v;
            }
        }

        if (std::optional<size_t> at = value_of("lxtm:Microcontrast")) {
            // Both parts are tested separately: 2.4 uses words, 2.5 an integer, 3.0 a float. The
            // word table translates the names to the numbers that the slot holds.
            bool wordForm = major_ <= 2 && minor_ <= 4;
            std::optional<float> v = wordForm ? parse_word(*at, kMicrocontrastWords) : parse_version_number(*at);
            if (v)
                settings[tm_slot::Microcontrast] = *v;
        }

        // Either name of the same slot; whichever comes first in the text counts.
        constexpr std::string_view noiseKey = "lxtm:NoiseSmoothing";
        constexpr std::string_view microKey = "lxtm:Microsmoothing";
        size_t noise = text_.find(noiseKey, method_);
        size_t micro = text_.find(microKey, method_);
        if (noise != npos || micro != npos) {
            // npos is the largest size_t, so a missing key loses this comparison by itself; the
            // test above ensures that at least one is present.
            size_t at = noise < micro ? noise + noiseKey.size() : micro + microKey.size();
            if (std::optional<float> v = parse_version_number(at + value_offset()))
                settings[tm_slot::Microsmoothing] = *v;
        }

        if (std::optional<size_t> at = value_of("lxtm:Gamma")) {
            if (std::optional<float> g = parse_float(*at)) {
                // A gamma of zero or below has no logarithm; such a value is not stored.
                float stored = static_cast<float>(50.0 * (1.0 - std::log2(static_cast<double>(*g))));
                if (std::isfinite(stored))
                    settings[tm_slot::Gamma] = stored;
            }
        } else {
            // Only a missing key resets the slot to 50, the value for gamma 1. A key with an
            // unusable value leaves the slot untouched.
            settings[tm_slot::Gamma] = 50.0f;
        }
    }

    std::string_view text_;
    size_t method_;
    int32_t major_;
    int32_t minor_;
    bool attributeForm_;
};

// First position of the namespace attribute, either quote, and the namespace's compared prefix.
size_t find_declaration(std::string_view text, std::string_view attribute, std::string_view uri)
{
    // A declaration that binds the same prefix to another URI is passed over and the search goes
    // on one byte later.
    for (size_t at = text.find(attribute); at != npos; at = text.find(attribute, at + 1)) {
        size_t quote = at + attribute.size();
        if (quote < text.size() && (text[quote] == '\'' || text[quote] == '"') &&
            text.substr(quote + 1).starts_with(uri))
            return at;
    }
    return npos;
}

// Returns 0 when there is no declaration or lens key, otherwise a position in the text: the end of
// the name when it was found and fits, its start when it has no end or is too long, in which case
// nothing is copied.
int32_t read_lens(std::string_view text, char* lens)
{
    if (text.size() < kAuxBlock + 1)
        return 0;
    size_t declaration = find_declaration(text, kAuxAttribute, kAuxUri);
    if (declaration == npos)
        return 0;
    for (size_t at = text.find(kLensKey, declaration + kAuxBlock); at != npos; at = text.find(kLensKey, at + 1)) {
        size_t after = at + kLensKey.size();
        // Skips longer keys that merely begin with "aux:Lens"; only the exact name is followed
        // directly by '=' or '>'.
        if (after >= text.size() || (text[after] != '=' && text[after] != '>'))
            continue;
        bool attributeForm = text[after] == '=';
        size_t start = after + (attributeForm ? 2 : 1);
        size_t end = attributeForm ? text.find('"', start) : text.find(kLensElementEnd, start);
        // A name as long as the buffer is refused too, so at least one byte of the buffer stays
        // unwritten. The npos test must stand first, since end - start means nothing without an
        // end.
        if (end == npos || end - start >= static_cast<size_t>(kPresetLensBufferSize))
            return static_cast<int32_t>(start < text.size() ? start : text.size());
        // Copies the name without a zero behind it, so a caller that reads the buffer as a string
        // has to clear it beforehand. With a null buffer only the position is reported.
        if (lens)
            std::memcpy(lens, text.data() + start, end - start);
        return static_cast<int32_t>(end);
    }
    return 0;
}

}  // namespace

// The length counts the closing zero byte. The result is 0 when the namespace is not declared, the
// method number for a query, and on success the position of the method key, which is above 0
// because it lies behind the declaration. Settings may be null to check the method alone; on a
// mismatch they are not touched.
int32_t xmp_read_settings(int32_t askedMethod, int32_t length, const char* text, char* lens, tone_settings* settings)
{
    if (length <= 0 || !text || text[length - 1] != '\0')
        return kPresetNotTerminated;
    std::string_view all(text, static_cast<size_t>(length));
    if (askedMethod == kPresetLensMode)
        return read_lens(all, lens);

    std::string_view uriPrefix(kSettingsNamespaceUri, kSettingsNamespaceCompared);
    size_t declaration = find_declaration(all, kNamespaceAttribute, uriPrefix);
    if (declaration == npos)
        return 0;

    // The version must be read before the method key is looked for.
    int32_t major = 0;
    int32_t minor = 0;
    size_t method = npos;
    // Occurrences without a readable number are passed over. The first readable one ends the
    // search, and the method key counts only if it comes after that.
    for (size_t at = all.find(kVersionKey, declaration + kNamespaceBlock); at != npos;
         at = all.find(kVersionKey, at + 1)) {
        const char* end = all.data() + all.size();
        bool read = false;
        // The form is not known yet, so both value positions are tried, element form first.
        // Stopping at the first success matters: in element form a second try would read 12.4 as
        // 2.4.
        for (size_t offset : {kVersionKey.size() + 1, kVersionKey.size() + 2})
            if (!read && at + offset < all.size())
                read = xmp_scan_version(all.data() + at + offset, end, &major, &minor);
        if (read) {
            method = all.find(kMethodKey, at + kVersionKey.size());
            break;
        }
    }

    // Also reached when no version could be read, because the method key is then never looked for.
    if (method == npos) {
        // Asking for method 0 is the one request that a text without a method key satisfies.
        return askedMethod == 0 ? 0 : kPresetWrongMethod;
    }
    preset_scan scan(all, method, major, minor);
    int32_t number = scan.method_number();
    if (askedMethod == kPresetQueryMethod)
        return number;
    if (number != askedMethod)
        return kPresetWrongMethod;
    if (settings)
        scan.fill(number, *settings);
    return static_cast<int32_t>(method);
}

// Lens mode through this function can only report a position, as no lens buffer is passed on. An
// empty file is valid input: it becomes a one-byte text without a declaration and gives 0.
int32_t xmp_read_settings_file(const char* path, int32_t askedMethod, tone_settings* settings)
{
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return kPresetCannotOpen;
    int32_t result = kPresetCannotOpen;
    long size = -1;
    // If seeking or telling the size fails, the result keeps its initial value, the same code as
    // for a file that does not open.
    if (std::fseek(file, 0, SEEK_END) == 0 && (size = std::ftell(file)) >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        // The text length is a 32-bit count that includes the zero byte added after the file.
        if (size >= INT32_MAX) {
            result = kPresetNoMemory;
        } else if (char* text = static_cast<char*>(engine_calloc(static_cast<size_t>(size) + 1, 1))) {
            size_t got = std::fread(text, 1, static_cast<size_t>(size), file);
            result = got < static_cast<size_t>(size)
                ? kPresetShortRead
                : xmp_read_settings(askedMethod, static_cast<int32_t>(size + 1), text, nullptr, settings);
            engine_free(text);
        } else {
            result = kPresetNoMemory;
        }
    }
    std::fclose(file);
    return result;
}
