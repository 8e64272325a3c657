/*
 * Lists the photo library's groups in a table, one row each with poster, name and count.
 * viewDidLoad starts the enumeration; its block prepares an Album, poster included, on the
 * reporting thread and posts it to the main run loop. Only those posted tasks change albums_ and
 * loaded_, so the table methods can read them on the main thread without a lock. A null group
 * marks the end of the list. Choosing a row pushes the grid for its group.
 */
#include "platform/ui/ImagePickerAlbumsViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImagePickerGridViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

ImagePickerAlbumsViewController::ImagePickerAlbumsViewController(std::weak_ptr<ImagePickerController> picker)
    : picker_(std::move(picker))
{
    setTitle("Photos");
}

void ImagePickerAlbumsViewController::viewDidLoad()
{
    auto table = tableView();
    table->setRowHeight(rowHeight);
    table->setAccessibilityLabel("Albums");
    // Separators begin past the cell's margin, the 60 point poster and 12 points more, so they do
    // not run under the poster.
    table->setSeparatorInset({0, TableViewCell::defaultMargin + posterSide + 12, 0, 0});

    // Reports come on a library thread; the screen takes them on the main thread, one by one.
    std::weak_ptr<ImagePickerAlbumsViewController> weakSelf = sharedFromThis();
    // Held as a member so that the library outlives this method while groups are still being
    // reported. The blocks hold the screen weakly, so a running enumeration does not keep a closed
    // screen alive.
    library_ = std::make_shared<photos::AssetsLibrary>();
    library_->enumerateGroupsWithTypes(
        photos::AssetsGroupAll,
        [weakSelf](std::shared_ptr<photos::AssetsGroup> group, bool&) {
            Album album{group, nullptr};
            if (group && group->numberOfAssets() > 0) {
                std::shared_ptr<photos::Asset> newest;
                // Each asset replaces the one before, so the last one reported supplies the
                // poster. The local is captured by reference and read straight afterwards, so this
                // walk has to finish before the call returns.
                group->enumerateAssetsUsingBlock([&](std::shared_ptr<photos::Asset> asset, long, bool&) {
                    if (asset)
                        newest = asset;
                });
                // The scale is the width over the poster's side: a thumbnail 120 pixels wide gets
                // 120 / 60 = 2, so that it measures 60 points across.
                if (auto thumbnail = newest->thumbnail())
                    album.poster =
                        thumbnail->withOrientation(gfx::ImageOrientation::Up, thumbnail->width() / posterSide);
            }
            foundation::RunLoop::main().post([weakSelf, album] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                // The null group comes after the albums, so an empty list at this point means that
                // no group held a photo.
                if (!album.group) {
                    self->loaded_ = true;
                    if (self->albums_.empty())
                        self->showEmptyLibrary();
                } else if (album.group->numberOfAssets() > 0) {
                    self->albums_.push_back(album);
                }
                self->tableView()->reloadData();
            });
        },
        [weakSelf](const photos::Error&) {
            // A failed enumeration also counts as loaded and shows the same message as an empty
            // library. Rows added before the failure stay.
            foundation::RunLoop::main().post([weakSelf] {
                if (auto self = weakSelf.lock()) {
                    self->loaded_ = true;
                    self->showEmptyLibrary();
                }
            });
        });
}

void ImagePickerAlbumsViewController::showEmptyLibrary()
{
    auto table = tableView();
    auto label = Label::create(Rect(0, 0, table->bounds().width(), 160));
    label->setText("No Photos");
    label->setFont(Font::boldSystemFontOfSize(20));
    label->setTextColor(Color::grey(0.6));
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(AutoresizingFlexibleWidth);
    // Without this the table's lines would show across the message, which lies behind the rows as
    // the background view.
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    table->setBackgroundView(label);
}

long ImagePickerAlbumsViewController::numberOfRowsInSection(TableView&, long) { return long(albums_.size()); }

std::shared_ptr<TableViewCell> ImagePickerAlbumsViewController::cellForRowAtIndexPath(TableView& table,
    IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Album");
    if (!cell) {
        cell = TableViewCell::create(TableViewCellStyle::Subtitle, "Album");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        cell->textLabel()->setFont(Font::systemFontOfSize(17));
        cell->detailTextLabel()->setFont(Font::systemFontOfSize(14));
        cell->detailTextLabel()->setTextColor(Color::grey(0.45));
        cell->imageView()->setContentMode(ContentMode::ScaleAspectFill);
        cell->imageView()->setClipsToBounds(true);
    }
    // A reused cell still carries another row's content, so whatever varies by album is set each
    // time, even when the poster is null. The fixed styling above is needed only once per cell.
    const Album& album = albums_[size_t(indexPath.row)];
    cell->textLabel()->setText(album.group->name());
    cell->detailTextLabel()->setText(std::to_string(album.group->numberOfAssets()));
    cell->imageView()->setImage(album.poster);
    cell->setAccessibilityLabel(album.group->name());
    return cell;
}

void ImagePickerAlbumsViewController::didSelectRowAtIndexPath(TableView& table, IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    auto grid = ImagePickerGridViewController::create(picker_, albums_[size_t(indexPath.row)].group);
    // Outside a navigation controller a tap just deselects the row.
    if (auto* navigation = navigationController())
        navigation->pushViewController(grid, true);
}

}  // namespace ui
