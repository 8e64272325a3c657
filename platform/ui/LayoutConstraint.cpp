/*
 * Stores one layout equation and requests layout when its constant or active flag changes. Both
 * setters ignore an unchanged value and otherwise go through invalidate.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& first,
    LayoutAttribute firstAttribute, LayoutRelation, const std::shared_ptr<View>& second,
    LayoutAttribute secondAttribute, double multiplier, double constant)
{
    auto c = std::make_shared<LayoutConstraint>();
    c->first_ = first;
    c->second_ = second;
    c->firstAttribute_ = firstAttribute;
    // Without a second view the attribute is dropped, leaving the constant alone to decide the
    // value.
    c->secondAttribute_ = second ? secondAttribute : LayoutAttribute::NotAnAttribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void LayoutConstraint::invalidate()
{
    // Views are held weakly, so one that is already gone is skipped. The superview is included
    // because it may be the one that positions this view.
    if (auto v = first_.lock()) {
        if (v->superview())
            v->superview()->setNeedsLayout();
        v->setNeedsLayout();
    }
    if (auto h = holder_.lock())
        h->setNeedsLayout();
}

void LayoutConstraint::setConstant(double constant)
{
    if (constant_ == constant)
        return;
    constant_ = constant;
    invalidate();
}

void LayoutConstraint::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    invalidate();
}

}  // namespace ui
