/*
 * Computes in-between values for view properties from a stored start value and the view's current
 * one. An animation is recorded by beginGroup, then the animate methods, then endGroup, and each
 * track takes its timing from the innermost open group. Drawing asks the presentation methods for
 * the value at the present moment, while tick removes what has ended and runs completions. Tracks
 * and groups are tied by id and a pending count, which has to go down whenever a track is removed.
 */
#include "platform/ui/Animator.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace ui {

Animator& Animator::shared()
{
    static Animator animator;
    return animator;
}

double Animator::now() const
{
    if (clock_)
        return clock_();
    return std::chrono::duration<double>(foundation::RunLoop::main().now().time_since_epoch()).count();
}

void Animator::beginGroup(double duration, double delay)
{
    Group g;
    g.id = nextGroup_++;
    groups_.push_back(std::move(g));
    // The clock is read once here, so all tracks of the group start at the same instant however
    // long the block takes to run.
    openGroups_.push_back({groups_.back().id, duration, delay, now()});
}

void Animator::endGroup(std::function<void(bool)> completion)
{
    // Groups nest as a stack, so this closes the one opened last; calling it without a matching
    // beginGroup is not allowed.
    OpenGroup open = openGroups_.back();
    openGroups_.pop_back();
    for (auto& g : groups_) {
        if (g.id != open.id)
            continue;
        g.completion = std::move(completion);
        g.closed = true;
        // The end is kept on the group itself, so a block that animated nothing still waits out
        // its delay and duration before its completion runs.
        g.end = open.start + open.delay + open.duration;
    }
}

void Animator::add(Track track)
{
    // A view has at most one track per property. The older one is ended as interrupted, so its
    // group's completion receives false.
    for (size_t i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i].view == track.view && tracks_[i].property == track.property) {
            finishTrack(i, true);
            break;
        }
    }
    // Needs an open group; callers can check isCollecting first.
    const OpenGroup& open = openGroups_.back();
    track.start = open.start;
    track.delay = open.delay;
    track.duration = open.duration;
    track.group = open.id;
    for (auto& g : groups_)
        if (g.id == open.id)
            g.pending++;
    tracks_.push_back(track);
    track.view->setNeedsDisplay();
}

void Animator::animateAlpha(View& view, double from)
{
    Track t{&view, Property::Alpha, from, {}, {}, 0, 0, 0, 0};
    add(t);
}

void Animator::animateFrame(View& view, Rect from)
{
    Track t{&view, Property::Frame, 0, from, {}, 0, 0, 0, 0};
    add(t);
}

void Animator::animateBackground(View& view, std::optional<Color> from)
{
    Track t{&view, Property::Background, 0, {}, from, 0, 0, 0, 0};
    add(t);
}

double Animator::progress(const Track& t) const
{
    // With start 10, delay 0.5 and duration 2, the result is 0 up to 10.5, the curve's value at
    // 0.5 when the clock reads 11.5, and 1 from 12.5 on.
    double elapsed = now() - t.start - t.delay;
    if (elapsed <= 0)
        return 0;
    if (t.duration <= 0 || elapsed >= t.duration)
        return 1;
    return curve_.valueAt(elapsed / t.duration);
}

const Animator::Track* Animator::find(const View& view, Property p) const
{
    for (auto& t : tracks_)
        if (t.view == &view && t.property == p)
            return &t;
    return nullptr;
}

static double mix(double a, double b, double p) { return a + (b - a) * p; }

std::optional<double> Animator::presentationAlpha(const View& view) const
{
    const Track* t = find(view, Property::Alpha);
    if (!t)
        return std::nullopt;
    // The target is not stored in the track but read from the view, which already holds its final
    // value.
    return mix(t->fromAlpha, view.alpha(), progress(*t));
}

std::optional<Rect> Animator::presentationFrame(const View& view) const
{
    const Track* t = find(view, Property::Frame);
    if (!t)
        return std::nullopt;
    double p = progress(*t);
    Rect to = view.frame();
    return Rect(mix(t->fromFrame.origin.x, to.origin.x, p), mix(t->fromFrame.origin.y, to.origin.y, p),
        mix(t->fromFrame.size.width, to.size.width, p), mix(t->fromFrame.size.height, to.size.height, p));
}

std::optional<std::optional<Color>> Animator::presentationBackground(const View& view) const
{
    // An empty outer optional means no animation is running, so the caller should use the view's
    // own background.
    const Track* t = find(view, Property::Background);
    if (!t)
        return std::nullopt;
    double p = progress(*t);
    // A missing colour animates as clear of the other end's hue.
    std::optional<Color> toOpt = view.backgroundColor();
    // Going from no colour to red starts at red with alpha 0, so only the opacity changes and no
    // other hue shows on the way.
    Color from = t->fromColor.value_or(toOpt ? toOpt->withAlpha(0) : Color::clear());
    Color to = toOpt.value_or(from.withAlpha(0));
    return std::optional<Color>(Color::rgb(mix(from.red(), to.red(), p), mix(from.green(), to.green(), p),
        mix(from.blue(), to.blue(), p), mix(from.alpha(), to.alpha(), p)));
}

void Animator::finishTrack(size_t index, bool interrupted)
{
    int group = tracks_[index].group;
    tracks_[index].view->setNeedsDisplay();
    tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& g : groups_) {
        if (g.id != group)
            continue;
        g.pending--;
        if (interrupted)
            g.interrupted = true;
    }
}

// Only compares the pointer and never calls into the view, unlike finishTrack, which asks it to
// redraw. Affected groups count as interrupted.
void Animator::forget(const View* view)
{
    for (size_t i = tracks_.size(); i-- > 0;)
        if (tracks_[i].view == view) {
            int group = tracks_[i].group;
            tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(i));
            for (auto& g : groups_)
                if (g.id == group) {
                    g.pending--;
                    g.interrupted = true;
                }
        }
}

void Animator::trackTransition(const std::shared_ptr<Layer>& layer) { transitions_.push_back(layer); }

void Animator::tick()
{
    double t = now();
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = tracks_.size(); i-- > 0;) {
        const Track& tr = tracks_[i];
        if (t >= tr.start + tr.delay + tr.duration)
            finishTrack(i, false);
    }
    for (size_t i = transitions_.size(); i-- > 0;) {
        auto layer = transitions_[i].lock();
        // An entry is also dropped when its layer is gone or its transition was cleared elsewhere.
        bool done = !layer || !layer->activeTransition();
        if (!done) {
            const auto& a = *layer->activeTransition();
            if (t >= a.startTime + a.transition.duration) {
                layer->clearTransition();
                layer->setNeedsDisplay();
                done = true;
            }
        }
        if (done)
            transitions_.erase(transitions_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Completions run after the state is settled, and may start new animations.
    std::vector<Group> finished;
    for (size_t i = groups_.size(); i-- > 0;) {
        Group& g = groups_[i];
        // A group waits for its end time unless it was interrupted; then it finishes as soon as no
        // track is pending, even if that is early.
        if (g.closed && g.pending <= 0 && (t >= g.end || g.interrupted)) {
            // The scan runs from the newest group to the oldest, so inserting at the front puts
            // completions back in creation order. They are moved out first because a completion
            // may call beginGroup and change groups_.
            finished.insert(finished.begin(), std::move(g));
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (auto& g : finished)
        if (g.completion)
            g.completion(!g.interrupted);
}

bool Animator::hasRunningAnimations() const
{
    if (!tracks_.empty())
        return true;
    // A group still being collected does not count, since its end is not yet known.
    for (auto& g : groups_)
        if (g.closed)
            return true;
    for (auto& w : transitions_)
        if (auto l = w.lock(); l && l->activeTransition())
            return true;
    return false;
}

std::optional<double> Animator::nextEndTime() const
{
    std::optional<double> best;
    auto consider = [&](double e) {
        if (!best || e < *best)
            best = e;
    };
    for (auto& t : tracks_)
        consider(t.start + t.delay + t.duration);
    for (auto& g : groups_)
        if (g.closed)
            consider(g.end);
    for (auto& w : transitions_)
        if (auto l = w.lock(); l && l->activeTransition())
            consider(l->activeTransition()->startTime + l->activeTransition()->transition.duration);
    return best;
}

}  // namespace ui
