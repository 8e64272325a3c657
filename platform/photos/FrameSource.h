#pragma once

#include "platform/graphics/Image.h"

#include <memory>

namespace photos {

// Frames from a camera: started, then polled for the newest frame.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // False when capture cannot start.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // The newest frame (orientation Up), or null before the first one. Thread-safe.
    virtual std::shared_ptr<gfx::Image> latestFrame() = 0;
};

}
