#pragma once

#include <cstdint>
#include <optional>

namespace gfx {

// How a 32-bit pixel is laid out: where alpha sits (the low five bits) and the byte order of the
// 32-bit word (bits 12 to 14). The values are the mobile platform's, since callers test them.
using BitmapInfo = uint32_t;

enum class AlphaInfo : uint32_t {
    None = 0,
    PremultipliedLast = 1,
    PremultipliedFirst = 2,
    Last = 3,
    First = 4,
    NoneSkipLast = 5,
    NoneSkipFirst = 6,
    Only = 7,
};

inline constexpr BitmapInfo AlphaInfoMask = 0x1F;
inline constexpr BitmapInfo ByteOrderMask = 0x7000;
inline constexpr BitmapInfo ByteOrderDefault = 0;
inline constexpr BitmapInfo ByteOrder16Little = 1u << 12;
inline constexpr BitmapInfo ByteOrder32Little = 2u << 12;
inline constexpr BitmapInfo ByteOrder16Big = 3u << 12;
inline constexpr BitmapInfo ByteOrder32Big = 4u << 12;

constexpr BitmapInfo makeBitmapInfo(AlphaInfo alpha, BitmapInfo byteOrder)
{
    return static_cast<BitmapInfo>(alpha) | (byteOrder & ByteOrderMask);
}
constexpr AlphaInfo alphaInfo(BitmapInfo info) { return static_cast<AlphaInfo>(info & AlphaInfoMask); }
constexpr BitmapInfo byteOrder(BitmapInfo info) { return info & ByteOrderMask; }

// Decoded photos and the editor's bitmap contexts: red, green, blue in bytes 0, 1, 2 and padding in
// byte 3, described as a big-endian 32-bit word so that the byte-order flag is set (the editor's
// one-byte offset rule applies only to layouts without one).
inline constexpr BitmapInfo PhotoBitmapInfo = makeBitmapInfo(AlphaInfo::NoneSkipLast, ByteOrder32Big);
// The same with real, premultiplied alpha in byte 3 (decoded PNGs that have alpha).
inline constexpr BitmapInfo PhotoWithAlphaBitmapInfo = makeBitmapInfo(AlphaInfo::PremultipliedLast, ByteOrder32Big);

// Byte positions of the channels within one 4-byte pixel; alpha is -1 when the fourth byte is padding.
struct PixelLayout {
    int red = 0;
    int green = 1;
    int blue = 2;
    int alpha = -1;
    int padding = 3;
    bool premultiplied = false;
};

// The layout of an 8-bit, 32-bit-per-pixel bitmap; none for layouts that are not supported
// (alpha only, 16-bit byte orders, and "None", which needs 24 bits per pixel).
std::optional<PixelLayout> pixelLayout(BitmapInfo);

}
