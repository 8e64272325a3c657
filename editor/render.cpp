// The full-resolution render of the edits for a save or a share: the snapshot the background work
// reads, and the share render fitted into 1616 x 1080.
#include "editor/AdjustmentsViewController.h"
#include "editor/full_resolution_fetch.h"
#include "engine/api/looks.h"
#include "platform/foundation/BackgroundQueue.h"

namespace {

constexpr int32_t kShareWidth = 1616;
constexpr int32_t kShareHeight = 1080;

}  // namespace

// Copies the edit settings by value, so edits made after this call do not reach a render already
// under way.
RenderSnapshot AdjustmentsViewController::takeRenderSnapshot() const
{
    RenderSnapshot snapshot;
    // The look stays unset for Original and for an index outside the presets.
    if (curEffectIdx != kOriginalLook && curEffectIdx >= 0 && curEffectIdx < int64_t(effectPresets.size()))
        snapshot.look = effectPresets[size_t(curEffectIdx)];
    snapshot.adjustments = adjustments;
    snapshot.rotationCodes = getRotationHistory();
    snapshot.turnsCancel = imageTransform.isIdentity();
    snapshot.crop = {isCropped, finalCropRectangle, cropType == 0};
    snapshot.shouldOffsetData = shouldOffsetData;
    snapshot.flipTemperature = flipTemperature;
    snapshot.tablet = isTablet();
    snapshot.takenWithCamera = imageDocument && imageDocument->takenWithCamera;
    return snapshot;
}

// The block runs on the background queue and gets null when the photo cannot be fetched, so a
// caller that touches the screen must go to the main thread itself. The job holds the library and
// the document, not the controller, and can outlive the editor.
void AdjustmentsViewController::sharePhotosWithSharePhotosBlock(std::function<void(std::shared_ptr<gfx::Image>)> block)
{
    auto library = makePhotoLibrary ? makePhotoLibrary() : std::make_shared<CustomPhotoAlbum>();
    assetslibrary = library;
    RenderSnapshot snapshot = takeRenderSnapshot();
    std::shared_ptr<const ImageDocument> document = imageDocument;
    foundation::BackgroundQueue::global().post([library, snapshot, document, block = std::move(block)]() mutable {
        FullResolutionPhoto photo = fetchFullResolution(*document, *library, false);
        if (!photo.image) {
            block(nullptr);
            return;
        }
        // Needs the fetched image and works on the job's own snapshot, so it belongs between the
        // fetch and the render.
        switchLayoutFlags(snapshot, *photo.image);
        block(renderFullResolution(snapshot, *photo.image, kShareWidth, kShareHeight, RenderBox::Fit));
    });
}
