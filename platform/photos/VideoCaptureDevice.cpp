/*
 * Captures camera frames on a thread of its own and keeps only the newest. start() opens the
 * device, settles the frame format and launches the thread, which waits for data, converts it to
 * four-byte pixels and publishes each result under a lock. latestFrame() hands out what was
 * published last, and stop() ends the thread before it closes the device. The sizes are fixed
 * before the thread starts, so it reads them without locking.
 */
#include "platform/photos/VideoCaptureDevice.h"

#include "platform/foundation/SystemLog.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace photos {

VideoCaptureDevice::VideoCaptureDevice(std::string devicePath) : devicePath_(std::move(devicePath)) {}

// The thread uses this object, so it must be joined before the members are destroyed.
VideoCaptureDevice::~VideoCaptureDevice() { stop(); }

bool VideoCaptureDevice::start()
{
    if (running_)
        return true;
    fd_ = v4l2_open(devicePath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        foundation::SystemLog::printf("Camera: cannot open %s: %s", devicePath_.c_str(), std::strerror(errno));
        return false;
    }
    // libv4l2 converts whatever the device sends into RGB; the device picks the size nearest ours.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = requestedWidth;
    format.fmt.pix.height = requestedHeight;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may change the request and still report success, so the format is checked again
    // and the size is taken from what it wrote back.
    if (v4l2_ioctl(fd_, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 ||
        format.fmt.pix.width == 0 || format.fmt.pix.height == 0) {
        foundation::SystemLog::printf("Camera: %s gives no RGB frames", devicePath_.c_str());
        v4l2_close(fd_);
        fd_ = -1;
        return false;
    }
    width_ = int(format.fmt.pix.width);
    height_ = int(format.fmt.pix.height);
    // Rows may be padded, so the driver's figure is used unless it is less than the pixels need:
    // 1920 bytes for a width of 640.
    bytesPerLine_ = std::max(int(format.fmt.pix.bytesperline), 3 * width_);
    // Set before the thread starts; otherwise capture() could see false and end at once.
    running_ = true;
    thread_ = std::thread([this] { capture(); });
    return true;
}

void VideoCaptureDevice::stop()
{
    // The exchange lets one caller through, so the join and the close happen once per start, and a
    // stop() without a start does nothing.
    if (!running_.exchange(false))
        return;
    if (thread_.joinable())
        thread_.join();
    // Only after the join, since the thread selects on and reads from this descriptor.
    v4l2_close(fd_);
    fd_ = -1;
}

std::shared_ptr<gfx::Image> VideoCaptureDevice::latestFrame()
{
    std::lock_guard guard(lock_);
    // Returns a shared pointer, so the caller's image outlives its replacement by a newer frame.
    // stop() leaves the last frame in place.
    return latest_;
}

void VideoCaptureDevice::capture()
{
    // One whole frame with its row padding; at 1920 bytes a row and 480 rows that is 921600 bytes.
    std::vector<uint8_t> frame(size_t(bytesPerLine_) * height_);
    while (running_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd_, &readable);
        // Wakes now and then, so that stop() is never kept waiting by a device that sends nothing.
        timeval timeout{0, 200000};
        int ready = ::select(fd_ + 1, &readable, nullptr, nullptr, &timeout);
        // A timeout or an interrupted wait goes back to the loop's test of running_.
        if (ready <= 0)
            continue;
        ssize_t got = v4l2_read(fd_, frame.data(), frame.size());
        // An incomplete frame is dropped rather than shown. The cast keeps the comparison signed,
        // so that -1 counts as short.
        if (got < ssize_t(frame.size())) {
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                foundation::SystemLog::printf("Camera: reading %s failed: %s", devicePath_.c_str(),
                    std::strerror(errno));
                // Ends the thread but leaves running_ true, so that stop() still joins it and
                // closes the device.
                break;
            }
            continue;
        }
        size_t stride = 4 * size_t(width_);
        std::vector<uint8_t> pixels(stride * height_);
        // Input rows advance by bytesPerLine_ to step over padding, while output rows are packed.
        // Alpha is 255, as the camera sends none.
        for (int y = 0; y < height_; ++y) {
            const uint8_t* in = frame.data() + size_t(y) * bytesPerLine_;
            uint8_t* out = pixels.data() + size_t(y) * stride;
            for (int x = 0; x < width_; ++x, in += 3, out += 4)
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
        }
        auto image = gfx::Image::create({width_, height_, stride}, std::move(pixels));
        // Taken only for the pointer swap, so latestFrame() never waits for a conversion.
        std::lock_guard guard(lock_);
        latest_ = std::move(image);
    }
}

}
