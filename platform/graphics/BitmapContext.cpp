/*
 * Draws filled shapes, lines and images in software into a buffer of four-byte pixels. Shapes and
 * lines become polygons in device space (origin at the bottom left, y upwards) for
 * fillDevicePolygons(); both image calls build a map from user space to stored pixels for
 * drawImageMapped(). Both routes limit their work with pixelsInside() and, except for plain copies
 * of opaque images, mix premultiplied floats through blend(). Row 0 of the buffer is the top one,
 * so rows are computed from the height minus y. Transform, clip, colours and line settings live in
 * state_, which save() and restore() stack.
 */
#include "platform/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

constexpr float inverse255 = 1.0f / 255.0f;

// Rounds to the nearest byte, so 0.5 gives 128. The first test is written with a negation so that
// NaN also becomes 0.
uint8_t toByte(float value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

struct Sample {
    float r, g, b, a;
};

// A pixel of any supported layout as premultiplied components in 0..1.
Sample readPixel(const uint8_t* p, const PixelLayout& layout)
{
    float a = layout.alpha < 0 ? 1.0f : p[layout.alpha] * inverse255;
    float r = p[layout.red] * inverse255;
    float g = p[layout.green] * inverse255;
    float b = p[layout.blue] * inverse255;
    if (layout.alpha >= 0 && !layout.premultiplied) {
        r *= a;
        g *= a;
        b *= a;
    }
    return {r, g, b, a};
}

// True when one device pixel's step is exactly one image pixel's step, by flips or quarter turns,
// and centres fall on centres, so that no interpolation is needed. Testing one centre is enough,
// as whole steps leave the fraction unchanged.
bool isWholePixelMapping(const AffineTransform& m, Point firstCentre)
{
    auto unit = [](double v) { return v == 1 || v == -1; };
    bool straight = unit(m.a) && m.b == 0 && m.c == 0 && unit(m.d);
    bool turned = m.a == 0 && unit(m.b) && unit(m.c) && m.d == 0;
    if (!straight && !turned)
        return false;
    auto onCentre = [](double v) {
        double fraction = v - std::floor(v);
        return std::abs(fraction - 0.5) < 1e-6;
    };
    return onCentre(firstCentre.x) && onCentre(firstCentre.y);
}

// Maps a rectangle of shown-image pixels (top-left origin) to stored pixels, by orientation.
AffineTransform shownToStored(ImageOrientation o, double w, double h)
{
    switch (o) {
    case ImageOrientation::Up: return {1, 0, 0, 1, 0, 0};
    case ImageOrientation::UpMirrored: return {-1, 0, 0, 1, w, 0};
    case ImageOrientation::Down: return {-1, 0, 0, -1, w, h};
    case ImageOrientation::DownMirrored: return {1, 0, 0, -1, 0, h};
    // For a stored image of 4 by 2, shown as 2 by 4, this sends (x, y) to (y, 2 - x): the shown
    // top left (0, 0) is the stored bottom left (0, 2).
    case ImageOrientation::Right: return {0, -1, 1, 0, 0, h};
    case ImageOrientation::Left: return {0, 1, -1, 0, w, 0};
    case ImageOrientation::LeftMirrored: return {0, 1, 1, 0, 0, 0};
    case ImageOrientation::RightMirrored: return {0, -1, -1, 0, w, h};
    }
    return {};
}

}

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height, size_t bytesPerRow, BitmapInfo info,
    std::shared_ptr<const ColorSpace> colorSpace)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (bytesPerRow == 0)
        bytesPerRow = 4 * static_cast<size_t>(width);
    auto channels = pixelLayout(info);
    if (!channels || bytesPerRow < 4 * static_cast<size_t>(width))
        return nullptr;
    std::vector<uint8_t> storage(bytesPerRow * static_cast<size_t>(height), 0);
    // Taken before the move, in its own statement: moving a vector keeps its heap buffer, so the
    // pointer stays valid inside storage_.
    uint8_t* pixels = storage.data();
    return std::unique_ptr<BitmapContext>(new BitmapContext(pixels, std::move(storage),
        {width, height, bytesPerRow, info}, *channels, std::move(colorSpace)));
}

std::unique_ptr<BitmapContext> BitmapContext::createOver(uint8_t* pixels, int width, int height, size_t bytesPerRow,
    BitmapInfo info, std::shared_ptr<const ColorSpace> colorSpace)
{
    // The caller owns this memory and must keep bytesPerRow * height bytes alive as long as the
    // context draws; what they hold is left as it is.
    auto channels = pixelLayout(info);
    if (!pixels || !channels || width <= 0 || height <= 0 || bytesPerRow < 4 * static_cast<size_t>(width))
        return nullptr;
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(pixels, {}, {width, height, bytesPerRow, info}, *channels, std::move(colorSpace)));
}

BitmapContext::BitmapContext(uint8_t* pixels, std::vector<uint8_t> storage, const Image::Layout& layout,
    PixelLayout pixelLayout, std::shared_ptr<const ColorSpace> colorSpace)
    : storage_(std::move(storage)), pixels_(pixels), layout_(layout), pixelLayout_(pixelLayout),
      colorSpace_(colorSpace ? std::move(colorSpace) : ColorSpace::srgb())
{
    // The clip is kept in device space, so later transform changes do not move it.
    state_.clip = Rect(0, 0, layout.width, layout.height);
}

void BitmapContext::flipToTopLeftOrigin()
{
    // The translation must come first: the scale then acts on a point before it, taking y to
    // height - y. In the other order y = 0 would land below the bitmap.
    translate(0, height());
    scale(1, -1);
}

void BitmapContext::save() { saved_.push_back(state_); }

void BitmapContext::restore()
{
    if (saved_.empty())
        return;
    state_ = saved_.back();
    saved_.pop_back();
}

// The clip can only shrink until restore(), and it stays an upright rectangle: under a rotation
// the mapped bounding box is used.
void BitmapContext::clipToRect(const Rect& rect) { state_.clip = state_.clip.intersection(state_.transform.map(rect)); }

BitmapContext::PixelRange BitmapContext::pixelsInside(const Rect& deviceRect) const
{
    Rect r = deviceRect.standardized().intersection(state_.clip);
    if (r.isEmpty())
        return {0, 0, 0, 0};
    // Pixel (x, row) has its centre at (x + 0.5, height - row - 0.5) in device space.
    double h = height();
    PixelRange range;
    range.x0 = static_cast<int>(std::max(0.0, std::ceil(r.minX() - 0.5)));
    range.x1 = static_cast<int>(std::min<double>(width(), std::ceil(r.maxX() - 0.5)));
    range.row0 = static_cast<int>(std::max(0.0, std::floor(h - 0.5 - r.maxY()) + 1));
    range.row1 = static_cast<int>(std::min(h, std::floor(h - 0.5 - r.minY()) + 1));
    return range;
}

BitmapContext::Premultiplied BitmapContext::load(const uint8_t* pixel) const
{
    auto s = readPixel(pixel, pixelLayout_);
    return {s.r, s.g, s.b, s.a};
}

void BitmapContext::store(uint8_t* pixel, Premultiplied v) const
{
    const auto& layout = pixelLayout_;
    float r = v.r, g = v.g, b = v.b;
    // Layouts with plain alpha need the colour divided back out; at alpha 0 there is nothing to
    // divide by.
    if (layout.alpha >= 0 && !layout.premultiplied && v.a > 0) {
        r /= v.a;
        g /= v.a;
        b /= v.a;
    }
    pixel[layout.red] = toByte(r);
    pixel[layout.green] = toByte(g);
    pixel[layout.blue] = toByte(b);
    // Padding bytes are written as 255, as an opaque alpha would be.
    pixel[layout.padding] = layout.alpha >= 0 ? toByte(v.a) : 255;
}

// Source-over with premultiplied colour: the result is s + d * (1 - s.a). Half-transparent red
// (0.5, 0, 0, 0.5) over opaque white gives (1, 0.5, 0.5, 1).
void BitmapContext::blend(uint8_t* pixel, Premultiplied s) const
{
    if (s.a >= 1.0f) {
        store(pixel, s);
        return;
    }
    if (s.a <= 0.0f && s.r <= 0.0f && s.g <= 0.0f && s.b <= 0.0f)
        return;
    Premultiplied d = load(pixel);
    float keep = 1.0f - s.a;
    store(pixel, {s.r + d.r * keep, s.g + d.g * keep, s.b + d.b * keep, s.a + d.a * keep});
}

void BitmapContext::fillRect(const Rect& rect)
{
    Path path;
    path.addRect(rect);
    fillPath(path);
}

void BitmapContext::fillPath(const Path& path, FillRule rule)
{
    std::vector<std::vector<Point>> polygons;
    for (auto& subpath : path.subpaths()) {
        // Fewer than three points enclose no area. Open subpaths need no closing point, as the
        // fill joins the last point to the first.
        if (subpath.points.size() < 3)
            continue;
        auto& polygon = polygons.emplace_back();
        for (auto& p : subpath.points)
            polygon.push_back(state_.transform.map(p));
    }
    fillDevicePolygons(polygons, rule, state_.fill);
}

void BitmapContext::strokeLine(Point from, Point to)
{
    double dx = to.x - from.x, dy = to.y - from.y;
    double length = std::hypot(dx, dy);
    double half = state_.lineWidth / 2;
    if (length == 0 || half <= 0)
        return;
    double ux = dx / length, uy = dy / length;
    if (state_.lineCap == LineCap::Square) {
        from = {from.x - ux * half, from.y - uy * half};
        to = {to.x + ux * half, to.y + uy * half};
    }
    double nx = -uy * half, ny = ux * half;
    // The corners are built in user space and mapped afterwards, so the transform scales the width
    // too. A line from (0, 0) to (10, 0) of width 2 becomes the rectangle from (0, -1) to (10, 1).
    std::vector<Point> quad = {{from.x + nx, from.y + ny}, {to.x + nx, to.y + ny}, {to.x - nx, to.y - ny},
        {from.x - nx, from.y - ny}};
    for (auto& p : quad)
        p = state_.transform.map(p);
    fillDevicePolygons({quad}, FillRule::NonZero, state_.stroke);
}

// Each pixel row is cut by four sample lines; their crossings with the edges are sorted, and the
// spans between them that are inside add their exact horizontal overlap to each pixel's coverage.
// Coverage then scales the alpha, which smooths the edges.
void BitmapContext::fillDevicePolygons(const std::vector<std::vector<Point>>& polygons, FillRule rule,
    const Color& color)
{
    struct Edge {
        double x0, y0, x1, y1;  // buffer coordinates: y grows downward, row r spans [r, r + 1)
        int direction;
    };
    std::vector<Edge> edges;
    double h = height();
    double top = h, bottom = 0, left = width(), right = 0;
    for (auto& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            double ay = h - a.y, by = h - b.y;
            top = std::min({top, ay, by});
            bottom = std::max({bottom, ay, by});
            left = std::min({left, a.x, b.x});
            right = std::max({right, a.x, b.x});
            // A level edge is never crossed by a sample line and would divide by zero below, but
            // it has already counted towards the bounds.
            if (ay == by)
                continue;
            edges.push_back(ay < by ? Edge{a.x, ay, b.x, by, 1} : Edge{b.x, by, a.x, ay, -1});
        }
    }
    if (edges.empty())
        return;

    // The shape's device bounds, grown to whole pixels, limited by the clip's pixel centres.
    Rect deviceBounds(std::floor(left), h - std::ceil(bottom), std::ceil(right) - std::floor(left),
        std::ceil(bottom) - std::floor(top));
    PixelRange range = pixelsInside(deviceBounds);
    if (range.isEmpty())
        return;

    const float alpha = static_cast<float>(std::clamp(color.alpha() * state_.alpha, 0.0, 1.0));
    const float red = static_cast<float>(color.red()), green = static_cast<float>(color.green()),
                blue = static_cast<float>(color.blue());
    constexpr int subRows = 4;
    std::vector<float> coverage(static_cast<size_t>(width()) + 1);
    std::vector<std::pair<double, int>> crossings;

    for (int row = range.row0; row < range.row1; ++row) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        bool any = false;
        for (int k = 0; k < subRows; ++k) {
            double y = row + (k + 0.5) / subRows;
            crossings.clear();
            for (auto& e : edges) {
                // The end is excluded so that a sample line through a corner does not count both
                // the edge ending there and the one starting there.
                if (y < e.y0 || y >= e.y1)
                    continue;
                crossings.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.direction});
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                // For two nested squares drawn the same way round, winding runs 1, 2, 1 and
                // NonZero fills throughout, while EvenOdd leaves the inner one empty.
                bool inside = rule == FillRule::EvenOdd ? ((i + 1) % 2 == 1) : winding != 0;
                if (!inside)
                    continue;
                double spanStart = std::max<double>(crossings[i].first, range.x0);
                double spanEnd = std::min<double>(crossings[i + 1].first, range.x1);
                if (spanEnd <= spanStart)
                    continue;
                any = true;
                int first = static_cast<int>(std::floor(spanStart));
                int last = std::min(static_cast<int>(std::ceil(spanEnd)) - 1, width() - 1);
                for (int x = first; x <= last; ++x) {
                    // A span from 2.25 to 4 covers 0.75 of pixel 2 and all of pixel 3; each sample
                    // line adds a quarter of that.
                    double overlap = std::min<double>(spanEnd, x + 1) - std::max<double>(spanStart, x);
                    if (overlap > 0)
                        coverage[x] += static_cast<float>(overlap / subRows);
                }
            }
        }
        if (!any)
            continue;
        uint8_t* line = pixels_ + static_cast<size_t>(row) * bytesPerRow();
        for (int x = range.x0; x < range.x1; ++x) {
            float cover = std::min(coverage[x], 1.0f);
            if (cover <= 0)
                continue;
            float a = alpha * cover;
            blend(line + 4 * static_cast<size_t>(x), {red * a, green * a, blue * a, a});
        }
    }
}

// The image's row 0 goes to the rectangle's largest y, which is upright while y grows upwards. The
// stored pixels are used as they lie, whatever the orientation.
void BitmapContext::drawImage(const Image& image, const Rect& rect)
{
    Rect r = rect.standardized();
    if (r.isEmpty())
        return;
    double sx = image.width() / r.width(), sy = image.height() / r.height();
    // Stored column = (u - min x) * sx; stored row = (max y - v) * sy.
    drawImageMapped(image, r, {sx, 0, 0, -sy, -r.minX() * sx, r.maxY() * sy});
}

void BitmapContext::drawImageOriented(const Image& image, const Rect& rect)
{
    Rect r = rect.standardized();
    if (r.isEmpty())
        return;
    bool swapped = orientationSwapsSides(image.orientation());
    double shownW = swapped ? image.height() : image.width();
    double shownH = swapped ? image.width() : image.height();
    double sx = shownW / r.width(), sy = shownH / r.height();
    // Here the top of the shown image goes to the smallest y, the opposite of drawImage(), which
    // suits a context flipped by flipToTopLeftOrigin().
    AffineTransform userToShown{sx, 0, 0, sy, -r.minX() * sx, -r.minY() * sy};
    drawImageMapped(image, r,
        userToShown.concatenated(shownToStored(image.orientation(), image.width(), image.height())));
}

// Works backwards: each device pixel in range looks up its place in the image, so enlarging leaves
// no gaps.
void BitmapContext::drawImageMapped(const Image& image, const Rect& userRect, const AffineTransform& userToImage)
{
    if (!state_.transform.isInvertible())
        return;
    PixelRange range = pixelsInside(state_.transform.map(userRect));
    if (range.isEmpty())
        return;

    const AffineTransform m = state_.transform.inverted().concatenated(userToImage);
    const double h = height();
    const int iw = image.width(), ih = image.height();
    const PixelLayout source = image.pixelLayout();
    const uint8_t* sourcePixels = image.pixels();
    const size_t sourceStride = image.bytesPerRow();
    const float globalAlpha = static_cast<float>(std::clamp(state_.alpha, 0.0, 1.0));
    const bool nearest = isWholePixelMapping(m, m.map(Point{range.x0 + 0.5, h - range.row0 - 0.5}));
    // With no alpha on either side, bytes can be copied without conversion to float.
    const bool opaque = source.alpha < 0 && globalAlpha >= 1.0f;

    auto texel = [&](int x, int y) {
        return readPixel(sourcePixels + y * sourceStride + 4 * static_cast<size_t>(x), source);
    };

    for (int row = range.row0; row < range.row1; ++row) {
        uint8_t* line = pixels_ + static_cast<size_t>(row) * bytesPerRow();
        double deviceY = h - row - 0.5;
        for (int x = range.x0; x < range.x1; ++x) {
            double deviceX = x + 0.5;
            double s = m.a * deviceX + m.c * deviceY + m.tx;
            double t = m.b * deviceX + m.d * deviceY + m.ty;
            // Under a rotation the range is a bounding box, so its corners can miss the image;
            // this also keeps the indices below in bounds.
            if (s < 0 || t < 0 || s >= iw || t >= ih)
                continue;
            uint8_t* out = line + 4 * static_cast<size_t>(x);
            if (nearest) {
                int si = static_cast<int>(s), ti = static_cast<int>(t);
                if (opaque) {
                    const uint8_t* in = sourcePixels + ti * sourceStride + 4 * static_cast<size_t>(si);
                    out[pixelLayout_.red] = in[source.red];
                    out[pixelLayout_.green] = in[source.green];
                    out[pixelLayout_.blue] = in[source.blue];
                    out[pixelLayout_.padding] = 255;
                    continue;
                }
                Sample p = texel(si, ti);
                blend(out, {p.r * globalAlpha, p.g * globalAlpha, p.b * globalAlpha, p.a * globalAlpha});
                continue;
            }
            // Bilinear between the four nearest pixel centres, edges repeated.
            double fs = s - 0.5, ft = t - 0.5;
            // Centres lie at n + 0.5, hence the shift. s = 2.75 gives x0 = 2 and wx = 0.25, so
            // pixel 2 weighs 75%; s = 0.2 gives x0 = -1, and both columns clamp to 0.
            int x0 = static_cast<int>(std::floor(fs)), y0 = static_cast<int>(std::floor(ft));
            float wx = static_cast<float>(fs - x0), wy = static_cast<float>(ft - y0);
            int xa = std::clamp(x0, 0, iw - 1), xb = std::clamp(x0 + 1, 0, iw - 1);
            int ya = std::clamp(y0, 0, ih - 1), yb = std::clamp(y0 + 1, 0, ih - 1);
            Sample p00 = texel(xa, ya), p10 = texel(xb, ya), p01 = texel(xa, yb), p11 = texel(xb, yb);
            // Mixing premultiplied values keeps the colour of transparent pixels from bleeding in.
            auto mix = [&](float v00, float v10, float v01, float v11) {
                float upper = v00 + (v10 - v00) * wx;
                float lower = v01 + (v11 - v01) * wx;
                return (upper + (lower - upper) * wy) * globalAlpha;
            };
            blend(out,
                {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                    mix(p00.a, p10.a, p01.a, p11.a)});
        }
    }
}

std::shared_ptr<Image> BitmapContext::makeImage() const { return Image::createCopy(layout_, pixels_); }

}
