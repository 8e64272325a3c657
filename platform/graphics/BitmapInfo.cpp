#include "platform/graphics/BitmapInfo.h"

namespace gfx {

std::optional<PixelLayout> pixel_layout(BitmapInfo info)
{
    if (info & ~(AlphaInfoMask | ByteOrderMask))
        return std::nullopt;
    BitmapInfo order = byte_order(info);
    if (order != ByteOrderDefault && order != ByteOrder32Big && order != ByteOrder32Little)
        return std::nullopt;

    bool alpha_first;
    bool has_alpha;
    bool premultiplied = false;
    switch (alpha_info(info)) {
    case AlphaInfo::PremultipliedLast: alpha_first = false; has_alpha = true; premultiplied = true; break;
    case AlphaInfo::PremultipliedFirst: alpha_first = true; has_alpha = true; premultiplied = true; break;
    case AlphaInfo::Last: alpha_first = false; has_alpha = true; break;
    case AlphaInfo::First: alpha_first = true; has_alpha = true; break;
    case AlphaInfo::NoneSkipLast: alpha_first = false; has_alpha = false; break;
    case AlphaInfo::NoneSkipFirst: alpha_first = true; has_alpha = false; break;
    default: return std::nullopt;
    }

    // Positions in the big-endian word: A R G B or R G B A; little-endian reverses the bytes.
    int fourth = alpha_first ? 0 : 3;
    int r = alpha_first ? 1 : 0;
    PixelLayout layout;
    layout.red = r;
    layout.green = r + 1;
    layout.blue = r + 2;
    layout.padding = fourth;
    if (order == ByteOrder32Little) {
        layout.red = 3 - layout.red;
        layout.green = 3 - layout.green;
        layout.blue = 3 - layout.blue;
        layout.padding = 3 - layout.padding;
    }
    layout.alpha = has_alpha ? layout.padding : -1;
    layout.premultiplied = premultiplied;
    return layout;
}

}
