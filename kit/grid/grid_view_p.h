// Internal state of GridView, shared with its header and group-by box widgets.
#pragma once

#include "kit/grid/grid_view.h"
#include "kit/grid/group_model.h"

#include <QPointer>

class QLabel;
class QMouseEvent;

namespace kit {

// A column's design object, found by the column's name; its properties read the grid's
// settings, so they never need syncing.
class GridColumnObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption)
    Q_PROPERTY(QString fieldName READ fieldName)
    Q_PROPERTY(int width READ width)
    Q_PROPERTY(bool visible READ isVisible)
    Q_PROPERTY(int groupIndex READ groupIndex)
    Q_PROPERTY(int sortOrder READ sortOrder)
public:
    GridColumnObject(const GridView *view, int column, QObject *parent)
        : QObject(parent)
        , view_(view)
        , column_(column)
    {}
    QString caption() const { return view_->column(column_).caption; }
    QString fieldName() const { return view_->column(column_).fieldName; }
    int width() const { return view_->column(column_).width; }
    bool isVisible() const { return view_->column(column_).visible; }
    int groupIndex() const { return view_->column(column_).groupIndex; }
    int sortOrder() const { return static_cast<int>(view_->columnSortOrder(column_)); }

private:
    const GridView *view_;
    int column_;
};

struct GridView::Private {
    explicit Private(GridView *view)
        : q(view)
    {}

    // Where a dragged header was taken from.
    enum class DragSource { Header, GroupByBox };

    GridView *q;
    GroupModel *model = nullptr;
    GridHeader *header = nullptr;
    GroupByBox *box = nullptr;
    QPointer<QWidget> filterPanel;
    QObject *levelObject = nullptr;
    QObject *viewObject = nullptr;
    QLabel *dragLabel = nullptr;

    // The columns' looks. Grouping and sorting live in the model's two key lists alone
    // (GroupModel::grouping() and sorting()): the order fields here stay unset.
    std::vector<GridColumn> columns;
    std::vector<int> visualOrder;  // every column, on-screen order
    std::vector<bool> filterActive;
    // The header row as laid out by updateSections: the header, the painting, the hit tests and
    // the HTML export all read it.
    std::vector<GridSection> sections;
    std::vector<int> sectionOf;  // per column: its index in `sections`, -1 when not shown
    int sectionsWidth = 0;

    GridStyle content, headerDefault, group, indicator;
    bool indicatorVisible = true;
    bool hideSelection = true;
    bool deleting = true;
    bool boxVisible = true;

    std::size_t focused = npos;
    // What the focus is on, so that it survives a rebuild: a record, or the group of `level`
    // holding that record.
    bool focusIsGroup = false;
    std::size_t focusRecord = npos;
    int focusLevel = 0;
    bool syncing = false;  // the grid itself is moving the table's cursor

    int rowHeight = 18;
    int headerHeight = 20;
    int boxHeight = 34;

    // --- grouping and sorting
    int groupLevel(int column) const;  // -1 when not grouped
    // Hands the two lists to the model, which keeps them, and lays the columns out anew.
    void applyOrder(std::vector<GroupModel::Key> grouping, std::vector<GroupModel::Key> sorting);

    // --- helpers
    void relayout();
    void updateSections();
    void updateScrollBars();
    int firstColumnIndent() const { return GridView::kGroupIndent * model->levelCount(); }
    int contentX() const;  // viewport x of the first column's left edge
    std::size_t pageRows() const;
    void setFocused(std::size_t row, bool moveTable);
    void rememberFocus();
    void restoreFocus(bool syncGroup, bool rebuilt = false);
    void makeCurrent(std::size_t tableRow);
    void ensureVisible(std::size_t row, bool withGroups = false);
    void followTable();
    void dropColumn(int column, QPoint globalPos, DragSource source);
    void showDragLabel(int column, QPoint globalPos);
    void hideDragLabel();
    void updateDropMarkers(QPoint globalPos, DragSource source);
};

// A press on a column's button in the header row or the group-by box: it becomes a drag of the
// column once the mouse has moved far enough, and is dropped where it is released.
class ColumnDrag {
public:
    explicit ColumnDrag(GridView::Private::DragSource source)
        : source_(source)
    {}
    void press(int column, QPoint pos) noexcept
    {
        column_ = column;
        pressPos_ = pos;
        dragging_ = false;
    }
    int column() const noexcept { return column_; }
    // Follows the mouse with the column's label and the drop markers once it is a drag.
    void move(GridView::Private &d, const QMouseEvent &event);
    // Ends the press: drops a dragged column, and returns the column that was clicked without
    // dragging (-1 when none).
    int release(GridView::Private &d, const QMouseEvent &event);

private:
    GridView::Private::DragSource source_;
    int column_ = -1;
    QPoint pressPos_;
    bool dragging_ = false;
};

}  // namespace kit

class QPainter;

namespace kit {

// Draws a header button (used by the header row and the group-by box); returns the rectangle
// left for the caption.
void paintHeaderCell(QPainter &painter, const QRect &rect, const GridStyle &style,
                     const QString &caption, Qt::Alignment alignment, SortOrder order,
                     int reserveRight);

}  // namespace kit
