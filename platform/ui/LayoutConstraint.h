#pragma once
#include <memory>

namespace ui {

class View;

enum class LayoutAttribute {
    NotAnAttribute,
    Left,
    Right,
    Top,
    Bottom,
    Leading,
    Trailing,
    Width,
    Height,
    CenterX,
    CenterY
};
enum class LayoutRelation { Equal };

// first.attribute = second.attribute * multiplier + constant, or first.attribute = constant when
// there is no second item. Items are held weakly: a constraint never keeps a view alive.
class LayoutConstraint {
public:
    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& first,
        LayoutAttribute firstAttribute, LayoutRelation relation, const std::shared_ptr<View>& second,
        LayoutAttribute secondAttribute, double multiplier, double constant);

    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    // A new constant takes effect at the next layout pass.
    void setConstant(double constant);
    bool isActive() const { return active_; }
    void setActive(bool active);

private:
    friend class View;
    std::weak_ptr<View> first_, second_;
    std::weak_ptr<View> holder_;
    LayoutAttribute firstAttribute_ = LayoutAttribute::NotAnAttribute;
    LayoutAttribute secondAttribute_ = LayoutAttribute::NotAnAttribute;
    double multiplier_ = 1;
    double constant_ = 0;
    bool active_ = true;
    void invalidate();
};

}  // namespace ui
