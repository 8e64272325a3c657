/*
 * Turns strings and styles into Pango layouts, then measures or paints them. Both measure() and
 * draw() build their layout in makeLayout(), so font, wrapping and ellipsis agree for the same
 * width. Measuring has no target to draw on and uses a small context kept for the life of the
 * process.
 */
#include "platform/ui/TextDrawing.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

// Fontconfig, X11 and SDL keep caches for the life of the process that leak checkers report; what
// our own code allocates is still checked.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its unmangled name, hence extern "C"; the attribute
    // keeps it although nothing here calls it. Each line is a pattern for leaks to ignore.
    return "leak:libfontconfig\nleak:libX11\nleak:libSDL2\nleak:libxcb\nleak:libdbus\n";
}

namespace ui {

// A bold font of size 17 gives "DejaVu Sans, Sans Bold 17px". The px suffix makes the size
// absolute, so it does not vary with the screen's resolution setting.
std::string Font::pangoDescription() const
{
    char size[32];
    snprintf(size, sizeof size, "%gpx", size_);
    return std::string("DejaVu Sans, Sans") + (bold_ ? " Bold " : " ") + size;
}

namespace text {

namespace {

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};

cairo_font_options_t* fixedOptions()
{
    // Built once and shared by all layouts, so it must not be changed or destroyed by a caller.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
    }();
    return options;
}

std::unique_ptr<PangoLayout, LayoutDeleter> makeLayout(cairo_t* cr, const std::string& s, const TextStyle& style,
    double maxWidth)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, fixedOptions());
    // A layout does not notice changes to its context by itself; without this call it could keep
    // results from the old font options.
    pango_layout_context_changed(layout);
    PangoFontDescription* desc = pango_font_description_from_string(style.font.pangoDescription().c_str());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, s.c_str(), -1);
    // Pango counts in units of 1/1024, so 100 becomes 102400. Zero or less means no limit: the
    // text neither wraps nor gets an ellipsis.
    if (maxWidth > 0)
        pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, style.numberOfLines == 1 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Keeps line breaks in the string from starting new lines.
    if (style.numberOfLines == 1)
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    PangoAlignment a = style.alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER
        : style.alignment == TextAlignment::Right               ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, a);
    return std::unique_ptr<PangoLayout, LayoutDeleter>(layout);
}

cairo_t* measuringContext()
{
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

}  // namespace

Size measure(const std::string& s, const TextStyle& style, double maxWidth)
{
    auto layout = makeLayout(measuringContext(), s, style, maxWidth);
    int w = 0, h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    // Rounded up, since a frame even a fraction too narrow would wrap or shorten the text: 41.3
    // becomes 42.
    return {std::ceil(double(w) / PANGO_SCALE), std::ceil(double(h) / PANGO_SCALE)};
}

void draw(cairo_t* cr, const std::string& s, const TextStyle& style, Rect rect)
{
    // The width test is needed because makeLayout() would take 0 as no limit and the text would
    // run out of the rectangle.
    if (s.empty() || rect.size.width <= 0)
        return;
    auto layout = makeLayout(cr, s, style, rect.size.width);
    int w = 0, h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    double height = double(h) / PANGO_SCALE;
    // Text 20 high in a rectangle 44 high starts 12 down. Taller text sticks out equally above and
    // below.
    double y = rect.origin.y + (rect.size.height - height) / 2;
    cairo_save(cr);
    // The shadow goes first so that the text covers it.
    if (style.shadowColor) {
        const Color& c = *style.shadowColor;
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
        cairo_move_to(cr, rect.origin.x + style.shadowOffset.width, y + style.shadowOffset.height);
        pango_cairo_show_layout(cr, layout.get());
    }
    const Color& c = style.color;
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
    cairo_move_to(cr, rect.origin.x, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

}  // namespace text
}  // namespace ui
