/*
 * Turns the active constraints of a view tree into frames, then runs the layout callbacks over the
 * same tree. layoutTree gathers constraints and views top down, groups the constraints by first
 * item, and reduces each group to two Axis records whose solutions become the view's frame. The
 * other side of a constraint is read from frames as they stand, so chains settle over repeated
 * passes instead of being solved as one system. runLayout comes last, so layoutSubviews starts
 * from the solved frames.
 */
#include "platform/ui/ConstraintSolver.h"

#include <map>
#include <optional>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {

// Decides which of a view's two Axis records a constraint feeds. Whatever is not listed counts as
// vertical, NotAnAttribute included, which Axis::set then ignores.
bool horizontal(LayoutAttribute a)
{
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::Leading ||
        a == LayoutAttribute::Trailing || a == LayoutAttribute::Width || a == LayoutAttribute::CenterX;
}

// The value of an attribute of `view`, in the coordinates of `space`'s superview.
double attributeValue(const View& view, LayoutAttribute a, const View& space)
{
    Rect f = view.frame();
    // Lengths need no conversion, positions do. The superview's own frame is in its parent's
    // coordinates, so a rect at the origin replaces it: a superview 320 wide gives Right 320
    // wherever it sits.
    if (a != LayoutAttribute::Width && a != LayoutAttribute::Height) {
        // A scroll view's content is pinned to the content, not to the scrolled bounds.
        if (&view == space.superview())
            f = Rect({0, 0}, view.bounds().size);
        else if (view.superview() != space.superview())
            f = view.superview() ? view.superview()->convertRect(f, space.superview()) : f;
    }
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading: return f.minX();
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing: return f.maxX();
    case LayoutAttribute::Top: return f.minY();
    case LayoutAttribute::Bottom: return f.maxY();
    case LayoutAttribute::Width: return f.size.width;
    case LayoutAttribute::Height: return f.size.height;
    case LayoutAttribute::CenterX: return f.midX();
    case LayoutAttribute::CenterY: return f.midY();
    // Zero leaves only the constant in the caller's sum, whatever the multiplier.
    case LayoutAttribute::NotAnAttribute: return 0;
    }
    return 0;
}

// What is known about one axis of one view; an empty field means no constraint spoke of it. A
// second constraint on the same attribute overwrites the first.
struct Axis {
    std::optional<double> low, high, size, middle;
    void set(LayoutAttribute a, double v)
    {
        switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Top: low = v; break;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Bottom: high = v; break;
        case LayoutAttribute::Width:
        case LayoutAttribute::Height: size = v; break;
        case LayoutAttribute::CenterX:
        case LayoutAttribute::CenterY: middle = v; break;
        case LayoutAttribute::NotAnAttribute: break;
        }
    }
    // Returns (origin, length) given the current ones.
    std::pair<double, double> solve(double origin, double length) const
    {
        // The length is settled first because the origin may depend on it. An explicit size beats
        // the edges; low 10 with middle 60 gives 100.
        if (size)
            length = *size;
        else if (low && high)
            length = *high - *low;
        else if (low && middle)
            length = 2 * (*middle - *low);
        else if (high && middle)
            length = 2 * (*high - *middle);
        // Low beats high, and high beats middle, so high is ignored when low and size are both
        // set. High 300 with size 80 gives origin 220.
        if (low)
            origin = *low;
        else if (high)
            origin = *high - length;
        else if (middle)
            origin = *middle - length / 2;
        // Crossed edges collapse: low 50 with high 30 gives origin 50 and length 0.
        return {origin, length < 0 ? 0 : length};
    }
    bool any() const { return low || high || size || middle; }
};

// Ancestors' constraints come out before their descendants', so on the same attribute of one view
// the descendant's wins.
void collect(View& v, std::vector<std::shared_ptr<LayoutConstraint>>& out)
{
    for (auto& c : v.constraints())
        if (c->isActive())
            out.push_back(c);
    for (auto& s : v.subviews())
        collect(*s, out);
}

void order(View& v, std::vector<View*>& out)
{
    out.push_back(&v);
    for (auto& s : v.subviews())
        order(*s, out);
}

}  // namespace

void ConstraintSolver::layoutTree(View& root)
{
    // The root's flag stands for the whole tree; when it is clear, nothing below is looked at.
    if (!root.needsLayout_)
        return;
    std::vector<std::shared_ptr<LayoutConstraint>> all;
    collect(root, all);
    std::vector<View*> views;
    order(root, views);
    if (!all.empty()) {
        // Constraints about one view, with that view first; the other side must be known.
        std::map<View*, std::vector<std::shared_ptr<LayoutConstraint>>> bySubject;
        for (auto& c : all) {
            auto f = c->firstItem();
            if (f)
                bySubject[f.get()].push_back(c);
        }
        // Views depend on superviews and on earlier siblings; a few passes settle chains.
        for (int pass = 0; pass < 3; ++pass) {
            // A view pinned to a later sibling reads that sibling's old frame in the first pass
            // and the solved one in the second. Three passes cover two such backward links in a
            // row.
            for (View* v : views) {
                auto it = bySubject.find(v);
                if (it == bySubject.end())
                    continue;
                Axis h, vert;
                for (auto& c : it->second) {
                    auto second = c->secondItem();
                    double value = c->constant();
                    if (second)
                        value += c->multiplier() * attributeValue(*second, c->secondAttribute(), *v);
                    (horizontal(c->firstAttribute()) ? h : vert).set(c->firstAttribute(), value);
                }
                Rect f = v->frame();
                auto [x, w] = h.solve(f.origin.x, f.size.width);
                auto [y, ht] = vert.solve(f.origin.y, f.size.height);
                v->setFrame(Rect(x, y, w, ht));
            }
        }
    }
    runLayout(root);
}

void ConstraintSolver::runLayout(View& v)
{
    auto controller = v.controller_.lock();
    if (controller)
        controller->viewWillLayoutSubviews();
    v.layoutSubviews();
    // Cleared after the call, so a request this view makes for itself inside layoutSubviews is
    // cleared too.
    v.needsLayout_ = false;
    if (controller)
        controller->viewDidLayoutSubviews();
    // Iterates over a copy, because layout callbacks may add or remove subviews of this view.
    for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews()))
        runLayout(*s);
}

}  // namespace ui
