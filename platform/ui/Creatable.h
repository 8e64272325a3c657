#pragma once
#include <memory>
#include <type_traits>
#include <utility>

// Views, view controllers, popovers, alerts and gesture recognisers live in shared ownership: the
// tree, the screens and the loader hand them around as std::shared_ptr and reach back through
// weak_from_this. Such a class is made only through its static create(...), which forwards to a
// protected constructor, so a stack object or a bare `new` does not compile.
//
// Every such class names itself at the top of its body, subclasses too (a subclass that does not
// would inherit its base's create() and get a base object). sharedFromThis() gives the object as
// its own class, so a screen hands itself to a delegate slot without a cast:
//
//     class CropOverlayView : public View {
//         UI_CREATABLE(CropOverlayView)
//     public:
//         ...
//     protected:
//         explicit CropOverlayView(Rect frame = {});
//     };
//     auto overlay = CropOverlayView::create(Rect(0, 0, 320, 320));
#define UI_CREATABLE(Class)                                                                                            \
public:                                                                                                                \
    /* The class create() makes; the interface registry checks that a registered class declares it. */                 \
    using CreatedType = Class;                                                                                         \
    template <class... Args>                                                                                           \
    static std::shared_ptr<Class> create(Args&&... args)                                                               \
    {                                                                                                                  \
        return std::shared_ptr<Class>(new Class(std::forward<Args>(args)...));                                         \
    }                                                                                                                  \
    /* This object as its own class, for handing itself to a delegate or a weak capture. */                            \
    std::shared_ptr<Class> sharedFromThis() { return std::static_pointer_cast<Class>(shared_from_this()); }

namespace ui {

// Whether T declares UI_CREATABLE(T) itself rather than inheriting a base's.
template <class T>
concept Creatable = std::is_same_v<typename T::CreatedType, T>;

}  // namespace ui
