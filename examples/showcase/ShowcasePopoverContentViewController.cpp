/*
 * Builds the popover's content in code: a bold title above a dimmer line of text, both widening
 * with the root view.
 */
#include "examples/showcase/ShowcasePopoverContentViewController.h"

#include "platform/ui/Label.h"

namespace ui::showcase {

void ShowcasePopoverContentViewController::loadView()
{
    // The labels are 216 wide to leave 12 points on both sides of the 240; the lower one ends at
    // 98, leaving 12 below.
    auto root = View::create(Rect(0, 0, 240, 110));
    auto title = Label::create(Rect(12, 14, 216, 30));
    title->setText("A popover");
    title->setFont(Font::boldSystemFontOfSize(18));
    title->setTextColor(Color::grey(0.95));
    title->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(title);
    auto text = Label::create(Rect(12, 48, 216, 50));
    text->setText("Tap outside to close it.");
    text->setNumberOfLines(0);
    text->setFont(Font::systemFontOfSize(14));
    text->setTextColor(Color::grey(0.75));
    text->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(text);
    root->setAccessibilityLabel("Popover content");
    setView(root);
}

}  // namespace ui::showcase
