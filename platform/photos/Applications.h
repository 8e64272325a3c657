#pragma once

#include "platform/foundation/Url.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace photos {

// The other applications of the desktop, from the freedesktop MIME and application registry
// (through GIO): which can open a file, and the user's handler for a URL scheme.
class Applications {
public:
    struct Info {
        std::string id;    // the desktop entry's id, "name.desktop"
        std::string name;  // as the desktop entry shows it
        // The entry's icon (PNG icons of the icon theme or pixmaps), null when none is found.
        std::shared_ptr<gfx::Image> icon;
    };

    // Applications registered for the file's content type (by its bytes and name), the default
    // one first.
    static std::vector<Info> forFile(const std::string& path);
    // Starts the application with the file; false when it cannot be started.
    static bool openFile(const std::string& applicationId, const std::string& path);

    // Whether some application handles the URL's scheme.
    static bool canOpenURL(const foundation::Url& url);
    // Hands the URL to the user's handler for its scheme (the browser for web pages).
    static bool openURL(const foundation::Url& url);
};

}
