#pragma once

#include <string>

namespace foundation {

// Where the application keeps its files, after the XDG base-directory rules: settings under the
// config folder, documents under the data folder, scratch files in a private temporary folder.
// Each call reads the environment afresh (tests point XDG_* or TMPDIR elsewhere) and creates the
// folder when it is missing.
class Folders {
public:
    // $XDG_CONFIG_HOME/lumarex (default ~/.config/lumarex).
    static std::string config();
    // $XDG_DATA_HOME/lumarex (default ~/.local/share/lumarex).
    static std::string data();
    static std::string documents();      // data()/Documents
    static std::string documentation();  // data()/Documentation
    // $TMPDIR (default /tmp) / lumarex-UID/, ending with "/".
    static std::string temporary();

    // Makes a folder and its missing parents; true when it exists afterwards.
    static bool makeFolder(const std::string& path);
    static std::string home();
};

}
