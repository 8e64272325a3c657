#pragma once

#include "platform/photos/FrameSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace photos {

// The device's camera: the first Video4Linux2 capture device, or a frame source that a test puts
// in its place.
class Camera {
public:
    using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

    // True when a frame source can be had: a test's factory, or a capture device.
    static bool isAvailable();
    // A new, not yet started frame source; null without a camera.
    static std::unique_ptr<FrameSource> openFrameSource();
    // The first /dev/video* node that can capture video; none without one.
    static std::optional<std::string> firstCaptureDevice();

    // Tests: frame sources come from this factory until it is reset with an empty one.
    static void setFrameSourceFactoryForTesting(FrameSourceFactory factory);
};

}
