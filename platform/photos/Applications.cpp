/*
 * Finds the desktop applications that can open a file or URL, and launches them, through GIO. For
 * a file, the content type is worked out first, then the default application and the others
 * registered for that type are listed with their names and icons. The id in such an entry is what
 * openFile takes to launch the application. Launch failures are logged and returned as false.
 */
#include "platform/photos/Applications.h"

#include "platform/foundation/SystemLog.h"
#include "platform/graphics/PngCodec.h"
#include "platform/photos/PhotoFile.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace photos {

namespace {

// The content type of a file by its first bytes and its name, as file managers tell it; photos by
// the library's own test, which needs no MIME database.
std::string contentTypeOf(const std::string& path)
{
    if (std::optional<PhotoType> photo = sniffPhotoType(path))
        return *photo == PhotoType::Png ? "image/png" : "image/jpeg";
    unsigned char head[4096];
    ssize_t got = 0;
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // A failed read counts as no bytes, which leaves the guess to the name.
        got = std::max<ssize_t>(0, ::read(fd, head, sizeof head));
        ::close(fd);
    }
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), head, size_t(got), &uncertain);
    std::string result = type ? type : "";
    g_free(type);
    return result;
}

// The order is the search order: the user's data folder before the system ones, every hicolor
// folder before any pixmaps folder, and 48x48 first among the sizes.
std::vector<std::string> iconFolders()
{
    std::vector<std::string> bases;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        bases.push_back(home);
    else if (const char* user = std::getenv("HOME"))
        bases.push_back(std::string(user) + "/.local/share");
    std::string dirs = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS")
                                                                                     : "/usr/local/share:/usr/share";
    // Empty pieces are skipped, so "/a::/b" gives /a and /b. Stepping past the colon takes start
    // beyond the size after the last piece, which ends the loop.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (end > start)
            bases.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> folders;
    for (const std::string& base : bases)
        for (const char* size : {"48x48", "64x64", "32x32", "128x128", "256x256"})
            folders.push_back(base + "/icons/hicolor/" + size + "/apps/");
    for (const std::string& base : bases)
        folders.push_back(base + "/pixmaps/");
    return folders;
}

// The first PNG that the icon names: a file, or a name of the hicolor theme or the pixmaps.
std::shared_ptr<gfx::Image> loadIcon(GIcon* icon)
{
    if (!icon)
        return nullptr;
    // The path is null for a file without a local path, and then there is no icon.
    if (G_IS_FILE_ICON(icon)) {
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        std::shared_ptr<gfx::Image> image = path ? gfx::PngCodec::decodeFile(path) : nullptr;
        g_free(path);
        return image;
    }
    if (!G_IS_THEMED_ICON(icon))
        return nullptr;
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    std::vector<std::string> folders = iconFolders();
    // Names are tried in the theme's order, each through all folders before the next. A file that
    // exists but does not decode does not end the search.
    for (size_t i = 0; names && names[i]; ++i) {
        std::string name = names[i];
        if (!name.empty() && name[0] == '/') {
            if (auto image = gfx::PngCodec::decodeFile(name))
                return image;
            continue;
        }
        for (const std::string& folder : folders) {
            std::string path = folder + name + ".png";
            if (::access(path.c_str(), R_OK) == 0)
                if (auto image = gfx::PngCodec::decodeFile(path))
                    return image;
        }
    }
    return nullptr;
}

Applications::Info infoOf(GAppInfo* app)
{
    const char* id = g_app_info_get_id(app);
    // The name and icon are borrowed from the application, so nothing is released here.
    return {id ? id : "", g_app_info_get_name(app) ? g_app_info_get_name(app) : "", loadIcon(g_app_info_get_icon(app))};
}

}

std::vector<Applications::Info> Applications::forFile(const std::string& path)
{
    std::string type = contentTypeOf(path);
    if (type.empty())
        return {};
    std::vector<Info> found;
    GAppInfo* preferred = g_app_info_get_default_for_type(type.c_str(), FALSE);
    // Put first so that the default application heads the list.
    if (preferred && g_app_info_should_show(preferred))
        found.push_back(infoOf(preferred));
    GList* all = g_app_info_get_all_for_type(type.c_str());
    for (GList* item = all; item; item = item->next) {
        auto* app = G_APP_INFO(item->data);
        // The full list can hold the default too, so it is skipped here to avoid a second entry. A
        // default that should not be shown is left out altogether.
        if (!g_app_info_should_show(app) || (preferred && g_app_info_equal(app, preferred)))
            continue;
        found.push_back(infoOf(app));
    }
    // Both the list and its elements are owned here; preferred has a reference of its own and is
    // needed until the loop is done.
    g_list_free_full(all, g_object_unref);
    if (preferred)
        g_object_unref(preferred);
    return found;
}

bool Applications::openFile(const std::string& applicationId, const std::string& path)
{
    GDesktopAppInfo* app = g_desktop_app_info_new(applicationId.c_str());
    // No application is installed under this id; this case returns without a log line.
    if (!app)
        return false;
    GFile* file = g_file_new_for_path(path.c_str());
    // A one-element list on the stack is enough, as the launch only reads it; it must not go to
    // g_list_free.
    GList files = {file, nullptr, nullptr};
    GError* error = nullptr;
    bool launched = g_app_info_launch(G_APP_INFO(app), &files, nullptr, &error);
    if (!launched) {
        foundation::SystemLog::printf("Cannot open %s with %s: %s", path.c_str(), applicationId.c_str(),
            error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    g_object_unref(file);
    g_object_unref(app);
    return launched;
}

bool Applications::canOpenURL(const foundation::Url& url)
{
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(url.scheme().c_str());
    if (!handler)
        return false;
    // Only the handler's existence matters, but the lookup returns a reference that has to be
    // released.
    g_object_unref(handler);
    return true;
}

bool Applications::openURL(const foundation::Url& url)
{
    GError* error = nullptr;
    // GIO picks the default handler by the scheme. True means that the launch succeeded, not that
    // the application could show the address.
    bool opened = g_app_info_launch_default_for_uri(url.absoluteString().c_str(), nullptr, &error);
    if (!opened) {
        foundation::SystemLog::printf("Cannot open %s: %s", url.absoluteString().c_str(),
            error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    return opened;
}

}
