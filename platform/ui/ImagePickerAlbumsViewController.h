#pragma once
#include <memory>
#include <vector>

#include "platform/ui/Creatable.h"
#include "platform/ui/TableViewController.h"

namespace photos {
class AssetsGroup;
class AssetsLibrary;
}

namespace ui {

class ImagePickerController;

// The picker's first screen for the photo library: the Camera Roll and every album that holds
// photos, each with its newest photo, its name and its count. A tap opens the album's grid.
class ImagePickerAlbumsViewController : public TableViewController {
    UI_CREATABLE(ImagePickerAlbumsViewController)
public:
    void viewDidLoad() override;
    long numberOfRowsInSection(TableView&, long) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView& table, IndexPath indexPath) override;

    // True once the library has reported every album.
    bool isLoaded() const { return loaded_; }

    static constexpr double rowHeight = 76;
    static constexpr double posterSide = 60;

protected:
    explicit ImagePickerAlbumsViewController(std::weak_ptr<ImagePickerController> picker);

private:
    struct Album {
        std::shared_ptr<photos::AssetsGroup> group;
        std::shared_ptr<const Image> poster;
    };
    void showEmptyLibrary();

    std::weak_ptr<ImagePickerController> picker_;
    std::shared_ptr<photos::AssetsLibrary> library_;
    std::vector<Album> albums_;
    bool loaded_ = false;
};

}  // namespace ui
