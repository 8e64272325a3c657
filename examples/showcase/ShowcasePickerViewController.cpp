/*
 * Builds a one-wheel picker with a label under it in code, and acts as the wheel's data source and
 * delegate. loadView has to run before viewDidLoad, which uses the picker made there. A settled
 * row then passes through didSelectRow to the label, the log and finally onPick.
 */
#include "examples/showcase/ShowcasePickerViewController.h"

#include "platform/foundation/SystemLog.h"

namespace ui::showcase {

namespace {

const char* const adjustments[] = {"Brightness", "Contrast", "Saturation", "Warmth", "Strength"};

}  // namespace

void ShowcasePickerViewController::loadView()
{
    auto root = View::create(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::grey(0.16));
    picker = PickerView::create(Rect(0, 40, 320, PickerView::defaultHeight));
    picker->setAutoresizingMask(AutoresizingFlexibleWidth);
    picker->setShowsSelectionIndicator(true);
    picker->setTextColor(Color::grey(0.92));
    picker->setAccessibilityLabel("Adjustment picker");
    root->addSubview(picker);
    chosenLabel = Label::create(Rect(20, 280, 280, 30));
    chosenLabel->setTextColor(Color::grey(0.92));
    chosenLabel->setTextAlignment(TextAlignment::Center);
    chosenLabel->setAutoresizingMask(AutoresizingFlexibleWidth);
    chosenLabel->setText("Spin the wheel");
    root->addSubview(chosenLabel);
    setView(root);
}

void ShowcasePickerViewController::viewDidLoad()
{
    setTitle("Picker");
    picker->setDataSource(sharedFromThis());
    picker->setDelegate(sharedFromThis());
}

long ShowcasePickerViewController::numberOfRowsInComponent(PickerView&, long) { return long(std::size(adjustments)); }

std::optional<std::string> ShowcasePickerViewController::titleForRow(PickerView&, long row, long)
{
    // Rows 0 to 4 have a title; a row outside the array gives no title instead of reading past its
    // end.
    if (row < 0 || row >= long(std::size(adjustments)))
        return std::nullopt;
    return adjustments[row];
}

void ShowcasePickerViewController::didSelectRow(PickerView&, long row, long)
{
    std::string name = adjustments[row];
    chosenLabel->setText("Chosen: " + name);
    foundation::SystemLog::printf("Picked %s", name.c_str());
    // onPick is optional, and calling an empty std::function would throw. It runs last, when the
    // label already shows the new name.
    if (onPick)
        onPick(name);
}

}  // namespace ui::showcase
