/*
 * Lays out rows of images with titles and labels on a dark Cairo surface and returns it as an
 * image. A first pass over the rows finds the largest column count and tile height, which fix one
 * grid for the whole sheet. The second pass draws each title, its tiles and their labels into that
 * grid. Text heights are measured with the same styles that later draw the text, so the two must
 * stay in step.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <cairo.h>

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/TextDrawing.h"

namespace {

constexpr int kMargin = 8;
constexpr double kLabelPadding = 10;
const gfx::Color kBackground = gfx::Color::grey(38 / 255.0);

ui::TextStyle titleStyle()
{
    ui::TextStyle style;
    style.font = ui::Font::boldSystemFontOfSize(14);
    style.color = gfx::Color::grey(170 / 255.0);
    return style;
}

ui::TextStyle labelStyle()
{
    ui::TextStyle style;
    style.font = ui::Font::systemFontOfSize(13);
    style.color = gfx::Color::grey(235 / 255.0);
    return style;
}

// "Ag" has both an ascender and a descender, so the height fits ordinary text; the huge width
// keeps it on one line.
double lineHeight(const ui::TextStyle& style) { return ui::text::measure("Ag", style, 1e6).height + kLabelPadding; }

}  // namespace

std::shared_ptr<gfx::Image> drawContactSheet(const std::vector<SheetRow>& rows, int cell)
{
    if (rows.empty())
        return nullptr;
    size_t columns = 0;
    int tileHeight = 0;
    for (const SheetRow& row : rows) {
        columns = std::max(columns, row.tiles.size());
        // Tiles are dereferenced here without a check, so none may be null.
        for (const auto& tile : row.tiles)
            tileHeight = std::max(tileHeight, tile->height());
    }
    const ui::TextStyle title = titleStyle();
    const ui::TextStyle label = labelStyle();
    const int titleHeight = static_cast<int>(lineHeight(title) + 0.5);
    const int labelHeight = static_cast<int>(lineHeight(label) + 0.5);
    // Every row gets the height of the tallest tile on the sheet; shorter tiles leave a gap above
    // their label.
    const int rowHeight = titleHeight + tileHeight + labelHeight;
    // One margin comes first and one follows each column: 7 columns of 300 give 8 + 7 * 308 = 2164
    // pixels.
    const int width = kMargin + static_cast<int>(columns) * (cell + kMargin);
    const int height = kMargin + static_cast<int>(rows.size()) * (rowHeight + kMargin);

    auto surface = ui::adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports failure, such as a sheet that is too large, through the status of the surface
    // and not by a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, kBackground.red(), kBackground.green(), kBackground.blue());
    cairo_paint(cr);
    for (size_t r = 0; r < rows.size(); ++r) {
        const double y = kMargin + static_cast<double>(r) * (rowHeight + kMargin);
        ui::text::draw(cr, rows[r].title, title, gfx::Rect(kMargin, y, width - 2 * kMargin, titleHeight));
        for (size_t c = 0; c < rows[r].tiles.size(); ++c) {
            const double x = kMargin + static_cast<double>(c) * (cell + kMargin);
            const auto& tile = rows[r].tiles[c];
            // Drawn at the tile's own size, so it is not scaled; a tile wider than the cell would
            // run into the next column.
            ui::imagedrawing::drawImage(cr, tile, gfx::Rect(x, y + titleHeight, tile->width(), tile->height()));
            // A row may have fewer labels than tiles; the remaining tiles go without.
            if (c < rows[r].labels.size())
                ui::text::draw(cr, rows[r].labels[c], label,
                    gfx::Rect(x, y + titleHeight + tileHeight, cell, labelHeight));
        }
    }
    cairo_destroy(cr);
    // Completes pending drawing before the pixels are read from the surface.
    cairo_surface_flush(surface.get());
    return ui::imagedrawing::imageFromSurface(surface.get());
}
