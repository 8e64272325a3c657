#pragma once

#include "platform/photos/FrameSource.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace photos {

// Capture from a Video4Linux2 device through libv4l2, which converts whatever the device sends to
// RGB. Frames are read on a thread of its own.
class VideoCaptureDevice : public FrameSource {
public:
    explicit VideoCaptureDevice(std::string devicePath);
    ~VideoCaptureDevice() override;

    bool start() override;
    void stop() override;
    std::shared_ptr<gfx::Image> latestFrame() override;

    // The size capture asks the device for; the device may choose another.
    static constexpr int requestedWidth = 1280;
    static constexpr int requestedHeight = 720;

private:
    void capture();

    std::string devicePath_;
    int fd_ = -1;
    int width_ = 0, height_ = 0, bytesPerLine_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex lock_;
    std::shared_ptr<gfx::Image> latest_;
};

}
