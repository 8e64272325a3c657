#pragma once
#include <functional>

namespace ui {

// Anything that can send an action: controls and gesture recognisers. Screens cast the sender to
// what they expect.
class Sender {
public:
    virtual ~Sender() = default;
};

using Action = std::function<void(Sender& sender)>;

}  // namespace ui
