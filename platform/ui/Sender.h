#pragma once
#include <functional>

namespace ui {

// Anything that can send an action: controls and gesture recognisers.
class Sender {
public:
    virtual ~Sender() = default;

    // The sender as the kind an action expects, or null when it is another kind: an action bound
    // to a slider reads `if (auto* slider = sender.as<Slider>())`, and one bound to two kinds of
    // sender tells them apart the same way.
    template <class T>
    T* as()
    {
        return dynamic_cast<T*>(this);
    }
    template <class T>
    const T* as() const
    {
        return dynamic_cast<const T*>(this);
    }
};

using Action = std::function<void(Sender& sender)>;

}  // namespace ui
