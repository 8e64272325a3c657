#pragma once
#include <memory>
#include <string>

#include "platform/ui/InterfaceBindings.h"

namespace ui {

class ViewController;

// Builds a controller's view tree from resources/ui/NAME.json (NAME~phone.json or
// NAME~tablet.json first, by the device idiom) and connects outlets and actions through the
// controller's declared bindings. Every mistake is an InterfaceError naming the file and the view.
// The view types, their properties and the gesture types below are the toolkit's own; each class
// registers its type and properties beside itself (InterfaceRegistry.h), and a screen's own view
// classes are added the same way, with no change here.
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
// Properties: every view: backgroundColor, alpha, hidden, tag, userInteractionEnabled,
//   clipsToBounds, accessibilityLabel, autoresizingMask (["flexibleWidth", ...]),
//   translatesAutoresizingMaskIntoConstraints; controls: enabled, selected; Label: text,
//   textColor, font ({"size": 18, "bold": true}), textAlignment (left|center|right), numberOfLines,
//   shadowColor, shadowOffset; Button: buttonType (custom|system), and per state (a value, or
//   {"normal": v, "highlighted": v, "selected": v, "disabled": v}) title, titleColor, image,
//   backgroundImage, plus font and tintColor; ImageView: image, contentMode (scaleToFill|aspectFit|
//   aspectFill|center|left); Slider: minimumValue, maximumValue, value, continuous,
//   minimumTrackTintColor, maximumTrackTintColor, thumbTintColor; Switch: on, onTintColor;
//   ScrollView (and TableView): contentSize, bounces, scrollEnabled, alwaysBounceVertical,
//   alwaysBounceHorizontal, delegate ("owner": the loading controller); TableView: style (plain|grouped), rowHeight,
//   sectionHeaderHeight, separatorColor, separatorStyle (none|singleLine), dataSource ("owner");
//   PickerView: showsSelectionIndicator, textColor, dataSource and delegate ("owner");
//   ActivityIndicatorView: style (whiteLarge|white|gray), hidesWhenStopped, animating, color.
// Layer: cornerRadius, borderWidth, borderColor, masksToBounds, shadowColor, shadowOpacity,
//   shadowRadius, shadowOffset, opacity, gradient ({"colors": [...], "locations": [...]}; it fills the view as the view
//   resizes).
// Label texts and button titles are keys of the main bundle\'s string table.
// Colours: "white", "black", "clear", "#rrggbb", "#rrggbbaa", [r, g, b, a] or {"white": w, "alpha": a}.
// Events: touchDown, touchUpInside, touchUpOutside, touchCancel, touchDragInside, touchDragOutside,
//   valueChanged. Constraint attributes: left, right, top, bottom, leading, trailing, width, height,
//   centerX, centerY; size constraints without "to" sit on the view, the others on the nearest
//   common ancestor.
class InterfaceLoader {
public:
    static std::shared_ptr<View> load(const std::string& name, ViewController& owner);
    // The file that load would read, or empty.
    static std::string pathFor(const std::string& name);
    // Parses a file at a path (tests); `owner` supplies the bindings.
    static std::shared_ptr<View> loadFile(const std::string& path, ViewController& owner);
};

}  // namespace ui
