/*
 * Finds the camera: a factory set by a test comes first, and otherwise the /dev nodes are searched
 * afresh on each call, lowest number first, until one reports video capture. A device found by
 * isAvailable can therefore be gone when openFrameSource looks again, which then returns null.
 */
#include "platform/photos/Camera.h"

#include "platform/photos/VideoCaptureDevice.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

namespace photos {

namespace {

std::mutex factoryLock;
Camera::FrameSourceFactory testFactory;

// Returns a copy, so that the factory runs after the lock is released and may itself call the
// setter.
Camera::FrameSourceFactory currentFactory()
{
    std::lock_guard guard(factoryLock);
    return testFactory;
}

bool canCapture(const std::string& path)
{
    // A node that the user may not open for reading and writing counts as no camera.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability capability{};
    bool capture = false;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // A device with several nodes says per node what this one does.
        uint32_t caps =
            (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
    }
    ::close(fd);
    return capture;
}

}

std::optional<std::string> Camera::firstCaptureDevice()
{
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ignored)) {
        std::string name = entry.path().filename().string();
        // The bare name video is dropped by its size, because all_of accepts an empty range and
        // stoi would then have no digits to read.
        if (name.rfind("video", 0) != 0 || name.size() == 5 ||
            !std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        nodes.emplace_back(std::stoi(name.substr(5)), entry.path().string());
    }
    // Sorts by number: video2 comes before video10, which sorting by name would reverse.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [number, path] : nodes)
        if (canCapture(path))
            return path;
    return std::nullopt;
}

bool Camera::isAvailable() { return currentFactory() || firstCaptureDevice(); }

std::unique_ptr<FrameSource> Camera::openFrameSource()
{
    if (FrameSourceFactory factory = currentFactory())
        return factory();
    if (std::optional<std::string> device = firstCaptureDevice())
        return std::make_unique<VideoCaptureDevice>(*device);
    return nullptr;
}

void Camera::setFrameSourceFactoryForTesting(FrameSourceFactory factory)
{
    std::lock_guard guard(factoryLock);
    testFactory = std::move(factory);
}

}
