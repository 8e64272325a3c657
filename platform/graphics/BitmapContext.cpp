#include "platform/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

constexpr float inverse_255 = 1.0f / 255.0f;

uint8_t to_byte(float value)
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
Sample read_pixel(const uint8_t* p, const PixelLayout& layout)
{
    float a = layout.alpha < 0 ? 1.0f : p[layout.alpha] * inverse_255;
    float r = p[layout.red] * inverse_255;
    float g = p[layout.green] * inverse_255;
    float b = p[layout.blue] * inverse_255;
    if (layout.alpha >= 0 && !layout.premultiplied) {
        r *= a;
        g *= a;
        b *= a;
    }
    return {r, g, b, a};
}

bool is_whole_pixel_mapping(const AffineTransform& m, Point first_centre)
{
    auto unit = [](double v) { return v == 1 || v == -1; };
    bool straight = unit(m.a) && m.b == 0 && m.c == 0 && unit(m.d);
    bool turned = m.a == 0 && unit(m.b) && unit(m.c) && m.d == 0;
    if (!straight && !turned)
        return false;
    auto on_centre = [](double v) {
        double fraction = v - std::floor(v);
        return std::abs(fraction - 0.5) < 1e-6;
    };
    return on_centre(first_centre.x) && on_centre(first_centre.y);
}

// Maps a rectangle of shown-image pixels (top-left origin) to stored pixels, by orientation.
AffineTransform shown_to_stored(ImageOrientation o, double w, double h)
{
    switch (o) {
    case ImageOrientation::Up: return {1, 0, 0, 1, 0, 0};
    case ImageOrientation::UpMirrored: return {-1, 0, 0, 1, w, 0};
    case ImageOrientation::Down: return {-1, 0, 0, -1, w, h};
    case ImageOrientation::DownMirrored: return {1, 0, 0, -1, 0, h};
    case ImageOrientation::Right: return {0, -1, 1, 0, 0, h};
    case ImageOrientation::Left: return {0, 1, -1, 0, w, 0};
    case ImageOrientation::LeftMirrored: return {0, 1, 1, 0, 0, 0};
    case ImageOrientation::RightMirrored: return {0, -1, -1, 0, w, h};
    }
    return {};
}

}

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height, size_t bytes_per_row, BitmapInfo info,
    std::shared_ptr<const ColorSpace> color_space)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (bytes_per_row == 0)
        bytes_per_row = 4 * static_cast<size_t>(width);
    auto channels = pixel_layout(info);
    if (!channels || bytes_per_row < 4 * static_cast<size_t>(width))
        return nullptr;
    std::vector<uint8_t> storage(bytes_per_row * static_cast<size_t>(height), 0);
    uint8_t* pixels = storage.data();
    return std::unique_ptr<BitmapContext>(new BitmapContext(pixels, std::move(storage),
        {width, height, bytes_per_row, info}, *channels, std::move(color_space)));
}

std::unique_ptr<BitmapContext> BitmapContext::create_over(uint8_t* pixels, int width, int height,
    size_t bytes_per_row, BitmapInfo info, std::shared_ptr<const ColorSpace> color_space)
{
    auto channels = pixel_layout(info);
    if (!pixels || !channels || width <= 0 || height <= 0 || bytes_per_row < 4 * static_cast<size_t>(width))
        return nullptr;
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(pixels, {}, {width, height, bytes_per_row, info}, *channels, std::move(color_space)));
}

BitmapContext::BitmapContext(uint8_t* pixels, std::vector<uint8_t> storage, const Image::Layout& layout,
    PixelLayout pixel_layout, std::shared_ptr<const ColorSpace> color_space)
    : m_storage(std::move(storage))
    , m_pixels(pixels)
    , m_layout(layout)
    , m_pixel_layout(pixel_layout)
    , m_color_space(color_space ? std::move(color_space) : ColorSpace::srgb())
{
    m_state.clip = Rect(0, 0, layout.width, layout.height);
}

void BitmapContext::flip_to_top_left_origin()
{
    translate(0, height());
    scale(1, -1);
}

void BitmapContext::save()
{
    m_saved.push_back(m_state);
}

void BitmapContext::restore()
{
    if (m_saved.empty())
        return;
    m_state = m_saved.back();
    m_saved.pop_back();
}

void BitmapContext::clip_to_rect(const Rect& rect)
{
    m_state.clip = m_state.clip.intersection(m_state.transform.map(rect));
}

BitmapContext::PixelRange BitmapContext::pixels_inside(const Rect& device_rect) const
{
    Rect r = device_rect.standardized().intersection(m_state.clip);
    if (r.is_empty())
        return {0, 0, 0, 0};
    // Pixel (x, row) has its centre at (x + 0.5, height - row - 0.5) in device space.
    double h = height();
    PixelRange range;
    range.x0 = static_cast<int>(std::max(0.0, std::ceil(r.min_x() - 0.5)));
    range.x1 = static_cast<int>(std::min<double>(width(), std::ceil(r.max_x() - 0.5)));
    range.row0 = static_cast<int>(std::max(0.0, std::floor(h - 0.5 - r.max_y()) + 1));
    range.row1 = static_cast<int>(std::min(h, std::floor(h - 0.5 - r.min_y()) + 1));
    return range;
}

BitmapContext::Premultiplied BitmapContext::load(const uint8_t* pixel) const
{
    auto s = read_pixel(pixel, m_pixel_layout);
    return {s.r, s.g, s.b, s.a};
}

void BitmapContext::store(uint8_t* pixel, Premultiplied v) const
{
    const auto& layout = m_pixel_layout;
    float r = v.r, g = v.g, b = v.b;
    if (layout.alpha >= 0 && !layout.premultiplied && v.a > 0) {
        r /= v.a;
        g /= v.a;
        b /= v.a;
    }
    pixel[layout.red] = to_byte(r);
    pixel[layout.green] = to_byte(g);
    pixel[layout.blue] = to_byte(b);
    // Padding bytes are written as 255, as an opaque alpha would be.
    pixel[layout.padding] = layout.alpha >= 0 ? to_byte(v.a) : 255;
}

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

void BitmapContext::fill_rect(const Rect& rect)
{
    Path path;
    path.add_rect(rect);
    fill_path(path);
}

void BitmapContext::fill_path(const Path& path, FillRule rule)
{
    std::vector<std::vector<Point>> polygons;
    for (auto& subpath : path.subpaths()) {
        if (subpath.points.size() < 3)
            continue;
        auto& polygon = polygons.emplace_back();
        for (auto& p : subpath.points)
            polygon.push_back(m_state.transform.map(p));
    }
    fill_device_polygons(polygons, rule, m_state.fill);
}

void BitmapContext::stroke_line(Point from, Point to)
{
    double dx = to.x - from.x, dy = to.y - from.y;
    double length = std::hypot(dx, dy);
    double half = m_state.line_width / 2;
    if (length == 0 || half <= 0)
        return;
    double ux = dx / length, uy = dy / length;
    if (m_state.line_cap == LineCap::Square) {
        from = {from.x - ux * half, from.y - uy * half};
        to = {to.x + ux * half, to.y + uy * half};
    }
    double nx = -uy * half, ny = ux * half;
    std::vector<Point> quad = {{from.x + nx, from.y + ny}, {to.x + nx, to.y + ny}, {to.x - nx, to.y - ny},
        {from.x - nx, from.y - ny}};
    for (auto& p : quad)
        p = m_state.transform.map(p);
    fill_device_polygons({quad}, FillRule::NonZero, m_state.stroke);
}

void BitmapContext::fill_device_polygons(const std::vector<std::vector<Point>>& polygons, FillRule rule,
    const Color& color)
{
    struct Edge {
        double x0, y0, x1, y1; // buffer coordinates: y grows downward, row r spans [r, r + 1)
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
            if (ay == by)
                continue;
            edges.push_back(ay < by ? Edge {a.x, ay, b.x, by, 1} : Edge {b.x, by, a.x, ay, -1});
        }
    }
    if (edges.empty())
        return;

    // The shape's device bounds, grown to whole pixels, limited by the clip's pixel centres.
    Rect device_bounds(std::floor(left), h - std::ceil(bottom), std::ceil(right) - std::floor(left),
        std::ceil(bottom) - std::floor(top));
    PixelRange range = pixels_inside(device_bounds);
    if (range.is_empty())
        return;

    const float alpha = static_cast<float>(std::clamp(color.alpha() * m_state.alpha, 0.0, 1.0));
    const float red = static_cast<float>(color.red()), green = static_cast<float>(color.green()),
                blue = static_cast<float>(color.blue());
    constexpr int sub_rows = 4;
    std::vector<float> coverage(static_cast<size_t>(width()) + 1);
    std::vector<std::pair<double, int>> crossings;

    for (int row = range.row0; row < range.row1; ++row) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        bool any = false;
        for (int k = 0; k < sub_rows; ++k) {
            double y = row + (k + 0.5) / sub_rows;
            crossings.clear();
            for (auto& e : edges) {
                if (y < e.y0 || y >= e.y1)
                    continue;
                crossings.push_back({e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.direction});
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                bool inside = rule == FillRule::EvenOdd ? ((i + 1) % 2 == 1) : winding != 0;
                if (!inside)
                    continue;
                double span_start = std::max<double>(crossings[i].first, range.x0);
                double span_end = std::min<double>(crossings[i + 1].first, range.x1);
                if (span_end <= span_start)
                    continue;
                any = true;
                int first = static_cast<int>(std::floor(span_start));
                int last = std::min(static_cast<int>(std::ceil(span_end)) - 1, width() - 1);
                for (int x = first; x <= last; ++x) {
                    double overlap = std::min<double>(span_end, x + 1) - std::max<double>(span_start, x);
                    if (overlap > 0)
                        coverage[x] += static_cast<float>(overlap / sub_rows);
                }
            }
        }
        if (!any)
            continue;
        uint8_t* line = m_pixels + static_cast<size_t>(row) * bytes_per_row();
        for (int x = range.x0; x < range.x1; ++x) {
            float cover = std::min(coverage[x], 1.0f);
            if (cover <= 0)
                continue;
            float a = alpha * cover;
            blend(line + 4 * static_cast<size_t>(x), {red * a, green * a, blue * a, a});
        }
    }
}

void BitmapContext::draw_image(const Image& image, const Rect& rect)
{
    Rect r = rect.standardized();
    if (r.is_empty())
        return;
    double sx = image.width() / r.width(), sy = image.height() / r.height();
    // Stored column = (u - min x) * sx; stored row = (max y - v) * sy.
    draw_image_mapped(image, r, {sx, 0, 0, -sy, -r.min_x() * sx, r.max_y() * sy});
}

void BitmapContext::draw_image_oriented(const Image& image, const Rect& rect)
{
    Rect r = rect.standardized();
    if (r.is_empty())
        return;
    bool swapped = orientation_swaps_sides(image.orientation());
    double shown_w = swapped ? image.height() : image.width();
    double shown_h = swapped ? image.width() : image.height();
    double sx = shown_w / r.width(), sy = shown_h / r.height();
    AffineTransform user_to_shown {sx, 0, 0, sy, -r.min_x() * sx, -r.min_y() * sy};
    draw_image_mapped(image, r, user_to_shown.concatenated(shown_to_stored(image.orientation(), image.width(), image.height())));
}

void BitmapContext::draw_image_mapped(const Image& image, const Rect& user_rect, const AffineTransform& user_to_image)
{
    if (!m_state.transform.is_invertible())
        return;
    PixelRange range = pixels_inside(m_state.transform.map(user_rect));
    if (range.is_empty())
        return;

    const AffineTransform m = m_state.transform.inverted().concatenated(user_to_image);
    const double h = height();
    const int iw = image.width(), ih = image.height();
    const PixelLayout source = image.pixel_layout();
    const uint8_t* source_pixels = image.pixels();
    const size_t source_stride = image.bytes_per_row();
    const float global_alpha = static_cast<float>(std::clamp(m_state.alpha, 0.0, 1.0));
    const bool nearest = is_whole_pixel_mapping(m, m.map(Point {range.x0 + 0.5, h - range.row0 - 0.5}));
    const bool opaque = source.alpha < 0 && global_alpha >= 1.0f;

    auto texel = [&](int x, int y) { return read_pixel(source_pixels + y * source_stride + 4 * static_cast<size_t>(x), source); };

    for (int row = range.row0; row < range.row1; ++row) {
        uint8_t* line = m_pixels + static_cast<size_t>(row) * bytes_per_row();
        double device_y = h - row - 0.5;
        for (int x = range.x0; x < range.x1; ++x) {
            double device_x = x + 0.5;
            double s = m.a * device_x + m.c * device_y + m.tx;
            double t = m.b * device_x + m.d * device_y + m.ty;
            if (s < 0 || t < 0 || s >= iw || t >= ih)
                continue;
            uint8_t* out = line + 4 * static_cast<size_t>(x);
            if (nearest) {
                int si = static_cast<int>(s), ti = static_cast<int>(t);
                if (opaque) {
                    const uint8_t* in = source_pixels + ti * source_stride + 4 * static_cast<size_t>(si);
                    out[m_pixel_layout.red] = in[source.red];
                    out[m_pixel_layout.green] = in[source.green];
                    out[m_pixel_layout.blue] = in[source.blue];
                    out[m_pixel_layout.padding] = 255;
                    continue;
                }
                Sample p = texel(si, ti);
                blend(out, {p.r * global_alpha, p.g * global_alpha, p.b * global_alpha, p.a * global_alpha});
                continue;
            }
            // Bilinear between the four nearest pixel centres, edges repeated.
            double fs = s - 0.5, ft = t - 0.5;
            int x0 = static_cast<int>(std::floor(fs)), y0 = static_cast<int>(std::floor(ft));
            float wx = static_cast<float>(fs - x0), wy = static_cast<float>(ft - y0);
            int xa = std::clamp(x0, 0, iw - 1), xb = std::clamp(x0 + 1, 0, iw - 1);
            int ya = std::clamp(y0, 0, ih - 1), yb = std::clamp(y0 + 1, 0, ih - 1);
            Sample p00 = texel(xa, ya), p10 = texel(xb, ya), p01 = texel(xa, yb), p11 = texel(xb, yb);
            auto mix = [&](float v00, float v10, float v01, float v11) {
                float upper = v00 + (v10 - v00) * wx;
                float lower = v01 + (v11 - v01) * wx;
                return (upper + (lower - upper) * wy) * global_alpha;
            };
            blend(out, {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g),
                           mix(p00.b, p10.b, p01.b, p11.b), mix(p00.a, p10.a, p01.a, p11.a)});
        }
    }
}

std::shared_ptr<Image> BitmapContext::make_image() const
{
    return Image::create_copy(m_layout, m_pixels);
}

}
