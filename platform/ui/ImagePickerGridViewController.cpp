/*
 * Shows an album as a scrolling grid and hands the tapped photo to the picker. The controller
 * collects the assets once, sizes the grid from the screen's width, and lets a background task
 * fetch thumbnails, which come back to the main run loop one at a time. The grid view holds just
 * the thumbnails and the cell geometry; drawing and hit testing both derive from the same cell
 * size. A tap becomes an index, the full image is decoded in the background, and the result is
 * reported on the main run loop.
 */
#include "platform/ui/ImagePickerGridViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/AssetsGroup.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextDrawing.h"

namespace ui {

namespace {

// Four columns on a phone held upright, and about as wide cells on wider screens.
long columnsFor(double width)
{
    // A column takes 78 plus a gap of 2, and one gap is added to the width because the last column
    // has none after it. A width of 320 gives 322 / 80, so 4 columns; 768 gives 770 / 80, so 9.
    constexpr double targetSide = 78;
    return std::max(4L, long(std::floor((width + ThumbnailGridView::gap) / (targetSide + ThumbnailGridView::gap))));
}

std::string countText(long count) { return std::to_string(count) + (count == 1 ? " Photo" : " Photos"); }

// The screen's view, which lays the grid out again whenever its width changes.
class GridScreenView : public View {
    UI_CREATABLE(GridScreenView)
public:
    // Runs on each layout pass, so the callback itself has to ignore passes that leave the width
    // as it was.
    void layoutSubviews() override { laidOut_(); }

protected:
    GridScreenView(Rect frame, std::function<void()> laidOut) : View(frame), laidOut_(std::move(laidOut)) {}

private:
    std::function<void()> laidOut_;
};

}  // namespace

ThumbnailGridView::ThumbnailGridView(Rect frame) : View(frame) { setAccessibilityLabel("Photo grid"); }

void ThumbnailGridView::setCount(long count)
{
    // Drops the thumbnails held so far, and a negative count is taken as none. The height is not
    // touched: layOut must follow for the new count to show in the frame.
    thumbnails_.assign(size_t(std::max(0L, count)), nullptr);
    setNeedsDisplay();
}

void ThumbnailGridView::setThumbnail(long index, std::shared_ptr<const Image> thumbnail)
{
    if (index < 0 || index >= count())
        return;
    thumbnails_[size_t(index)] = std::move(thumbnail);
    setNeedsDisplay();
}

void ThumbnailGridView::layOut(double width, long columns)
{
    columns_ = std::max(1L, columns);
    // The cells share what the gaps leave: 320 wide in 4 columns gives (320 - 6) / 4 = 78.5.
    side_ = (width - gap * double(columns_ - 1)) / double(columns_);
    // Rounds up, so a partly filled row counts: 9 photos in 4 columns make (9 + 3) / 4 = 3 rows,
    // and with sides of 78.5 a height of 239.5 before the footer.
    long rows = (count() + columns_ - 1) / columns_;
    double height = rows > 0 ? rows * side_ + (rows - 1) * gap : 0;
    setFrame(Rect(0, 0, width, height + footerHeight));
    setNeedsDisplay();
}

Rect ThumbnailGridView::cellRect(long index) const
{
    long row = index / columns_, column = index % columns_;
    return Rect(column * (side_ + gap), row * (side_ + gap), side_, side_);
}

long ThumbnailGridView::indexAt(Point point) const
{
    // Before the first layout the side is 0 and no point hits a cell. Negative points are turned
    // away here because the conversion to long rounds towards zero and would put them in row or
    // column 0.
    if (side_ <= 0 || point.x < 0 || point.y < 0)
        return -1;
    long column = long(point.x / (side_ + gap)), row = long(point.y / (side_ + gap));
    if (column >= columns_)
        return -1;
    long index = row * columns_ + column;
    // The division counts a gap as part of the cell before it, so the cell's own rectangle has the
    // last word. With a side of 78.5, x = 79 falls in column 0 but hits nothing.
    return index < count() && cellRect(index).contains(point) ? index : -1;
}

Rect ThumbnailGridView::visibleRect() const
{
    View* scroller = superview();
    if (!scroller)
        return bounds();
    // The superview's bounds are its window onto the content; converting them gives the part of
    // this view that shows through.
    return convertRectFromView(scroller->bounds(), scroller);
}

void ThumbnailGridView::draw(cairo_t* cr) const
{
    Rect visible = visibleRect();
    if (side_ <= 0)
        return;
    // Clamped because bouncing past the top makes the visible part start above the first row. The
    // last row needs no clamp, since the count check below ends rows past the end.
    long firstRow = std::max(0L, long(std::floor(visible.minY() / (side_ + gap))));
    long lastRow = long(std::floor(visible.maxY() / (side_ + gap)));
    for (long row = firstRow; row <= lastRow; ++row) {
        for (long column = 0; column < columns_; ++column) {
            long index = row * columns_ + column;
            if (index >= count())
                break;
            Rect cell = cellRect(index);
            if (const auto& thumbnail = thumbnails_[size_t(index)]) {
                imagedrawing::drawImage(cr, thumbnail, cell);
            } else {
                cairo_rectangle(cr, cell.x(), cell.y(), cell.width(), cell.height());
                renderer::setSource(cr, Color::grey(0.9));
                cairo_fill(cr);
            }
        }
    }
    if (count() > 0) {
        double top = bounds().height() - footerHeight;
        TextStyle style;
        style.color = Color::grey(0.45);
        style.alignment = TextAlignment::Center;
        text::draw(cr, countText(count()), style, Rect(0, top, bounds().width(), footerHeight));
    }
}

ImagePickerGridViewController::ImagePickerGridViewController(std::weak_ptr<ImagePickerController> picker,
    std::shared_ptr<photos::AssetsGroup> group)
    : picker_(std::move(picker)), group_(std::move(group))
{
    setTitle(group_->name());
}

// The loader shares this flag and may still be running, so it can read it after the controller is
// gone.
ImagePickerGridViewController::~ImagePickerGridViewController() { *closed_ = true; }

void ImagePickerGridViewController::loadView()
{
    auto root = GridScreenView::create(Rect(0, 0, 320, 480), [this] { layOut(); });
    root->setBackgroundColor(Color::white());
    scroll_ = ScrollView::create(root->bounds());
    scroll_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    scroll_->setAlwaysBounceVertical(true);
    scroll_->setAccessibilityLabel("Photo grid scroller");
    grid_ = ThumbnailGridView::create();
    scroll_->addSubview(grid_);
    root->addSubview(scroll_);
    setView(root);
}

void ImagePickerGridViewController::viewDidLoad()
{
    scroll_->setDelegate(sharedFromThis());
    group_->enumerateAssetsUsingBlock([this](std::shared_ptr<photos::Asset> asset, long, bool&) {
        if (asset)
            assets_.push_back(std::move(asset));
    });
    // The count comes before loadThumbnails, because setThumbnail ignores an index beyond it.
    grid_->setCount(long(assets_.size()));
    // The grid owns the recogniser and the controller owns the grid, so a strong capture here
    // would form a cycle.
    std::weak_ptr<ImagePickerGridViewController> weakSelf = sharedFromThis();
    auto tap = TapGestureRecognizer::create([weakSelf](Sender& sender) {
        auto self = weakSelf.lock();
        auto* recognizer = sender.as<GestureRecognizer>();
        if (self && recognizer)
            self->pick(self->grid_->indexAt(recognizer->locationInView(self->grid_.get())));
    });
    grid_->addGestureRecognizer(tap);
    loadThumbnails();
}

void ImagePickerGridViewController::viewWillAppear(bool) { layOut(); }

void ImagePickerGridViewController::layOut()
{
    double width = view()->bounds().width();
    if (width == laidOutWidth_)
        return;
    // The width starts at -1, which marks the first layout. Later width changes lay the cells out
    // again without jumping to the bottom.
    bool first = laidOutWidth_ < 0;
    laidOutWidth_ = width;
    grid_->layOut(width, columnsFor(width));
    scroll_->setContentSize(grid_->frame().size);
    // The newest photos are at the bottom, and the grid opens on them.
    if (first)
        scroll_->setContentOffset(scroll_->maximumContentOffset());
}

// Drawing covers just the rows in sight, so rows that scroll in need a new draw.
void ImagePickerGridViewController::scrollViewDidScroll(ScrollView&) { grid_->setNeedsDisplay(); }

void ImagePickerGridViewController::loadThumbnails()
{
    pending_ = long(assets_.size());
    std::weak_ptr<ImagePickerGridViewController> weakSelf = sharedFromThis();
    // The task takes its own copy of the asset list and never touches the controller off the main
    // thread; just the posted result locks it.
    foundation::BackgroundQueue::global().post([weakSelf, assets = assets_, closed = closed_] {
        for (long index = long(assets.size()) - 1; index >= 0 && !*closed; --index) {
            auto thumbnail = assets[size_t(index)]->thumbnail();
            foundation::RunLoop::main().post([weakSelf, index, thumbnail] {
                if (auto self = weakSelf.lock()) {
                    self->grid_->setThumbnail(index, thumbnail);
                    // Counted down even when the thumbnail is null, so a photo without one does
                    // not hold up thumbnailsLoaded.
                    self->pending_--;
                }
            });
        }
    });
}

void ImagePickerGridViewController::pick(long index)
{
    if (index < 0 || index >= long(assets_.size()) || picking_)
        return;
    // Set before the decode starts, so a second tap during it cannot report another photo.
    picking_ = true;
    std::weak_ptr<ImagePickerController> picker = picker_;
    // Captures the picker and the asset but not this screen, so the decode does not depend on the
    // screen staying alive.
    foundation::BackgroundQueue::global().post([picker, asset = assets_[size_t(index)]] {
        auto representation = asset->defaultRepresentation();
        std::shared_ptr<const Image> original;
        if (auto stored = representation->fullResolutionImage())
            original = stored->withOrientation(representation->orientation());
        foundation::RunLoop::main().post([picker, original] {
            // Nothing is reported when the picker is gone or the image could not be had.
            if (auto p = picker.lock(); p && original)
                p->finishPicking(original);
        });
    });
}

}  // namespace ui
