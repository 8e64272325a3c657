#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/ui/GraphicsTypes.h"

namespace ui {

class DocumentInteractionController;
class PopoverController;
class PopoverControllerDelegate;
class View;
class ViewController;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    // Where a preview of the file would be shown.
    virtual std::shared_ptr<ViewController> documentInteractionControllerViewControllerForPreview(
        DocumentInteractionController&)
    {
        return nullptr;
    }
    virtual std::shared_ptr<View> documentInteractionControllerViewForPreview(DocumentInteractionController&)
    {
        return nullptr;
    }
    virtual Rect documentInteractionControllerRectForPreview(DocumentInteractionController&) { return {}; }
    // The open-in menu is about to show, and has gone (by a choice or a tap outside).
    virtual void documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) {}
    virtual void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) {}
};

// Offers a file to the other applications of the desktop: the open-in menu is a popover listing,
// with their names and icons, the applications registered for the file's content type; a tap
// starts the application with the file and closes the menu.
class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController> {
public:
    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(foundation::Url url);
    explicit DocumentInteractionController(foundation::Url url);
    ~DocumentInteractionController();

    const foundation::Url& URL() const { return url_; }
    void setURL(foundation::Url url) { url_ = std::move(url); }
    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // The document type and annotation are kept for the receiving application; the menu lists
    // applications by the file's content type.
    const std::string& UTI() const { return uti_; }
    void setUTI(std::string uti) { uti_ = std::move(uti); }
    const foundation::Json& annotation() const { return annotation_; }
    void setAnnotation(foundation::Json annotation) { annotation_ = std::move(annotation); }

    // Shows the menu pointing at the rectangle (in the view's own coordinates); false, showing
    // nothing, when no application takes the file.
    bool presentOpenInMenuFromRect(Rect rect, View& inView, bool animated);
    void dismissMenuAnimated(bool animated);
    // The menu's popover while it is up (tests).
    const std::shared_ptr<PopoverController>& menuPopover() const { return popover_; }

private:
    void menuDidGo();

    foundation::Url url_;
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
    std::string uti_;
    foundation::Json annotation_;
    std::shared_ptr<PopoverController> popover_;
    std::shared_ptr<PopoverControllerDelegate> dismissal_;
};

}  // namespace ui
