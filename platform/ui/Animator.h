#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/GraphicsTypes.h"
#include "platform/ui/TimingFunction.h"

namespace ui {

class View;
class Layer;

// Runs the animations of every view: keeps what moves from where to where, answers presentation
// values for drawing, and finishes animations (calling their completions) when the animation clock
// passes their end. The clock is the backend's: the run loop's time in a window, a virtual clock
// in tests.
class Animator {
public:
    static Animator& shared();

    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    // Seconds; the main run loop's clock unless another is set.
    double now() const;

    // Finishes what has ended and runs completions. Backends call it before each frame.
    void tick();
    bool hasRunningAnimations() const;
    // The clock time at which the next animation ends, if any runs.
    std::optional<double> nextEndTime() const;

    // Used by View.
    void beginGroup(double duration, double delay);
    void endGroup(std::function<void(bool)> completion);
    bool isCollecting() const { return !openGroups_.empty(); }
    void animateAlpha(View& view, double from);
    void animateFrame(View& view, Rect from);
    void animateBackground(View& view, std::optional<Color> from);
    std::optional<double> presentationAlpha(const View& view) const;
    std::optional<Rect> presentationFrame(const View& view) const;
    std::optional<std::optional<Color>> presentationBackground(const View& view) const;
    void forget(const View* view);
    void trackTransition(const std::shared_ptr<Layer>& layer);

private:
    enum class Property { Alpha, Frame, Background };
    struct Track {
        View* view;
        Property property;
        double fromAlpha = 0;
        Rect fromFrame{};
        std::optional<Color> fromColor;
        double start, delay, duration;
        int group;
    };
    struct Group {
        int id;
        int pending = 0;
        bool interrupted = false;
        bool closed = false;
        std::function<void(bool)> completion;
        double end = 0;
    };
    struct OpenGroup {
        int id;
        double duration, delay, start;
    };
    double progress(const Track& t) const;
    const Track* find(const View& view, Property p) const;
    void add(Track track);
    void finishTrack(size_t index, bool interrupted);

    std::function<double()> clock_;
    std::vector<Track> tracks_;
    std::vector<Group> groups_;
    std::vector<OpenGroup> openGroups_;
    std::vector<std::weak_ptr<Layer>> transitions_;
    int nextGroup_ = 1;
    TimingFunction curve_ = TimingFunction::easeInEaseOut();
};

}  // namespace ui
