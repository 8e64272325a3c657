/*
 * Turns a packed bitmap description into the byte position of each channel in a 4-byte pixel, or
 * into nothing when the bits are not accepted. Positions are first worked out as if the word were
 * big-endian; the byte order is applied afterwards by mirroring them.
 */
#include "platform/graphics/BitmapInfo.h"

namespace gfx {

std::optional<PixelLayout> pixelLayout(BitmapInfo info)
{
    if (info & ~(AlphaInfoMask | ByteOrderMask))
        return std::nullopt;
    BitmapInfo order = byteOrder(info);
    if (order != ByteOrderDefault && order != ByteOrder32Big && order != ByteOrder32Little)
        return std::nullopt;

    bool alphaFirst;
    bool hasAlpha;
    bool premultiplied = false;
    switch (alphaInfo(info)) {
    case AlphaInfo::PremultipliedLast:
        alphaFirst = false;
        hasAlpha = true;
        premultiplied = true;
        break;
    case AlphaInfo::PremultipliedFirst:
        alphaFirst = true;
        hasAlpha = true;
        premultiplied = true;
        break;
    case AlphaInfo::Last:
        alphaFirst = false;
        hasAlpha = true;
        break;
    case AlphaInfo::First:
        alphaFirst = true;
        hasAlpha = true;
        break;
    case AlphaInfo::NoneSkipLast:
        alphaFirst = false;
        hasAlpha = false;
        break;
    case AlphaInfo::NoneSkipFirst:
        alphaFirst = true;
        hasAlpha = false;
        break;
    // None and Only end up here, and so do the values 8 to 31, which fit the mask but have no
    // enumerator.
    default: return std::nullopt;
    }

    // Positions in the big-endian word: A R G B or R G B A; little-endian reverses the bytes.
    int fourth = alphaFirst ? 0 : 3;
    int r = alphaFirst ? 1 : 0;
    PixelLayout layout;
    layout.red = r;
    layout.green = r + 1;
    layout.blue = r + 2;
    layout.padding = fourth;
    // For PremultipliedFirst, alpha 0, red 1, green 2, blue 3 become 3, 2, 1, 0, so memory holds
    // B, G, R, A.
    if (order == ByteOrder32Little) {
        layout.red = 3 - layout.red;
        layout.green = 3 - layout.green;
        layout.blue = 3 - layout.blue;
        layout.padding = 3 - layout.padding;
    }
    layout.alpha = hasAlpha ? layout.padding : -1;
    layout.premultiplied = premultiplied;
    return layout;
}

}
