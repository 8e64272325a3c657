#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/ImageDocument.h"
#include "platform/foundation/Condition.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace app {

// The album order: "Camera Roll" first, the other names without regard to case. Negative when a
// comes before b, positive after, zero for names that only differ in case.
int compareInsensitive(const photos::AssetsGroup& a, const photos::AssetsGroup& b);

// An album's row: its name, cut to `limit` characters (not bytes) with the blanks at the cut
// trimmed and "..." added when it is longer, then its photo count in brackets.
std::string albumCellText(const std::string& name, long count, size_t limit);

// One load of an album into the grid: the photo records in the order they arrive, each with its
// thumbnail, and the condition the main thread waits on until the load has ended. A load ends when
// every photo of the album has arrived, when the library has reported every photo asked for
// (a photo that cannot be fetched counts as arrived), or when the library cannot be enumerated.
struct AlbumLoad {
    struct Photo {
        std::shared_ptr<photos::Asset> asset;
        std::shared_ptr<const gfx::Image> thumbnail;
    };

    std::shared_ptr<photos::AssetsLibrary> photoLibrary = std::make_shared<photos::AssetsLibrary>();
    std::mutex assetsLock;
    std::vector<Photo> assets;
    std::atomic<uint32_t> photosLoaded{0};
    // The photos the album should give; 0 until known.
    std::atomic<uint32_t> expected{0};
    std::atomic<uint32_t> requested{0};
    std::atomic<bool> enumerationEnded{false};
    foundation::Condition condition;
    bool done = false;

    // Asks the library for the photo at the URL (from any thread but the main one).
    void request(const foundation::Url& url, const std::shared_ptr<AlbumLoad>& self);
    void groupsEnded();
    void complete();
    // Waits on the calling thread for the end, at most `seconds`; false when the time ran out.
    bool waitUntilDone(double seconds);

private:
    void arrived();
};

// The in-app photo browser: the library's albums beside a grid of the chosen album's thumbnails;
// a tapped thumbnail opens the library's full-screen image of its photo in a new editor.
class PhotoBrowserViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::PhotoBrowserDelegate {
    UI_CREATABLE(PhotoBrowserViewController)
public:
    static constexpr size_t kTabletNameLimit = 21;
    static constexpr size_t kPhoneNameLimit = 10;
    // The longest the main thread waits for an album before it shows what has arrived.
    static constexpr double kLoadTimeoutSeconds = 20;

    std::weak_ptr<ui::TableView> albumListView;
    std::vector<std::shared_ptr<photos::AssetsGroup>> albums;
    std::shared_ptr<photos::AssetsLibrary> albumsLibrary;
    std::shared_ptr<AlbumLoad> currentLoad;
    std::vector<std::shared_ptr<ui::BrowserPhoto>> photos;
    std::vector<std::shared_ptr<ui::BrowserPhoto>> thumbs;
    uint32_t numberOfPhotosInAlbum = 0;
    std::shared_ptr<ui::PhotoBrowser> browser;
    std::shared_ptr<ImageDocument> imageDocument;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void InitGallery();
    void LoadAlbumWithIndex(long index);
    void albumSelected(ui::Sender& sender);
    void adjustPhoto(std::shared_ptr<const gfx::Image> image, std::shared_ptr<ui::BrowserPhoto> photo);
    // True while the grid is on this screen.
    bool isBrowserAttached() const;

    long numberOfRowsInSection(ui::TableView&, long) override { return long(albums.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

    unsigned long numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) override { return photos.size(); }
    std::shared_ptr<ui::BrowserPhoto> photoAtIndex(ui::PhotoBrowser&, unsigned long index) override;
    std::shared_ptr<ui::BrowserPhoto> thumbPhotoAtIndex(ui::PhotoBrowser&, unsigned long index) override;
    void didDisplayPhotoAtIndex(ui::PhotoBrowser&, unsigned long index) override;

protected:
    PhotoBrowserViewController() : ViewController("PhotoBrowserViewController") {}
    void declareInterface(ui::InterfaceBindings& b) override;

private:
    void albumReported(std::shared_ptr<photos::AssetsGroup> group);
    std::shared_ptr<AlbumLoad> startLoad();
    void waitFor(AlbumLoad& load);
    void buildLists(AlbumLoad& load);
    void attachBrowser();
    void fitBrowser();
};

}  // namespace app
