#include "platform/photos/VideoCaptureDevice.h"

namespace photos {

VideoCaptureDevice::VideoCaptureDevice(std::string devicePath) : devicePath_(std::move(devicePath)) {}
VideoCaptureDevice::~VideoCaptureDevice() { stop(); }
bool VideoCaptureDevice::start() { return false; }
void VideoCaptureDevice::stop() {}
std::shared_ptr<gfx::Image> VideoCaptureDevice::latestFrame() { return nullptr; }
void VideoCaptureDevice::capture() {}

}
