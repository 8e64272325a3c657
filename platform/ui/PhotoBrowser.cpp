/*
 * Fills a scrolling grid with thumbnails pulled from a delegate and turns a tap into the current
 * photo index. loadView builds the views and ends in reloadData, which sets the grid's count and
 * images, forces a layout and scrolls to the top. Later width changes arrive through BrowserView's
 * callback and rearrange the cells without asking the delegate again.
 */
#include "platform/ui/PhotoBrowser.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/TapGestureRecognizer.h"

namespace ui {

namespace {

// Cells of about this side, at least two in a row.
long columnsFor(double width)
{
    constexpr double targetSide = 104;
    // A row of n cells has n - 1 gaps, so one gap is added to the width before dividing. If the
    // gap were 4, a width of 320 would give 324 / 108 = 3 columns.
    return std::max(2L, long(std::floor((width + ThumbnailGridView::gap) / (targetSide + ThumbnailGridView::gap))));
}

// The browser's view lays the grid out again whenever its width changes.
class BrowserView : public View {
    UI_CREATABLE(BrowserView)
public:
    void layoutSubviews() override { laidOut_(); }

protected:
    BrowserView(Rect frame, std::function<void()> laidOut) : View(frame), laidOut_(std::move(laidOut)) {}

private:
    std::function<void()> laidOut_;
};

}  // namespace

std::shared_ptr<BrowserPhoto> BrowserPhoto::photoWithURL(foundation::Url url)
{
    auto photo = std::make_shared<BrowserPhoto>();
    photo->url_ = std::move(url);
    return photo;
}

std::shared_ptr<BrowserPhoto> BrowserPhoto::photoWithImage(std::shared_ptr<const Image> image)
{
    auto photo = std::make_shared<BrowserPhoto>();
    photo->image_ = std::move(image);
    return photo;
}

PhotoBrowser::PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate) : delegate_(std::move(delegate)) {}

void PhotoBrowser::loadView()
{
    auto root = BrowserView::create(Rect(0, 0, 320, 480), [this] { layOut(false); });
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    scroll_ = ScrollView::create(root->bounds());
    scroll_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    scroll_->setAlwaysBounceVertical(true);
    scroll_->setAccessibilityLabel("Photo browser scroller");
    grid_ = ThumbnailGridView::create();
    grid_->setAccessibilityLabel("Photo browser grid");
    scroll_->addSubview(grid_);
    root->addSubview(scroll_);
    setView(root);
    scroll_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(sharedFromThis()));
    // The browser owns the grid that carries this recognizer, so a strong pointer here would form
    // a cycle.
    std::weak_ptr<PhotoBrowser> weakSelf = sharedFromThis();
    grid_->addGestureRecognizer(TapGestureRecognizer::create([weakSelf](Sender& sender) {
        auto self = weakSelf.lock();
        auto* recognizer = sender.as<GestureRecognizer>();
        if (!self || !recognizer)
            return;
        long index = self->grid_->indexAt(recognizer->locationInView(self->grid_.get()));
        if (index >= 0)
            self->setCurrentPhotoIndex((unsigned long)index);
    }));
    reloadData();
}

void PhotoBrowser::viewWillAppear(bool) { layOut(false); }

void PhotoBrowser::reloadData()
{
    // Loading the view runs loadView, which calls reloadData again once the view is set, so this
    // call has nothing left to do.
    if (!isViewLoaded()) {
        view();
        return;
    }
    auto delegate = delegate_.lock();
    const unsigned long count = delegate ? delegate->numberOfPhotosInPhotoBrowser(*this) : 0;
    grid_->setCount(long(count));
    for (unsigned long i = 0; i < count; ++i)
        if (auto thumb = delegate->thumbPhotoAtIndex(*this, i))
            grid_->setThumbnail(long(i), thumb->image());
    // Forced because a new count can change the grid's height while the width stays the same.
    layOut(true);
    scroll_->setContentOffset({0, 0});
}

void PhotoBrowser::setCurrentPhotoIndex(unsigned long index)
{
    auto delegate = delegate_.lock();
    const unsigned long count = delegate ? delegate->numberOfPhotosInPhotoBrowser(*this) : 0;
    // Index 9 of 5 photos becomes 4. Zero photos are handled apart because count - 1 would wrap
    // around to a huge unsigned value.
    currentIndex_ = count == 0 ? 0 : std::min(index, count - 1);
    if (delegate)
        delegate->didDisplayPhotoAtIndex(*this, currentIndex_);
}

void PhotoBrowser::layOut(bool force)
{
    const double width = view()->bounds().width();
    if (width == laidOutWidth_ && !force)
        return;
    laidOutWidth_ = width;
    grid_->layOut(width, columnsFor(width));
    scroll_->setContentSize(grid_->frame().size);
}

void PhotoBrowser::scrollViewDidScroll(ScrollView&) { grid_->setNeedsDisplay(); }

}  // namespace ui
