/*
 * Shows a table without rows whose section headers act as buttons. Tapping "Save Photo" pushes the
 * size list with this screen as its delegate; the chosen size returns through selectedWidth, which
 * pops this screen and passes the size to its own delegate. The opener must set inputResolution
 * before the tap, because it is copied into the list at that moment.
 */
#include "sharing/ShareAndSaveViewController.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Resources.h"
#include "sharing/ShareAndSaveStyle.h"

namespace sharing {

namespace {

std::string text(const std::string& key) { return foundation::Bundle::main().localizedString(key, ""); }

// Only the "Save Photo" section shows until the network buttons and the hand-off to other
// applications are there.
bool sectionShown(long section) { return section == ShareAndSaveViewController::SavePhotoSection; }

}  // namespace

void ShareAndSaveViewController::declareInterface(ui::InterfaceBindings& b) { b.outlet("tableView", tableView); }

void ShareAndSaveViewController::viewDidLoad()
{
    setTitle("Share / Save");
    if (!ui::Device::currentDevice().isTablet()) {
        if (auto* nav = navigationController()) {
            nav->navigationBar()->setBarTintColor(ui::Color::black());
            nav->navigationBar()->setTitleColor(ui::Color::white());
            nav->setNavigationBarHidden(false, false);
        }
    }
    if (auto t = tableView.lock()) {
        applyShareAndSaveTableStyle(*t);
        // There are no rows, so separators would only rule lines across the empty table.
        t->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        t->setRowHeight(282);
    }
}

void ShareAndSaveViewController::viewWillAppear(bool)
{
    // Done on every appearance, since viewDidLoad runs once and another screen may have hidden the
    // bar in between.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

std::optional<std::string> ShareAndSaveViewController::titleForHeaderInSection(ui::TableView&, long section)
{
    switch (section) {
    case SharePhotoSection: return text("Share Photo");
    case SavePhotoSection: return text("Save Photo");
    case OpenInOtherAppSection: return text("Open in Other App");
    default: return std::nullopt;
    }
}

std::optional<double> ShareAndSaveViewController::heightForHeaderInSection(ui::TableView&, long section)
{
    // Sections that are not shown shrink to nothing but keep their place, so the table's section
    // numbers still match the Section values.
    return sectionShown(section) ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> ShareAndSaveViewController::viewForHeaderInSection(ui::TableView& table, long section)
{
    if (!sectionShown(section))
        return ui::View::create();
    // Laid out for a 320-point-wide table; a wider one (a phone on its side) moves the disclosure
    // and stretches the line with it.
    const double width = std::max(320.0, table.bounds().width());
    auto header = ui::Button::buttonWithType(ui::ButtonType::Custom);
    header->setFrame(ui::Rect(0, 0, width, 55));
    // The tag carries the section number to sectionTapped, which gets only the sender.
    header->setTag(section);
    header->setAccessibilityLabel(titleForHeaderInSection(table, section).value_or(""));
    auto self = std::static_pointer_cast<ShareAndSaveViewController>(shared_from_this());
    // Fires as the finger lands, not when it lifts.
    header->addTarget(self, &ShareAndSaveViewController::sectionTapped, ui::ControlEventTouchDown);

    auto label = ui::Label::create(ui::Rect(31, 18, 320, 20));
    label->setFont(ui::Font::boldSystemFontOfSize(18));
    label->setTextColor(ui::Color::white());
    label->setText(titleForHeaderInSection(table, section).value_or(""));
    header->addSubview(label);

    auto disclosure = ui::ImageView::create(ui::imageNamed("disclosure-button"));
    // In a width of 320 the image runs from 279 to 289, leaving 31 points on the right, as much as
    // the label leaves on the left. In a width of 568 it starts at 527.
    disclosure->setFrame(ui::Rect(width - 41, 20, 10, 16));
    disclosure->setContentMode(ui::ContentMode::Left);
    header->addSubview(disclosure);

    auto line = ui::View::create();
    // Leaves 15 points free at both ends: from 15 to 305 in a width of 320.
    line->setFrame(ui::Rect(15, 50, width - 30, 1));
    line->setBackgroundColor(ui::Color::grey(40 / 255.0));
    header->addSubview(line);
    return header;
}

void ShareAndSaveViewController::sectionTapped(ui::Sender& sender)
{
    // A sender that is not a view gives null and is ignored, as are the headers of the other
    // sections.
    auto* header = sender.as<ui::View>();
    if (!header || header->tag() != SavePhotoSection)
        return;
    auto list = ShareAndSaveDetailViewController::create();
    list->delegate = std::static_pointer_cast<ShareAndSaveViewController>(shared_from_this());
    // Must come before the push: the list works out its sizes from this when its view loads.
    list->inputResolution = inputResolution;
    // Serves the list twice, as the controller's title and as the text of its table header.
    list->setTitle(text("Save Photo"));
    list->settingIndex = 0;
    if (auto* nav = navigationController())
        nav->pushViewController(list, true);
}

void ShareAndSaveViewController::selectedWidth(int64_t width, int64_t height)
{
    // The navigation stack may hold the last reference to this screen, so it is kept alive until
    // the delegate has been called.
    auto self = std::static_pointer_cast<ShareAndSaveViewController>(shared_from_this());
    // The size list has already popped itself, so this pop removes the present screen, before the
    // delegate starts saving.
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
    // The numbers began as the int32_t fields of OutputPixels and were only widened on the way, so
    // narrowing them loses nothing.
    if (auto d = delegate.lock())
        d->saveImageWithOutputWidth(int32_t(width), int32_t(height));
}

}  // namespace sharing
