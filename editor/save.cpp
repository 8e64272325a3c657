// Saving: the size step that offers the output sizes, the background save at the chosen size, and
// the end of a save with its overlay and, when it failed, an alert that says why.
#include <atomic>

#include "editor/AdjustmentsViewController.h"
#include "editor/crop_mapping.h"
#include "editor/full_resolution_fetch.h"
#include "editor/save_metadata.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"

namespace {

std::string text(const std::string& key) { return foundation::Bundle::main().localizedString(key, ""); }

// The reason is looked up in the string table like the title, so callers pass a key, not finished
// text.
void showCannotSaveAlert(const std::string& reason)
{
    auto alert = ui::AlertView::create(text("The photo could not be saved"), text(reason),
        std::weak_ptr<ui::AlertViewDelegate>(), text("OK"));
    alert->show();
}

// The sentence the user reads for a library failure; the log keeps the library's own words.
std::string reasonFor(const photos::Error& error)
{
    // The sentences double as string-table keys through showCannotSaveAlert, so rewording one here
    // means changing the table as well.
    switch (error.code) {
    case photos::ErrorCode::DiskFull: return "There is not enough room on the disk.";
    case photos::ErrorCode::AccessDenied: return "The photo library cannot be read or written.";
    case photos::ErrorCode::InvalidName: return "The album cannot be made.";
    case photos::ErrorCode::AssetNotFound: return "The saved photo was not found in the library.";
    default: return "The photo could not be written.";
    }
}

// One save from the tap on a size to its end; the album writer may report more than once.
struct SaveRun {
    std::shared_ptr<ui::ProgressOverlay> overlay;
    // Set by the first report; later ones find it true and do nothing.
    std::atomic<bool> ended{false};
};

}  // namespace

void AdjustmentsViewController::SaveShareImage(ui::Sender& sender) { continueSaveShare(sender); }

void AdjustmentsViewController::continueSaveShare(ui::Sender& sender) { SaveImage(sender); }

// Saves nothing yet: it fetches the photo to learn its full size, then offers the output sizes in
// a popover on a tablet or on a pushed screen elsewhere. The writing is done by
// continueSavingWithHeight.
void AdjustmentsViewController::SaveImage(ui::Sender& sender)
{
    // A second tap closes the open list without saving.
    if (isTablet() && outputSizePopoverController) {
        outputSizePopoverController->dismissPopoverAnimated(true);
        outputSizePopoverController.reset();
        outputSizeController.reset();
        return;
    }
    if (!imageDocument)
        return;
    auto library = makePhotoLibrary ? makePhotoLibrary() : std::make_shared<CustomPhotoAlbum>();
    assetslibrary = library;
    // The library answers on its own threads, so the main thread may wait for it here.
    FullResolutionPhoto photo = fetchFullResolution(*imageDocument, *library, false);
    if (!photo.image) {
        foundation::SystemLog::printf("Saving image to album failed: %s", photo.failure.c_str());
        showCannotSaveAlert(photo.failure);
        return;
    }
    const std::vector<int64_t> codes = getRotationHistory();
    // Worked out afresh from the unturned rectangle, so repeated taps do not add turn upon turn.
    finalCropRectangleRotated = turnCropRectangle(finalCropRectangle, netQuarterTurns(codes));
    const RenderSnapshot snapshot = takeRenderSnapshot();
    // Measured on the fetched photo, not the preview, with the turns and the crop taken into
    // account.
    const gfx::Size fullSize = finalFullSize(photo.image->width(), photo.image->height(), codes, snapshot.crop);

    auto sizes = std::dynamic_pointer_cast<OutputSizeTableViewController>(outputSizeController);
    if (!sizes) {
        sizes = OutputSizeTableViewController::create();
        sizes->delegate = std::static_pointer_cast<AdjustmentsViewController>(shared_from_this());
        outputSizeController = sizes;
    }
    // Set on each pass, because the controller may be a reused one and the crop or turns may have
    // changed since.
    sizes->inputResolution = fullSize;

    auto self = std::static_pointer_cast<AdjustmentsViewController>(shared_from_this());
    if (isTablet()) {
        // A sender that is no view gives way to the save button. The local button pointer keeps
        // that view alive while the raw anchor is in use.
        ui::View* anchor = sender.as<ui::View>();
        auto button = saveButton.lock();
        if (!anchor)
            anchor = button.get();
        if (!anchor)
            return;
        // Keeping the popover in this member is what lets the next tap close the list.
        outputSizePopoverController = ui::PopoverController::create(sizes);
        outputSizePopoverController->setDelegate(self);
        outputSizePopoverController->presentPopoverFromRect(anchor->bounds(), *anchor, ui::PopoverArrowDirectionAny,
            true);
        return;
    }
    auto screen = std::dynamic_pointer_cast<sharing::ShareAndSaveViewController>(shareAndSaveController);
    if (!screen) {
        screen = sharing::ShareAndSaveViewController::create();
        screen->delegate = self;
        shareAndSaveController = screen;
    }
    screen->inputResolution = fullSize;
    if (auto* nav = navigationController())
        nav->pushViewController(screen, true);
}

// The two functions take width and height in opposite order, and as both are int32_t the compiler
// would not notice a swap.
void AdjustmentsViewController::saveImageWithOutputWidth(int32_t width, int32_t height)
{
    continueSavingWithHeight(height, width);
}

// Sets up the overlay and the snapshot, then fetches, renders and writes on the background queue.
// Each way out of the job has to call finish, or the overlay would stay up.
void AdjustmentsViewController::continueSavingWithHeight(int32_t height, int32_t width)
{
    if (!imageDocument)
        return;
    auto library = makePhotoLibrary ? makePhotoLibrary() : std::make_shared<CustomPhotoAlbum>();
    assetslibrary = library;
    auto run = std::make_shared<SaveRun>();
    run->overlay = ui::ProgressOverlay::showAddedTo(*view(), true);
    run->overlay->setLabelText(text("Saving photo to disk..."));

    // Weak, so a save under way does not keep a closed editor alive; the overlay is still hidden
    // and a failure still told, as finish holds run itself.
    std::weak_ptr<AdjustmentsViewController> weakSelf =
        std::static_pointer_cast<AdjustmentsViewController>(shared_from_this());
    // Ends the save on the main thread: the overlay goes, the list closes, a failure is told.
    auto finish = [weakSelf, run](std::optional<std::string> failure) {
        // Reports can come from the background queue, while views are touched on the main thread.
        // The flag is claimed first, so a second report cannot bring up another alert or close a
        // list opened since.
        foundation::RunLoop::main().post([weakSelf, run, failure] {
            if (run->ended.exchange(true))
                return;
            run->overlay->hide(true);
            auto self = weakSelf.lock();
            if (self && self->outputSizePopoverController) {
                self->outputSizePopoverController->dismissPopoverAnimated(true);
                self->outputSizePopoverController.reset();
                self->outputSizeController.reset();
            }
            if (failure)
                showCannotSaveAlert(*failure);
        });
    };

    // Taken before the post, like the geotagging setting below, so the job does not read the
    // controller while the user goes on editing.
    RenderSnapshot snapshot = takeRenderSnapshot();
    std::shared_ptr<const ImageDocument> document = imageDocument;
    const bool useGeotagging = foundation::UserDefaults::standard().boolean("UseGeotagging");
    foundation::BackgroundQueue::global().post(
        [library, snapshot, document, useGeotagging, width, height, finish]() mutable {
            FullResolutionPhoto photo = fetchFullResolution(*document, *library, true);
            if (!photo.image) {
                foundation::SystemLog::printf("Saving image to album failed: %s", photo.failure.c_str());
                finish(photo.failure);
                return;
            }
            // Has to follow the fetch, whose image it needs, and precede the render, which reads
            // the snapshot.
            switchLayoutFlags(snapshot, *photo.image);
            std::shared_ptr<gfx::Image> rendered =
                renderFullResolution(snapshot, *photo.image, width, height, RenderBox::Exact);
            if (!rendered) {
                foundation::SystemLog::write("Saving image to album failed: nothing to render");
                finish(std::string("The photo could not be written."));
                return;
            }
            // Only a photo from the library carries its metadata along.
            std::optional<foundation::Json> metadata;
            // The size comes from the rendered picture rather than from the requested numbers, so
            // the record agrees with the pixels written.
            if (document->imageURL)
                metadata = metadataForSave(photo.metadata, photo.location, useGeotagging, rendered->width(),
                    rendered->height());
            library->SaveImage(rendered, kAlbumName, std::move(metadata), [finish](std::optional<photos::Error> error) {
                if (error) {
                    foundation::SystemLog::printf("Saving image to album failed: %s", error->description.c_str());
                    finish(reasonFor(*error));
                } else {
                    foundation::SystemLog::write("Image saved correctly!");
                    finish(std::nullopt);
                }
            });
        });
}
