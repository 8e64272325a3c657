/*
 * Gives the settings tables their colours, spacing, cells and headers, and draws their small marks
 * as vectors. The marks go through drawn(), which turns a drawing into an image once per name and
 * scale and keeps it for the life of the program, behind a mutex. Insets are zeroed more than
 * once: at setup, again after a layout of the screen, and for a cell about to show.
 */
#include "app/SettingsTableStyle.h"

#include <cairo.h>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "platform/ui/Font.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

namespace app {

using ui::Color;
using ui::Rect;

namespace {

Color byte(double r, double g, double b) { return Color::rgb(r / 255.0, g / 255.0, b / 255.0); }

const Color rowColour = byte(70, 70, 70);

// A vector drawing of the given size in points made into an image at the scale; one per name and
// scale.
std::shared_ptr<const ui::Image> drawn(const std::string& name, ui::Size size, double scale,
    const std::function<void(cairo_t*)>& draw)
{
    // Size and drawing are not part of the key, so a name must stand for one drawing only. The
    // mutex is held while draw runs, so a drawing must not call drawn() itself.
    static std::mutex lock;
    static std::map<std::pair<std::string, double>, std::shared_ptr<const ui::Image>> images;
    // Written this way round so that NaN also becomes 1; as a map key it would break the ordering.
    if (!(scale > 0))
        scale = 1;
    std::lock_guard hold(lock);
    auto& image = images[{name, scale}];
    if (!image) {
        // Rounded up so that a fractional size loses no edge: 10 points at a scale of 1.25 make
        // 12.5, hence 13 pixels.
        auto surface = ui::adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
            static_cast<int>(std::ceil(size.width * scale)), static_cast<int>(std::ceil(size.height * scale))));
        cairo_t* cr = cairo_create(surface.get());
        // From here on draw works in points, whatever the scale.
        cairo_scale(cr, scale, scale);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        draw(cr);
        cairo_destroy(cr);
        // Cairo may hold drawing back until the flush, so the pixels are read after it.
        cairo_surface_flush(surface.get());
        image = ui::imagedrawing::imageFromSurface(surface.get(), scale);
    }
    return image;
}

std::shared_ptr<ui::View> accessory(std::shared_ptr<const ui::Image> image, ui::Size size)
{
    auto view = ui::ImageView::create(std::move(image));
    view->setFrame(Rect(0, 0, size.width, size.height));
    view->setContentMode(ui::ContentMode::Left);
    return view;
}

}  // namespace

void applySettingsTableStyle(ui::TableView& table)
{
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(rowColour);
    table.setSeparatorColor(Color::grey(55 / 255.0));
    table.setScrollEnabled(false);
    resetSettingsTableInsets(table);
}

void resetSettingsTableInsets(ui::TableView& table)
{
    table.setSeparatorInset({});
    table.setLayoutMargins({});
}

std::shared_ptr<ui::TableViewCell> makeSettingsCell(ui::TableViewCellStyle style)
{
    auto cell = ui::TableViewCell::create(style, "TableCell");
    cell->setBackgroundColor(rowColour);
    auto& text = cell->textLabel();
    text->setTextColor(Color::grey(244 / 255.0));
    text->setFont(ui::Font::systemFontOfSize(18));
    // One level of 26 points moves the text in from the left.
    cell->setIndentationLevel(1);
    cell->setIndentationWidth(26);
    // The shadow follows the glyphs: the toolkit's layer shadows take the layer's rectangle, which
    // would lay a dark band behind every row's text.
    text->setShadowColor(byte(62, 62, 62));
    text->setShadowOffset({0, 0});
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

void prepareSettingsCell(ui::TableViewCell& cell)
{
    cell.setSeparatorInset({});
    // Otherwise the table's margins could still reach the cell although its own are zero.
    cell.setPreservesSuperviewLayoutMargins(false);
    cell.setLayoutMargins({});
}

std::shared_ptr<ui::View> makeSettingsSectionHeader(const std::string& title)
{
    auto header = ui::View::create();
    // The label ends at 18 + 20 = 38, inside the 45 points that SettingsTableSource gives a
    // header.
    auto label = ui::Label::create(Rect(14, 18, 320, 20));
    label->setFont(ui::Font::boldSystemFontOfSize(18));
    label->setTextColor(Color::white());
    label->setText(title);
    header->addSubview(label);
    return header;
}

std::shared_ptr<ui::View> SettingsTableSource::viewForHeaderInSection(ui::TableView& table, long section)
{
    // A section without a title still gets a header, with an empty label.
    return makeSettingsSectionHeader(titleForHeaderInSection(table, section).value_or(""));
}

std::shared_ptr<ui::View> makeCheckmarkAccessory(double scale)
{
    // A tick fitted into a 24 x 10 band; its short arm starts low on the left.
    auto image = drawn("checkmark", {24, 10}, scale, [](cairo_t* cr) {
        cairo_move_to(cr, 1.5, 5);
        cairo_line_to(cr, 5, 8.5);
        cairo_line_to(cr, 12.5, 1.5);
        ui::renderer::setSource(cr, Color::grey(244 / 255.0));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    });
    return accessory(std::move(image), {24, 10});
}

std::shared_ptr<ui::View> makeDisclosureAccessory(double scale)
{
    auto image = drawn("disclosure", {10, 16}, scale, [](cairo_t* cr) {
        // Against the left of its box, which keeps the chevron off the row's right edge.
        cairo_move_to(cr, 1, 3);
        cairo_line_to(cr, 6, 8);
        cairo_line_to(cr, 1, 13);
        ui::renderer::setSource(cr, Color::grey(0.7));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    });
    return accessory(std::move(image), {10, 16});
}

std::shared_ptr<const ui::Image> settingsBackArrowImage(double scale)
{
    // Half the line's width, 1.25, adds to each side: the arrow spans 0.75 to 11.25 across and
    // 0.75 to 19.25 down, within its 12 x 20 box.
    return drawn("back-arrow", {12, 20}, scale, [](cairo_t* cr) {
        cairo_move_to(cr, 10, 2);
        cairo_line_to(cr, 2, 10);
        cairo_line_to(cr, 10, 18);
        ui::renderer::setSource(cr, Color::white());
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    });
}

}  // namespace app
