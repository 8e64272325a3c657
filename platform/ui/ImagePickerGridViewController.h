#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "platform/ui/Creatable.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace photos {
class Asset;
class AssetsGroup;
}

namespace ui {

class ImagePickerController;
class Label;

// The photos of one album as square thumbnails in rows, the newest at the bottom, with the count
// under the last row. Only the cells in sight are drawn; thumbnails arrive from the background,
// the newest first, and a grey cell stands in until its thumbnail is there.
class ThumbnailGridView : public View {
    UI_CREATABLE(ThumbnailGridView)
public:
    void setCount(long count);
    long count() const { return long(thumbnails_.size()); }
    void setThumbnail(long index, std::shared_ptr<const Image> thumbnail);
    const std::shared_ptr<const Image>& thumbnail(long index) const { return thumbnails_[size_t(index)]; }

    // Lays the cells out for a width; the view's height follows.
    void layOut(double width, long columns);
    long columns() const { return columns_; }
    Rect cellRect(long index) const;
    // The cell under a point of the view, or -1.
    long indexAt(Point point) const;
    // The part of the grid that is on screen, in the view's coordinates.
    Rect visibleRect() const;

    void draw(cairo_t* cr) const override;

    static constexpr double gap = 2;
    static constexpr double footerHeight = 56;

protected:
    explicit ThumbnailGridView(Rect frame = {});

private:
    std::vector<std::shared_ptr<const Image>> thumbnails_;
    long columns_ = 4;
    double side_ = 0;
};

class ImagePickerGridViewController : public ViewController, public ScrollViewDelegate {
    UI_CREATABLE(ImagePickerGridViewController)
public:
    ~ImagePickerGridViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidScroll(ScrollView&) override;

    // Reports the photo at the index to the picker (decoded off the main thread).
    void pick(long index);
    const std::shared_ptr<ThumbnailGridView>& grid() const { return grid_; }
    const std::shared_ptr<ScrollView>& scrollView() const { return scroll_; }
    // True once every thumbnail has been asked for (tests wait for it).
    bool thumbnailsLoaded() const { return pending_ == 0; }

protected:
    ImagePickerGridViewController(std::weak_ptr<ImagePickerController> picker,
        std::shared_ptr<photos::AssetsGroup> group);

private:
    void layOut();
    void loadThumbnails();

    std::weak_ptr<ImagePickerController> picker_;
    std::shared_ptr<photos::AssetsGroup> group_;
    std::vector<std::shared_ptr<photos::Asset>> assets_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<ThumbnailGridView> grid_;
    double laidOutWidth_ = -1;
    long pending_ = 0;
    bool picking_ = false;
    // Lets the background loader stop once the screen is gone.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ui
