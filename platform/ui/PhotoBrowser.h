#pragma once
#include <memory>
#include <optional>

#include "platform/foundation/Url.h"
#include "platform/ui/Creatable.h"
#include "platform/ui/ImagePickerGridViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PhotoBrowser;

// One photo of a browser: known by its library URL (what a large view would load) or made from an
// image (what a thumbnail shows).
class BrowserPhoto {
public:
    static std::shared_ptr<BrowserPhoto> photoWithURL(foundation::Url url);
    static std::shared_ptr<BrowserPhoto> photoWithImage(std::shared_ptr<const Image> image);

    const std::optional<foundation::Url>& photoURL() const { return url_; }
    const std::shared_ptr<const Image>& image() const { return image_; }

private:
    std::optional<foundation::Url> url_;
    std::shared_ptr<const Image> image_;
};

// Where a browser pulls its photos from.
class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;
    virtual unsigned long numberOfPhotosInPhotoBrowser(PhotoBrowser&) = 0;
    virtual std::shared_ptr<BrowserPhoto> photoAtIndex(PhotoBrowser&, unsigned long index) = 0;
    virtual std::shared_ptr<BrowserPhoto> thumbPhotoAtIndex(PhotoBrowser&, unsigned long index) = 0;
    // A photo became the current one.
    virtual void didDisplayPhotoAtIndex(PhotoBrowser&, unsigned long /*index*/) {}
};

// A grid of thumbnails that an owner embeds as a child screen. The grid is the browser's only view:
// a tap on a thumbnail makes that photo the current one and the grid stays. The owner's navigation
// bar is left as it is unless the browser is asked to replace its back button.
class PhotoBrowser : public ViewController, public ScrollViewDelegate {
    UI_CREATABLE(PhotoBrowser)
public:
    // What the owner asks of the browser. Only the grid exists here, so the settings of a large
    // single-photo view are kept as given and change nothing.
    bool enableGrid = true;
    bool startOnGrid = false;
    bool zoomPhotosToFill = true;
    bool displayActionButton = true;
    bool displayNavArrows = false;
    bool displaySelectionButtons = false;
    bool alwaysShowControls = false;
    // Whether the previous screen's back button would give way to a plain one titled like it. This
    // toolkit's bar has only its own plain back button, so nothing is replaced either way.
    bool replacesBackButton = false;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidScroll(ScrollView&) override;

    // Reads the count and the thumbnails from the delegate again.
    void reloadData();
    // Clamps the index to the photos there are, keeps it and tells the delegate.
    void setCurrentPhotoIndex(unsigned long index);
    unsigned long currentIndex() const { return currentIndex_; }

    const std::shared_ptr<ThumbnailGridView>& grid() const { return grid_; }
    const std::shared_ptr<ScrollView>& scrollView() const { return scroll_; }

protected:
    explicit PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate);

private:
    void layOut(bool force);
    std::weak_ptr<PhotoBrowserDelegate> delegate_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<ThumbnailGridView> grid_;
    unsigned long currentIndex_ = 0;
    double laidOutWidth_ = -1;
};

}  // namespace ui
