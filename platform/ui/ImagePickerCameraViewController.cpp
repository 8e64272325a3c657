/*
 * Shows a live camera preview over a bar with a shutter and a Cancel button, and hands the
 * captured frame to the picker. loadView builds the views, viewDidLoad wires the buttons and opens
 * the frame source, and the appearance methods start and stop it together with the preview timer.
 * running_ is true from a successful start until the stop; updatePreview and takePicture return
 * early without it, which is why they use source_ without a null check. With no source, or one
 * that fails to start, the screen stays up with a message and a disabled shutter.
 */
#include "platform/ui/ImagePickerCameraViewController.h"

#include <algorithm>
#include <chrono>
#include <numbers>

#include "platform/foundation/Timer.h"
#include "platform/photos/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

namespace ui {

namespace {

// A white ring around a white disc, as camera shutters look; the disc greys while pressed.
class ShutterButton : public Button {
    UI_CREATABLE(ShutterButton)
public:
    void draw(cairo_t* cr) const override
    {
        Rect b = bounds();
        double radius = std::min(b.width(), b.height()) / 2;
        double alpha = isEnabled() ? 1 : 0.35;
        // A stroke straddles its path: on the 70 point button the ring of width 4 at radius 32.5
        // covers 30.5 to 34.5, and the disc of radius 27 leaves a gap of 3.5 inside it.
        cairo_arc(cr, b.midX(), b.midY(), radius - 2.5, 0, 2 * std::numbers::pi);
        cairo_set_line_width(cr, 4);
        renderer::setSource(cr, Color::white(), alpha);
        cairo_stroke(cr);
        cairo_arc(cr, b.midX(), b.midY(), radius - 8, 0, 2 * std::numbers::pi);
        renderer::setSource(cr, isHighlighted() ? Color::grey(0.7) : Color::white(), alpha);
        cairo_fill(cr);
    }

protected:
    ShutterButton() : Button(Rect(0, 0, 70, 70)) { setAccessibilityLabel("Take Photo"); }
};

}  // namespace

ImagePickerCameraViewController::ImagePickerCameraViewController(std::weak_ptr<ImagePickerController> picker)
    : picker_(std::move(picker))
{
}

// Repeats the work of viewDidDisappear for a screen destroyed while it is still showing, so that
// neither the timer nor the device is left running.
ImagePickerCameraViewController::~ImagePickerCameraViewController()
{
    if (timer_)
        timer_->invalidate();
    if (source_ && running_)
        source_->stop();
}

void ImagePickerCameraViewController::loadView()
{
    auto root = View::create(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::black());
    Rect b = root->bounds();

    preview_ = ImageView::create(Rect(0, 0, b.width(), b.height() - barHeight));
    preview_->setContentMode(ContentMode::ScaleAspectFit);
    preview_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    preview_->setAccessibilityLabel("Camera preview");
    root->addSubview(preview_);

    // Covers the same area as the preview and is added after it, so the text lies on top. It stays
    // hidden until showNoCamera needs it.
    message_ = Label::create(preview_->frame());
    message_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    message_->setTextAlignment(TextAlignment::Center);
    message_->setTextColor(Color::grey(0.7));
    message_->setFont(Font::systemFontOfSize(17));
    message_->setHidden(true);
    root->addSubview(message_);

    auto bar = View::create(Rect(0, b.height() - barHeight, b.width(), barHeight));
    bar->setBackgroundColor(Color::grey(0.08));
    bar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    root->addSubview(bar);

    shutter_ = ShutterButton::create();
    // The centre is given in the bar's own coordinates, hence half the bar's height and not a
    // position in the root view.
    shutter_->setCenter({b.width() / 2, barHeight / 2});
    shutter_->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin);
    bar->addSubview(shutter_);

    cancel_ = Button::create(Rect(8, (barHeight - 44) / 2, 84, 44), ButtonType::Custom);
    cancel_->setTitle("Cancel", ControlStateNormal);
    cancel_->setTitleColor(Color::white(), ControlStateNormal);
    cancel_->setTitleColor(Color::grey(0.6), ControlStateHighlighted);
    cancel_->setTitleFont(Font::systemFontOfSize(18));
    cancel_->setAccessibilityLabel("Cancel");
    bar->addSubview(cancel_);
    setView(root);
}

void ImagePickerCameraViewController::viewDidLoad()
{
    // The screen owns the shutter, and the shutter owns its action; a strong reference here would
    // close the circle and keep the screen alive for good.
    std::weak_ptr<ImagePickerCameraViewController> weakSelf = sharedFromThis();
    shutter_->addTarget(
        [weakSelf](Sender&) {
            if (auto self = weakSelf.lock())
                self->takePicture();
        },
        ControlEventTouchUpInside);
    // Cancel needs only the picker, so it goes on working when there is no camera.
    std::weak_ptr<ImagePickerController> picker = picker_;
    cancel_->addTarget(
        [picker](Sender&) {
            if (auto p = picker.lock())
                p->cancel();
        },
        ControlEventTouchUpInside);

    source_ = photos::Camera::openFrameSource();
    if (!source_)
        showNoCamera();
}

void ImagePickerCameraViewController::showNoCamera()
{
    message_->setText("No camera");
    message_->setHidden(false);
    shutter_->setEnabled(false);
}

// The device captures only while the screen shows.
void ImagePickerCameraViewController::viewWillAppear(bool)
{
    // A repeated call while running must not start the source again or replace a timer that is
    // still firing.
    if (!source_ || running_)
        return;
    running_ = source_->start();
    if (!running_) {
        showNoCamera();
        return;
    }
    std::weak_ptr<ImagePickerCameraViewController> weakSelf = sharedFromThis();
    auto interval =
        std::chrono::duration_cast<foundation::Timer::Clock::duration>(std::chrono::duration<double>(previewInterval));
    // The timer repeats until told to stop, so it cancels itself if it finds the screen gone.
    timer_ = foundation::Timer::schedule(interval, true, [weakSelf](foundation::Timer& timer) {
        if (auto self = weakSelf.lock())
            self->updatePreview();
        else
            timer.invalidate();
    });
    // Shows a frame at once if the source already has one, without waiting for the timer's first
    // turn.
    updatePreview();
}

void ImagePickerCameraViewController::viewDidDisappear(bool)
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    // The flag is set only by a successful start, so it also proves that source_ is not null, and
    // a source that never started is not stopped.
    if (running_)
        source_->stop();
    running_ = false;
}

void ImagePickerCameraViewController::updatePreview()
{
    if (!running_)
        return;
    auto frame = source_->latestFrame();
    // The source may hand out the same image on several turns; comparing pointers avoids setting
    // it again. With no frame the last picture stays up.
    if (frame && frame != preview_->image())
        preview_->setImage(frame);
}

void ImagePickerCameraViewController::takePicture()
{
    if (!running_)
        return;
    // Asks the source afresh, so the picture can be newer than the frame on screen. Before the
    // first frame arrives a press does nothing.
    auto frame = source_->latestFrame();
    if (!frame)
        return;
    // The picker is held weakly; if it has gone, the frame is dropped.
    if (auto picker = picker_.lock())
        picker->finishPicking(frame);
}

}  // namespace ui
