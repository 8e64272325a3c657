#include "platform/photos/Camera.h"

namespace photos {

bool Camera::isAvailable() { return false; }
std::unique_ptr<FrameSource> Camera::openFrameSource() { return nullptr; }
std::optional<std::string> Camera::firstCaptureDevice() { return std::nullopt; }
void Camera::setFrameSourceFactoryForTesting(FrameSourceFactory) {}

}
