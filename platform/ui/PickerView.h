#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class PickerView;
class PickerColumn;

// Where a picker's wheels and rows come from.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView&) = 0;
    virtual long numberOfRowsInComponent(PickerView&, long component) = 0;
};

// What a picker asks and tells the screen. Calls are named by what they ask (the picker is always
// the first argument). A row shows the delegate's view when it gives one, else its title.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> titleForRow(PickerView&, long /*row*/, long /*component*/)
    {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForRow(PickerView&, long /*row*/, long /*component*/) { return nullptr; }
    virtual std::optional<double> rowHeightForComponent(PickerView&, long /*component*/) { return std::nullopt; }
    virtual std::optional<double> widthForComponent(PickerView&, long /*component*/) { return std::nullopt; }
    // The user has turned a wheel and it has come to rest on this row.
    virtual void didSelectRow(PickerView&, long /*row*/, long /*component*/) {}
};

// Wheels of rows side by side, the chosen row of each in the middle band. A drag or a flick spins a
// wheel, which always comes to rest on a whole row and then reports that row once; a tap on a row
// turns the wheel to it. Choosing a row in code reports nothing.
class PickerView : public View {
    UI_CREATABLE(PickerView)
public:
    ~PickerView() override;

    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

    long numberOfComponents();
    long numberOfRowsInComponent(long component);
    Size rowSizeForComponent(long component);
    void reloadAllComponents();
    void reloadComponent(long component);

    // -1 when the wheel has no rows.
    long selectedRowInComponent(long component);
    void selectRow(long row, long component, bool animated);
    // The view showing a row now, or null when it is off the wheel.
    std::shared_ptr<View> viewForRow(long row, long component);

    bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
    void setShowsSelectionIndicator(bool s)
    {
        showsSelectionIndicator_ = s;
        setNeedsDisplay();
    }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c);

    void layoutSubviews() override;
    void draw(cairo_t* cr) const override;

    static constexpr double defaultHeight = 216;
    static constexpr double defaultRowHeight = 32;

protected:
    explicit PickerView(Rect frame = Rect(0, 0, 320, defaultHeight));

private:
    friend class PickerColumn;
    void ensureColumns();
    void rowSettled(PickerColumn& column, long row);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<std::shared_ptr<PickerColumn>> columns_;
    bool loaded_ = false;
    Size laidOutSize_{};
    bool showsSelectionIndicator_ = false;
    Color textColor_ = Color::black();
};

}  // namespace ui
