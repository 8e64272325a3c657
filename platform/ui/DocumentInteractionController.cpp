/*
 * Shows a popover of the applications that can open a file and passes the file to the chosen one.
 * presentOpenInMenuFromRect looks up the applications, builds the table menu and a dismissal
 * delegate, and gives both callbacks only a weak reference to the controller. A choice and a tap
 * outside both end in menuDidGo, which lets go of the popover and informs the delegate. popover_
 * being set is what marks a menu as open.
 */
#include "platform/ui/DocumentInteractionController.h"

#include "platform/photos/Applications.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

namespace ui {

namespace {

constexpr double menuWidth = 300;
constexpr double rowHeight = 52;
constexpr double iconSide = 32;
constexpr double headerHeight = 34;
constexpr int maxVisibleRows = 7;

// For an application without an icon: a plain application window on a grey tile.
std::shared_ptr<const Image> placeholderIcon()
{
    // Drawn on first use and then shared by all rows that need it.
    static const std::shared_ptr<const Image> icon = [] {
        constexpr double scale = 2;
        // The surface is 64 by 64 pixels; the scale of 2 lets the drawing below work in 32 by 32
        // points.
        auto surface =
            adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(iconSide * scale), int(iconSide * scale)));
        cairo_t* cr = cairo_create(surface.get());
        cairo_scale(cr, scale, scale);
        renderer::roundedRectPath(cr, Rect(0, 0, iconSide, iconSide), 7);
        renderer::setSource(cr, Color::grey(0.62));
        cairo_fill(cr);
        Rect window(6, 8, iconSide - 12, iconSide - 16);
        renderer::roundedRectPath(cr, window, 2.5);
        renderer::setSource(cr, Color::white());
        cairo_fill(cr);
        cairo_rectangle(cr, window.x() + 2, window.y() + 5, window.width() - 4, window.height() - 7);
        renderer::setSource(cr, Color::grey(0.85));
        cairo_fill(cr);
        cairo_destroy(cr);
        return imagedrawing::imageFromSurface(surface.get(), scale);
    }();
    return icon;
}

// The application's icon drawn at iconSide points, whatever its pixel size.
std::shared_ptr<const Image> menuIcon(const std::shared_ptr<gfx::Image>& icon)
{
    // The width test also keeps a scale of zero out of the division below.
    if (!icon || icon->width() <= 0)
        return placeholderIcon();
    // The scale is pixels per point: an icon 128 pixels wide gets 128 / 32 = 4 and so shows 32
    // points wide.
    return icon->withOrientation(gfx::ImageOrientation::Up, icon->width() / iconSide);
}

// The open-in menu: one row per application, its icon and its name.
class OpenInMenuViewController : public TableViewController {
    UI_CREATABLE(OpenInMenuViewController)
public:
    void viewDidLoad() override
    {
        auto table = tableView();
        table->setRowHeight(rowHeight);
        table->setSectionHeaderHeight(headerHeight);
        // Up to seven rows fit without scrolling, so the table bounces only beyond that.
        table->setBounces(applications_.size() > size_t(maxVisibleRows));
        table->setAccessibilityLabel("Open in");
    }

    long numberOfRowsInSection(TableView&, long) override { return long(applications_.size()); }

    std::optional<std::string> titleForHeaderInSection(TableView&, long) override { return "Open in"; }

    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Application");
        if (!cell)
            cell = TableViewCell::create(TableViewCellStyle::Default, "Application");
        // Name, font and icon are set on each call, because a reused cell still carries those of
        // another application.
        const auto& application = applications_[size_t(indexPath.row)];
        cell->textLabel()->setText(application.name);
        cell->textLabel()->setFont(Font::systemFontOfSize(17));
        cell->imageView()->setImage(menuIcon(application.icon));
        cell->setAccessibilityLabel(application.name);
        return cell;
    }

    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override
    {
        // Comes before chosen_, whose callback dismisses the menu this table belongs to.
        table.deselectRowAtIndexPath(indexPath, false);
        chosen_(applications_[size_t(indexPath.row)]);
    }

protected:
    OpenInMenuViewController(std::vector<photos::Applications::Info> applications,
        std::function<void(const photos::Applications::Info&)> chosen)
        : applications_(std::move(applications)), chosen_(std::move(chosen))
    {
        // Three applications give 34 + 3 * 52 = 190 points; from seven upwards the height stays at
        // 398 and the rest is scrolled to.
        double rows = double(std::min<size_t>(applications_.size(), maxVisibleRows));
        setPreferredContentSize({menuWidth, headerHeight + rows * rowHeight});
    }

private:
    std::vector<photos::Applications::Info> applications_;
    std::function<void(const photos::Applications::Info&)> chosen_;
};

// Reports a tap outside to the interaction controller, which the popover's delegate must outlive.
class MenuDismissal : public PopoverControllerDelegate {
public:
    explicit MenuDismissal(std::function<void()> dismissed) : dismissed_(std::move(dismissed)) {}
    void popoverControllerDidDismissPopover(PopoverController&) override { dismissed_(); }

private:
    std::function<void()> dismissed_;
};

}  // namespace

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    foundation::Url url)
{
    // Shared ownership matters: presenting relies on weak_from_this, and without an owning
    // shared_ptr the menu's callbacks would find no controller and do nothing.
    return std::make_shared<DocumentInteractionController>(std::move(url));
}

DocumentInteractionController::DocumentInteractionController(foundation::Url url) : url_(std::move(url)) {}

DocumentInteractionController::~DocumentInteractionController()
{
    // Takes an open menu down with its controller. The weak references have expired by now, so
    // menuDidGo does not run and the delegate hears nothing.
    if (popover_)
        popover_->dismissPopoverAnimated(false);
}

bool DocumentInteractionController::presentOpenInMenuFromRect(Rect rect, View& inView, bool animated)
{
    // Both early returns leave a menu that is already open in place and the delegate untold.
    if (!url_.isFile())
        return false;
    auto applications = photos::Applications::forFile(url_.path());
    if (applications.empty())
        return false;
    if (popover_)
        popover_->dismissPopoverAnimated(false);

    // The controller owns dismissal_, so a strong capture in its callback would form a cycle and
    // keep both alive.
    std::weak_ptr<DocumentInteractionController> weakSelf = weak_from_this();
    auto menu = OpenInMenuViewController::create(std::move(applications),
        [weakSelf](const photos::Applications::Info& application) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The application refers into the menu's own list, so it is used before
            // dismissMenuAnimated lets go of the menu.
            photos::Applications::openFile(application.id, self->url_.path());
            self->dismissMenuAnimated(true);
        });
    popover_ = PopoverController::create(menu);
    dismissal_ = std::make_shared<MenuDismissal>([weakSelf] {
        if (auto self = weakSelf.lock())
            self->menuDidGo();
    });
    popover_->setDelegate(dismissal_);
    // The delegate is told before the popover appears, and an expired one is skipped.
    if (auto delegate = delegate_.lock())
        delegate->documentInteractionControllerWillPresentOpenInMenu(*this);
    popover_->presentPopoverFromRect(rect, inView, PopoverArrowDirectionAny, animated);
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool animated)
{
    if (!popover_)
        return;
    popover_->dismissPopoverAnimated(animated);
    // If dismissing has already led to menuDidGo through the popover's delegate, popover_ is empty
    // and this second call returns at once, so the end is reported once.
    menuDidGo();
}

void DocumentInteractionController::menuDidGo()
{
    if (!popover_)
        return;
    // Both members are emptied before the delegate is called, so a delegate that presents a new
    // menu from its callback does not have that menu cleared here.
    popover_.reset();
    dismissal_.reset();
    if (auto delegate = delegate_.lock())
        delegate->documentInteractionControllerDidDismissOpenInMenu(*this);
}

}  // namespace ui
