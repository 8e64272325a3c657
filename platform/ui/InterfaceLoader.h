#pragma once
#include <memory>
#include <string>

#include "platform/ui/InterfaceBindings.h"

namespace ui {

class ViewController;

// Builds a controller's view tree from resources/ui/NAME.json (NAME~phone.json or
// NAME~tablet.json first, by the device idiom) and connects outlets and actions through the
// controller's declared bindings. Every mistake is an InterfaceError naming the file and the view.
//
// The file: {"view": "outlet or id of the controller's view (default: the first)",
//            "views": [VIEW, ...]}
// VIEW: {"type": "View|Label|Button|ImageView|Slider|Switch|ScrollView|TableView|PickerView|
//                 ActivityIndicatorView", "id": "...", "outlet": "...",
//        "outletCollection": "...", "frame": [x, y, w, h], "properties": {...},
//        "layer": {...}, "actions": [{"event": "touchUpInside", "method": "name"}],
//        "gestures": [{"type": "tap|pan|swipe", "action": "name", "direction": [...], "outlet": "..."}],
//        "constraints": [{"attribute": "leading", "to": "superview|ID", "toAttribute": "leading",
//                         "multiplier": 1, "constant": 0, "outlet": "..."}],
//        "subviews": [VIEW, ...]}
class InterfaceLoader {
public:
    static std::shared_ptr<View> load(const std::string& name, ViewController& owner);
    // The file that load would read, or empty.
    static std::string pathFor(const std::string& name);
    // Parses a file at a path (tests); `owner` supplies the bindings.
    static std::shared_ptr<View> loadFile(const std::string& path, ViewController& owner);
};

}  // namespace ui
