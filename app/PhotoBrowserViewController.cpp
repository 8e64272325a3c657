/*
 * Shows the photo library's albums in a list beside a grid of one album's photos, and hands a
 * displayed photo to the editor. An AlbumLoad collects the photos: a background task requests
 * them, their answers are counted, and the screen waits on the load's condition until all have
 * come or the time runs out. buildLists then turns what arrived into the two lists from which the
 * browser is served by index. The album list fills separately, through tasks posted to the main
 * run loop. Opening a photo in the editor empties the lists and detaches the browser, which the
 * next chosen album attaches again.
 */
#include "app/PhotoBrowserViewController.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "editor/AdjustmentsViewController.h"
#include "editor/photo_alert.h"
#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/InterfaceBindings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace app {

namespace {

constexpr const char* kCameraRoll = "Camera Roll";
constexpr const char* kFetchFailed = "operation was not successfull!";

// GLib returns a new string that the caller must free, so it is copied into the result before
// g_free.
std::string caseFolded(const std::string& text)
{
    gchar* folded = g_utf8_casefold(text.c_str(), -1);
    std::string result = folded ? folded : text;
    g_free(folded);
    return result;
}

// Only ASCII blanks match, so trimming cannot cut into a multi-byte UTF-8 character.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// The byte where the character after the first `count` characters of UTF-8 text starts; the
// text's length when it has no more. A stray continuation byte counts with the character before it.
size_t byteOffsetOfCharacter(const std::string& text, size_t count)
{
    size_t i = 0;
    for (size_t seen = 0; i < text.size(); ++i) {
        // In UTF-8 the bytes after a character's first have the top bits 10. For "éa" (C3 A9 61)
        // and a count of 1, C3 is counted, A9 is skipped, and 61 is where the next character
        // starts, so the result is 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen++ == count)
            return i;
    }
    return text.size();
}

}  // namespace

// The Camera Roll goes ahead of the other albums. Those compare by the bytes of their case-folded
// names, so "beach" comes before "Zoo", which plain byte order would put first.
int compareInsensitive(const photos::AssetsGroup& a, const photos::AssetsGroup& b)
{
    if (a.name() == kCameraRoll)
        return -1;
    if (b.name() == kCameraRoll)
        return 1;
    return std::strcmp(caseFolded(a.name()).c_str(), caseFolded(b.name()).c_str());
}

std::string albumCellText(const std::string& name, long count, size_t limit)
{
    std::string shown = name;
    const size_t cut = byteOffsetOfCharacter(name, limit);
    // Cut by characters, then trimmed so that no blank stands before the dots: "My summer" with a
    // limit of 3 and 12 photos gives "My... (12)". A name of exactly `limit` characters stays
    // whole.
    if (cut < name.size())
        shown = trimmed(name.substr(0, cut)) + "...";
    return shown + " (" + std::to_string(count) + ")";
}

// --- One load --------------------------------------------------------------------------------

void AlbumLoad::request(const foundation::Url& url, const std::shared_ptr<AlbumLoad>& self)
{
    // Counted before the library is asked, so that an answer, however soon it comes, is already
    // part of the total it is compared with. Both callbacks hold the load through `self`, which
    // keeps it alive even when the screen has stopped waiting.
    requested.fetch_add(1);
    photoLibrary->assetForURL(
        url,
        [self](std::shared_ptr<photos::Asset> asset) {
            if (asset) {
                // Read here, off the main thread, so that building the grid reads no file.
                auto thumbnail = asset->thumbnail();
                // Answers may come on several threads, so the list is locked, but only for the
                // push and not while the thumbnail is read.
                std::lock_guard hold(self->assetsLock);
                self->assets.push_back({std::move(asset), std::move(thumbnail)});
            } else {
                foundation::SystemLog::printf("%s", kFetchFailed);
            }
            // Comes after the record is stored, because the last answer wakes the screen, which
            // then copies the list. A missing asset counts as an answer too, or the load would
            // wait for it until the time-out.
            self->arrived();
        },
        [self](const photos::Error&) {
            foundation::SystemLog::printf("%s", kFetchFailed);
            self->arrived();
        });
}

// Counts one answer and ends the load in either of two ways: the expected number has come, or the
// enumeration is over and every request has its answer. The second covers an album that yields
// fewer photos than it announced: with 3 expected but 2 requested, the load ends at 2. An expected
// number of 0 means that none is known.
void AlbumLoad::arrived()
{
    const uint32_t loaded = photosLoaded.fetch_add(1) + 1;
    const uint32_t whole = expected.load();
    if ((whole != 0 && loaded == whole) || (enumerationEnded.load() && loaded == requested.load()))
        complete();
}

void AlbumLoad::groupsEnded()
{
    // Stored before the counts are compared, while arrived raises its count before it reads this
    // flag. Whichever of the two comes last therefore sees the other, and the end is not missed.
    enumerationEnded.store(true);
    // Every request has been made by now; when all have been answered, nothing more comes.
    if (photosLoaded.load() == requested.load())
        complete();
}

// Can run more than once for a load, for example from the last answer and from the end of the
// enumeration; a repeat only sets `done` again.
void AlbumLoad::complete()
{
    // The flag changes under the lock that the waiter holds while testing it, so the signal cannot
    // fall between its test and its wait.
    std::lock_guard hold(condition);
    done = true;
    condition.signal();
}

bool AlbumLoad::waitUntilDone(double seconds)
{
    // One fixed point on the steady clock: neither early wake-ups nor a change of the system time
    // lengthens the wait.
    const auto deadline = std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock hold(condition);
    // A wake-up alone proves nothing, so the flag is tested again each time, and once more after a
    // time-out in case the load ended at that moment.
    while (!done)
        if (!condition.waitUntil(deadline) && !done)
            return false;
    return true;
}

// --- The screen ------------------------------------------------------------------------------

void PhotoBrowserViewController::declareInterface(ui::InterfaceBindings& b)
{
    b.outlet("albumListView", albumListView);
    b.action("albumSelected:", [this](ui::Sender& sender) { albumSelected(sender); });
}

void PhotoBrowserViewController::viewDidLoad()
{
    // A fixed title, not looked up.
    setTitle("Photo Gallery");
    // Returns only when the first load has ended or timed out, so the grid is attached by the time
    // the bar is shown.
    InitGallery();
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void PhotoBrowserViewController::viewWillAppear(bool)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void PhotoBrowserViewController::viewDidLayoutSubviews() { fitBrowser(); }

void PhotoBrowserViewController::InitGallery()
{
    albums.clear();
    albumsLibrary = std::make_shared<photos::AssetsLibrary>();
    // A weak reference: reports still queued when the screen has gone do nothing and do not keep
    // it alive.
    std::weak_ptr<PhotoBrowserViewController> weakSelf = sharedFromThis();
    albumsLibrary->enumerateGroupsWithTypes(
        photos::AssetsGroupAll,
        [weakSelf](std::shared_ptr<photos::AssetsGroup> group, bool&) {
            // Posted, so that `albums` and the table change on the main run loop whatever thread
            // reports the group.
            foundation::RunLoop::main().post([weakSelf, group] {
                if (auto self = weakSelf.lock())
                    self->albumReported(group);
            });
        },
        [](const photos::Error& error) {
            foundation::SystemLog::printf("The photo library cannot list its albums: %s", error.description.c_str());
        });

    auto load = startLoad();
    // The requests must run elsewhere, because this thread blocks in waitFor below until their
    // answers have come.
    foundation::BackgroundQueue::global().post([load] {
        load->photoLibrary->enumerateGroupsWithTypes(
            photos::AssetsGroupSavedPhotos,
            [load](std::shared_ptr<photos::AssetsGroup> group, bool&) {
                // A null group marks the end of the enumeration, by which time the requests for
                // the groups before it have been made.
                if (!group) {
                    load->groupsEnded();
                    return;
                }
                // An empty Camera Roll leaves this at 0; the load then ends in groupsEnded, where
                // 0 answers match 0 requests.
                load->expected.store(uint32_t(group->numberOfAssets()));
                group->enumerateAssetsUsingBlock([&load](std::shared_ptr<photos::Asset> asset, long, bool&) {
                    if (asset)
                        load->request(asset->defaultRepresentation()->url(), load);
                });
            },
            [load](const photos::Error& error) {
                foundation::SystemLog::printf("The Camera Roll cannot be loaded: %s", error.description.c_str());
                // Ends the load on failure too, so that the screen does not sit out the whole
                // time-out.
                load->complete();
            });
    });
    browser = ui::PhotoBrowser::create(std::static_pointer_cast<ui::PhotoBrowserDelegate>(sharedFromThis()));
    browser->enableGrid = true;
    browser->startOnGrid = true;
    browser->zoomPhotosToFill = false;
    browser->displayActionButton = false;
    browser->displayNavArrows = false;
    browser->displaySelectionButtons = false;
    browser->alwaysShowControls = false;
    waitFor(*load);
    numberOfPhotosInAlbum = load->expected.load();
    // After a time-out, answers may still be coming in. The lists show what the load holds at this
    // moment; later records do not reach them.
    buildLists(*load);
    attachBrowser();
}

void PhotoBrowserViewController::albumReported(std::shared_ptr<photos::AssetsGroup> group)
{
    // Albums without photos are not listed. The null group that ends the enumeration adds nothing
    // either, but still leads to a sort and a reload.
    if (group && group->numberOfAssets() > 0)
        albums.push_back(std::move(group));
    std::stable_sort(albums.begin(), albums.end(),
        [](const auto& a, const auto& b) { return compareInsensitive(*a, *b) < 0; });
    if (auto table = albumListView.lock())
        table->reloadData();
}

void PhotoBrowserViewController::LoadAlbumWithIndex(long index)
{
    if (index < 0 || index >= long(albums.size()))
        return;
    // Name and count are copied here, so that the background task does not touch `albums`, which
    // changes on the main run loop.
    const std::string name = albums[size_t(index)]->name();
    const auto count = uint32_t(albums[size_t(index)]->numberOfAssets());
    auto load = startLoad();
    // Set before the task starts, so that the last photo can end the load without waiting for the
    // remaining groups to be enumerated.
    load->expected.store(count);
    foundation::BackgroundQueue::global().post([load, name] {
        load->photoLibrary->enumerateGroupsWithTypes(
            photos::AssetsGroupAll,
            [load, name](std::shared_ptr<photos::AssetsGroup> group, bool&) {
                if (!group) {
                    load->groupsEnded();
                    return;
                }
                // The fresh library is walked from the start, and groups of other names are passed
                // over without a request.
                if (group->name() != name)
                    return;
                group->enumerateAssetsUsingBlock([&load](std::shared_ptr<photos::Asset> asset, long, bool&) {
                    if (asset)
                        load->request(asset->defaultRepresentation()->url(), load);
                });
            },
            [load, name](const photos::Error& error) {
                foundation::SystemLog::printf("The album %s cannot be loaded: %s", name.c_str(),
                    error.description.c_str());
                load->complete();
            });
    });
    // No wait is needed when everything has already arrived, nor for an album with 0 photos, where
    // 0 equals 0.
    if (load->photosLoaded.load() != count)
        waitFor(*load);
    buildLists(*load);
    // The browser is off the screen after a photo went to the editor, so choosing an album brings
    // it back.
    if (!isBrowserAttached())
        attachBrowser();
    browser->reloadData();
}

std::shared_ptr<AlbumLoad> PhotoBrowserViewController::startLoad()
{
    photos.clear();
    thumbs.clear();
    // Each load is a new object. Late answers to an earlier one go into that older object, which
    // their callbacks keep alive, and so cannot mix with the photos of this album.
    currentLoad = std::make_shared<AlbumLoad>();
    return currentLoad;
}

void PhotoBrowserViewController::waitFor(AlbumLoad& load)
{
    if (!load.waitUntilDone(kLoadTimeoutSeconds))
        foundation::SystemLog::printf("The album did not finish loading in %g s; showing the %u photos that arrived",
            kLoadTimeoutSeconds, load.photosLoaded.load());
}

void PhotoBrowserViewController::buildLists(AlbumLoad& load)
{
    std::vector<std::shared_ptr<ui::BrowserPhoto>> newPhotos, newThumbs;
    {
        std::lock_guard hold(load.assetsLock);
        // Both lists are filled from the same record, so an index names the same photo in each.
        // The order is that in which the answers came.
        for (const auto& record : load.assets) {
            newPhotos.push_back(ui::BrowserPhoto::photoWithURL(record.asset->defaultRepresentation()->url()));
            newThumbs.push_back(ui::BrowserPhoto::photoWithImage(record.thumbnail));
        }
    }
    photos = std::move(newPhotos);
    thumbs = std::move(newThumbs);
}

bool PhotoBrowserViewController::isBrowserAttached() const
{
    return browser && browser->parentViewController().get() == this;
}

void PhotoBrowserViewController::attachBrowser()
{
    browser->replacesBackButton = false;
    addChildViewController(browser);
    // A starting frame by idiom; fitBrowser at the end replaces it as soon as the album list
    // exists.
    const auto idiom = ui::Device::currentDevice().userInterfaceIdiom();
    if (idiom == ui::UserInterfaceIdiom::Pad)
        browser->view()->setFrame(ui::Rect(260, 0, 340, 600));
    else if (idiom == ui::UserInterfaceIdiom::Phone)
        browser->view()->setFrame(ui::Rect(150, 0, 450, 600));
    view()->addSubview(browser->view());
    // Container order: the child is added first, then its view, and only then is it told that the
    // move is complete.
    browser->didMoveToParentViewController(sharedFromThis());
    fitBrowser();
}

// The grid takes the room beside the album list, whatever the window's size.
void PhotoBrowserViewController::fitBrowser()
{
    auto table = albumListView.lock();
    if (!isBrowserAttached() || !table)
        return;
    const ui::Rect bounds = view()->bounds();
    const double left = table->frame().maxX() + 1;  // after the dividing line
    // For a list ending at 200 in bounds 800 wide, the grid starts at 201 and is 599 wide. In a
    // window narrower than the list the width stops at 0 instead of turning negative.
    browser->view()->setFrame(ui::Rect(left, bounds.minY(), std::max(0.0, bounds.maxX() - left), bounds.height()));
}

void PhotoBrowserViewController::albumSelected(ui::Sender& sender)
{
    // The tapped cell carries its row as its tag, set in cellForRowAtIndexPath, and that row is
    // the index into `albums`.
    if (auto* recognizer = sender.as<ui::GestureRecognizer>())
        if (auto* cell = recognizer->view())
            LoadAlbumWithIndex(cell->tag());
}

std::shared_ptr<ui::TableViewCell> PhotoBrowserViewController::cellForRowAtIndexPath(ui::TableView&,
    ui::IndexPath indexPath)
{
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "TableCell");
    const auto& album = albums[size_t(indexPath.row)];
    const size_t limit = ui::Device::currentDevice().isTablet() ? kTabletNameLimit : kPhoneNameLimit;
    cell->textLabel()->setText(albumCellText(album->name(), album->numberOfAssets(), limit));
    if (limit == kPhoneNameLimit) {
        // The phone's narrow list gives a cut name and its count a line each when they need it.
        cell->textLabel()->setFont(ui::Font::systemFontOfSize(15));
        cell->textLabel()->setNumberOfLines(2);
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setTag(indexPath.row);
    // The cell's recognizer refers to the screen weakly, so the screen's own cells do not keep it
    // alive.
    std::weak_ptr<PhotoBrowserViewController> weakSelf = sharedFromThis();
    cell->addGestureRecognizer(ui::TapGestureRecognizer::create([weakSelf](ui::Sender& sender) {
        if (auto self = weakSelf.lock())
            self->albumSelected(sender);
    }));
    cell->setUserInteractionEnabled(true);
    return cell;
}

std::shared_ptr<ui::BrowserPhoto> PhotoBrowserViewController::photoAtIndex(ui::PhotoBrowser&, unsigned long index)
{
    // An index past the end gives null, as happens once adjustPhoto has emptied the lists.
    return index < photos.size() ? photos[index] : nullptr;
}

std::shared_ptr<ui::BrowserPhoto> PhotoBrowserViewController::thumbPhotoAtIndex(ui::PhotoBrowser&, unsigned long index)
{
    return index < thumbs.size() ? thumbs[index] : nullptr;
}

// Displaying a photo is what opens it in the editor. The full-screen image is fetched on the
// background queue and comes back through the main run loop to adjustPhoto; a photo without a URL,
// or with one of another scheme, is left alone.
void PhotoBrowserViewController::didDisplayPhotoAtIndex(ui::PhotoBrowser&, unsigned long index)
{
    if (index >= photos.size())
        return;
    // A reference of its own keeps the photo alive in the background task even if the lists are
    // emptied meanwhile.
    auto photo = photos[index];
    if (!photo->photoURL())
        return;
    std::string scheme = photo->photoURL()->scheme();
    // URL schemes ignore case, so the text is lowered before it is compared.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return char(g_ascii_tolower(c)); });
    if (scheme != "assets-library")
        return;
    std::weak_ptr<PhotoBrowserViewController> weakSelf = sharedFromThis();
    foundation::BackgroundQueue::global().post([weakSelf, photo] {
        // Catches what is thrown while the library is made or asked, so that it is logged here
        // instead of leaving the queue's task.
        try {
            auto library = std::make_shared<photos::AssetsLibrary>();
            library->assetForURL(
                *photo->photoURL(),
                [weakSelf, photo, library](std::shared_ptr<photos::Asset> asset) {
                    // The image is made here, away from the main run loop. Without an asset or an
                    // image, nothing opens.
                    auto image = asset ? asset->defaultRepresentation()->fullScreenImage() : nullptr;
                    if (!image)
                        return;
                    foundation::RunLoop::main().post([weakSelf, photo, image] {
                        if (auto self = weakSelf.lock())
                            self->adjustPhoto(image, photo);
                    });
                },
                [](const photos::Error& error) {
                    foundation::SystemLog::printf("Failed to load photo: %s", error.description.c_str());
                });
        } catch (const std::exception& e) {
            foundation::SystemLog::printf("Photo from asset library error: %s", e.what());
        }
    });
}

void PhotoBrowserViewController::adjustPhoto(std::shared_ptr<const gfx::Image> image,
    std::shared_ptr<ui::BrowserPhoto> photo)
{
    // Lets go of the album's photos and thumbnails before the document is made; `photo` still
    // holds the one being opened.
    photos.clear();
    thumbs.clear();
    currentLoad.reset();
    std::optional<std::string> url;
    // The URL is optional: a photo without one still gives a document, only without its source.
    if (photo && photo->photoURL())
        url = photo->photoURL()->absoluteString();
    std::string error;
    auto document = makeImageDocument(std::move(image), false, url, &error);
    if (!document) {
        showPhotoCannotOpenAlert(error);
        return;
    }
    imageDocument = document;
    // Undone in the reverse order of attachBrowser. The browser object itself is kept, for
    // LoadAlbumWithIndex to attach again.
    if (isBrowserAttached()) {
        browser->willMoveToParentViewController(nullptr);
        browser->view()->removeFromSuperview();
        browser->removeFromParentViewController();
    }
    auto editor = AdjustmentsViewController::create();
    editor->setImageDocument(document);
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
}

}  // namespace app
