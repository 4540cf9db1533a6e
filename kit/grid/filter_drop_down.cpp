/*
 * Implements the column filter pop-up: a list model whose rows are the fixed entries followed by
 * table rows that hold the distinct values, and a pop-up list that sizes and places itself under
 * the header's filter button. The model keeps only row numbers and reads and decodes each value
 * when asked. Choosing an entry hides the pop-up and emits chosen() with the entry kind and, for a
 * value, its text.
 */
#include "kit/grid/filter_drop_down.h"

#include "kit/dataset/mem_table.h"
#include "kit/forms/slot_guard.h"
#include "kit/text/codec.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kit {

FilterValueModel::FilterValueModel(const MemTable *table, int fieldIndex, ColumnValues values,
                                   bool fixedEntries, QObject *parent)
    : QAbstractListModel(parent)
    , table_(table)
    , field_(fieldIndex)
    , values_(std::move(values))
{
    // Without fixed entries the model lists only the values, with row 0 being the first value.
    if (!fixedEntries)
        return;
    fixed_ = {Entry::All, Entry::Custom};
    // The blank entries are offered only when the column holds an empty value.
    if (values_.hasBlank)
        fixed_.insert(fixed_.end(), {Entry::Blanks, Entry::NonBlanks});
}

int FilterValueModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(fixed_.size() + values_.rows.size());
}

FilterValueModel::Entry FilterValueModel::entry(int row) const noexcept
{
    // Any row past the fixed entries counts as a value, even one beyond rowCount(); valueText
    // guards the range.
    return row >= 0 && row < static_cast<int>(fixed_.size()) ? fixed_[row] : Entry::Value;
}

QString FilterValueModel::valueText(int row) const
{
    // For a fixed row the subtraction wraps around, but the first test returns before `at` is
    // used. For example, with four fixed entries, row 4 reads values_.rows[0].
    const std::size_t at = static_cast<std::size_t>(row) - fixed_.size();
    if (row < static_cast<int>(fixed_.size()) || at >= values_.rows.size() || !table_)
        return {};
    const std::size_t tableRow = values_.rows[at];
    if (tableRow >= table_->recordCount())
        return {};  // the table shrank since the list was made
    // The computed record-number field has no stored text, so the record id is shown.
    if (table_->isComputedField(field_))
        return QString::number(table_->recId(tableRow));
    return fromCp1252(table_->value(tableRow, field_));
}

QVariant FilterValueModel::data(const QModelIndex &index, int role) const
{
    // The edit role gives the same text as the display role.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    switch (entry(index.row())) {
    case Entry::All:
        return gridText("(All)");
    case Entry::Custom:
        return gridText("(Custom...)");
    case Entry::Blanks:
        return gridText("(Blanks)");
    case Entry::NonBlanks:
        return gridText("(NonBlanks)");
    case Entry::Value:
        return valueText(index.row());
    }
    return {};
}

FilterDropDown::FilterDropDown(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , list_(new QListView(this))
{
    setObjectName(QStringLiteral("filterDropDown"));
    setFrameShape(QFrame::Box);
    list_->setObjectName(QStringLiteral("filterValueList"));
    // Uniform sizes let the view use one row's height for all rows instead of measuring each one.
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(list_);
    // A click may report both "clicked" and "activated"; the first one closes the list.
    auto chooseOnce = [this](const QModelIndex &i) {
        if (isVisible())
            choose(i.row());
    };
    connect(list_, &QListView::clicked, this, guarded(chooseOnce));
    connect(list_, &QListView::activated, this, guarded(chooseOnce));
}

void FilterDropDown::setValues(const MemTable *table, int fieldIndex, ColumnValues values)
{
    auto *old = model_;
    // The view switches to the new model before the old one is deleted, so it never holds a
    // deleted model.
    model_ = new FilterValueModel(table, fieldIndex, std::move(values), true, this);
    list_->setModel(model_);
    delete old;
}

int FilterValueModel::widestText(const QFontMetrics &metrics) const
{
    int widest = 0;
    for (int row = 0; row < static_cast<int>(fixed_.size()); ++row)
        widest = std::max(widest,
                          metrics.horizontalAdvance(data(index(row), Qt::DisplayRole).toString()));
    // Measuring every value of a large column would cost more than the list itself: the longest
    // values in bytes are the widest but for the odd narrow letter, so only those are measured.
    constexpr std::size_t kMeasured = 64;
    // Record numbers ascend through the list, so the last values are the longest. The loop covers
    // the last min(64, size) values; for 100 values, i runs from 100 to 37, reading values 36 to
    // 99.
    if (!table_ || table_->isComputedField(field_)) {
        for (std::size_t i = values_.rows.size(); i > 0 && i + kMeasured > values_.rows.size(); --i)
            widest =
                std::max(widest, metrics.horizontalAdvance(valueText(int(fixed_.size() + i - 1))));
        return widest;
    }
    std::vector<std::pair<std::size_t, std::size_t>> byLength;  // (length, value)
    byLength.reserve(values_.rows.size());
    // Rows past the table's current end are left out, since valueText would show them empty.
    for (std::size_t i = 0; i < values_.rows.size(); ++i)
        if (values_.rows[i] < table_->recordCount())
            byLength.emplace_back(table_->value(values_.rows[i], field_).size(), i);
    const std::size_t measured = std::min(kMeasured, byLength.size());
    // Only the first `measured` pairs are ordered, longest first; ties in length go to the higher
    // index.
    std::partial_sort(byLength.begin(), byLength.begin() + measured, byLength.end(),
                      std::greater<>());
    for (std::size_t i = 0; i < measured; ++i)
        widest = std::max(
            widest, metrics.horizontalAdvance(valueText(int(fixed_.size() + byLength[i].second))));
    return widest;
}

void FilterDropDown::popup(const QRect &anchor)
{
    // At most 16 rows are shown; a longer list scrolls.
    const int rows = model_ ? std::min(model_->rowCount(), 16) : 0;
    const int rowHeight =
        list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : fontMetrics().height() + 2;
    // The point just below and right of the anchor picks the screen; with no screen there, the
    // primary one is used.
    QPoint at(anchor.right() + 1, anchor.bottom() + 1);
    const QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // As wide as the widest value (with room for the scroll bar), within the screen.
    const int scrollBar =
        model_ && model_->rowCount() > rows ? list_->verticalScrollBar()->sizeHint().width() : 0;
    // A scroll bar's width is added only when rows are hidden. Frame widths and 16 pixels give
    // room around the text, and the width never goes below the anchor's width or 180.
    const int fitted = (model_ ? model_->widestText(list_->fontMetrics()) : 0) + scrollBar +
                       2 * list_->frameWidth() + 16;
    int width = std::max({anchor.width(), 180, fitted});
    if (!area.isEmpty())
        width = std::min(width, area.width());
    resize(width, rows * rowHeight + 4);
    // Under the button, its right edge lined up with the button's, so it covers its column.
    at.setX(anchor.right() + 1 - width);
    if (!area.isEmpty()) {
        // A list that would run past the screen's bottom opens above the button instead.
        if (at.y() + height() > area.bottom())
            at.setY(anchor.top() - height());
        // Keeps the list within the screen's width; on a screen narrower than the list, the list
        // starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width)));
    }
    move(at);
    show();
    // Every list opens at its top, where the fixed entries are, whatever was scrolled before.
    list_->doItemsLayout();
    list_->scrollToTop();
    list_->setFocus();
    if (model_ && model_->rowCount() > 0)
        list_->setCurrentIndex(model_->index(0));
}

void FilterDropDown::choose(int row)
{
    // Ignores rows outside the model, and any call made before setValues.
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    // Entry and text are read before hiding. Because the pop-up is hidden first, the second signal
    // of the same click does nothing in chooseOnce, and receivers of chosen() find the pop-up
    // already closed.
    const Entry entry = model_->entry(row);
    const QString value = model_->valueText(row);
    hide();
    emit chosen(entry, value);
}

}  // namespace kit
