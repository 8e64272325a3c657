/*
 * Serves small versions of photos from a folder of PNG files and fills that folder as it goes. A
 * request turns the photo's path into a file URI, whose checksum names the entry; the entry's text
 * chunks must then match the URI and the photo's modification time. Otherwise the photo is
 * decoded, turned upright and fitted, then encoded with those chunks added. The new entry is
 * written beside its final place and renamed over the old one. No state is kept in memory between
 * calls.
 */
#include "platform/photos/ThumbnailCache.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/SystemLog.h"
#include "platform/graphics/ImageProperties.h"
#include "platform/graphics/PngCodec.h"
#include "platform/photos/FileWriting.h"
#include "platform/photos/PhotoDecoding.h"

#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <map>
#include <sys/stat.h>
#include <zlib.h>

namespace photos {

namespace {

using TextChunks = std::map<std::string, std::string>;

// Each byte is widened before its shift, so a high first byte cannot overflow int. The bytes 0, 0,
// 1, 2 give 258.
uint32_t readBigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// The tEXt chunks in front of the picture data; reading stops at the first IDAT, so checking an
// entry costs no decode.
TextChunks readTextChunks(std::string_view png)
{
    TextChunks text;
    auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
    // Skips the PNG signature, so that at points to the length field of the first chunk.
    size_t at = 8;
    // 12 is the size of a chunk without data: length, type and checksum, 4 bytes each. The
    // condition also keeps the subtraction below from wrapping.
    while (at + 12 <= png.size()) {
        uint32_t length = readBigEndian(bytes + at);
        std::string_view type = png.substr(at + 4, 4);
        // The length comes from the file, so one that runs past the end stops the reading; what
        // was found before it is still returned.
        if (type == "IDAT" || length > png.size() - at - 12)
            break;
        if (type == "tEXt") {
            std::string_view data = png.substr(at + 8, length);
            size_t zero = data.find('\0');
            // The NUL separates key from value; a chunk without one is ignored, and a repeated key
            // keeps its last value.
            if (zero != std::string_view::npos)
                text[std::string(data.substr(0, zero))] = std::string(data.substr(zero + 1));
        }
        at += 12 + length;
    }
    return text;
}

// The PNG with tEXt chunks put right after its header chunk.
std::vector<uint8_t> withTextChunks(const std::vector<uint8_t>& png, const TextChunks& text)
{
    // The input must hold at least these 33 bytes; the caller checks the size first.
    constexpr size_t headerEnd = 8 + 12 + 13;  // signature, then IHDR with its 13 bytes
    std::vector<uint8_t> out(png.begin(), png.begin() + headerEnd);
    for (const auto& [key, value] : text) {
        std::vector<uint8_t> chunk = {'t', 'E', 'X', 't'};
        chunk.insert(chunk.end(), key.begin(), key.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), value.begin(), value.end());
        // The length counts only the data, while the checksum covers the type as well.
        // "Thumb::MTime" with a ten-digit time has 12 + 1 + 10 = 23 bytes of data in a chunk of
        // 27.
        appendBigEndian(out, uint32_t(chunk.size() - 4));
        out.insert(out.end(), chunk.begin(), chunk.end());
        appendBigEndian(out, uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
    }
    out.insert(out.end(), png.begin() + headerEnd, png.end());
    return out;
}

// GLib escapes special characters and accepts only absolute paths; a failure gives "".
std::string fileURI(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

const char* sizeFolder(ThumbnailCache::Size size) { return size == ThumbnailCache::Size::Large ? "large" : "normal"; }

// Only puts the working directory in front. Links and ".." stay as they are, so two spellings of
// one path lead to two entries. getcwd allocates its buffer here, hence the free.
std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    std::string result = std::string(here ? here : "") + "/" + path;
    std::free(here);
    return result;
}

}

std::string ThumbnailCache::folder()
{
    // A relative value is ignored like an unset one.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base = cache && cache[0] == '/' ? cache : foundation::Folders::home() + "/.cache";
    return base + "/thumbnails";
}

// The name depends on the path alone, so the photo need not exist, and an edited photo keeps its
// entry path.
std::string ThumbnailCache::entryPath(const std::string& photoPath, Size size)
{
    std::string uri = fileURI(absolutePath(photoPath));
    gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
    std::string path = folder() + "/" + sizeFolder(size) + "/" + md5 + ".png";
    g_free(md5);
    return path;
}

std::shared_ptr<gfx::Image> ThumbnailCache::thumbnailForFile(const std::string& photoPath, Size size)
{
    std::string path = absolutePath(photoPath);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    std::string uri = fileURI(path);
    std::string mtime = std::to_string(static_cast<long long>(info.st_mtime));
    std::string entry = entryPath(path, size);

    // An entry counts only while it names this file and its modification time.
    if (auto cached = foundation::AtomicFile::read(entry)) {
        TextChunks text = readTextChunks(*cached);
        // A key missing from the entry reads as "", which never equals the time, so entries
        // without these chunks are made again. So are entries that match but do not decode.
        if (text["Thumb::URI"] == uri && text["Thumb::MTime"] == mtime) {
            auto image = gfx::PngCodec::decode({reinterpret_cast<const uint8_t*>(cached->data()), cached->size()});
            if (image)
                return image;
        }
    }

    std::optional<PhotoType> type = sniffPhotoType(path);
    if (!type)
        return nullptr;
    // PhotoFile joins its two parts with a slash, so the path is split at the last one: "/a/b.jpg"
    // becomes "/a" and "b.jpg". The path is absolute here, so there is always a slash to find.
    PhotoFile file{"", path, *type, {}};
    file.root = path.substr(0, path.rfind('/'));
    file.relativePath = path.substr(path.rfind('/') + 1);
    gfx::ImageOrientation orientation = gfx::ImageOrientation::Up;
    if (auto metadata = gfx::ImageProperties::readFile(path)) {
        auto found = metadata->find(gfx::imageProperty::Orientation);
        if (found != metadata->end() && found->is_number_integer())
            orientation = gfx::orientationFromExif(found->get<int>());
    }
    // The enum's value is the side of the box in pixels.
    int side = int(size);
    auto thumbnail = decodeUprightFitted(file, orientation, {side, side});
    if (!thumbnail)
        return nullptr;

    std::vector<uint8_t> png = gfx::PngCodec::encode(*thumbnail, nullptr, gfx::PngCodec::Compression::Fast);
    // withTextChunks copies the first 33 bytes unconditionally, so a shorter encoding is not
    // stored.
    if (png.size() > 33) {
        png = withTextChunks(png, {{"Thumb::URI", uri}, {"Thumb::MTime", mtime}, {"Software", "Lumarex FX"}});
        std::string entryFolder = folder() + "/" + sizeFolder(size);
        int error = 0;
        // The cache is private to the user, as the thumbnail rules ask.
        if (::g_mkdir_with_parents(entryFolder.c_str(), 0700) == 0) {
            // The temporary file shares the entry's folder because rename works only within one
            // file system; it replaces an old entry in one step, so readers see either the old or
            // the new one. The mode is narrowed before the rename, as writeTemporaryFile leaves
            // 0644. Flushing is skipped since an entry can be made again.
            if (auto temporary = writeTemporaryFile(entryFolder, "thumbnail", png, error, Flush::No)) {
                ::chmod(temporary->c_str(), 0600);
                if (::rename(temporary->c_str(), entry.c_str()) != 0)
                    ::unlink(temporary->c_str());
            }
        }
        if (error != 0)
            foundation::SystemLog::printf("Thumbnail cache: cannot store %s: %s", entry.c_str(), std::strerror(error));
    }
    return thumbnail;
}

}
