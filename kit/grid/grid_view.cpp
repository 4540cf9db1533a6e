/*
 * Implements GridView, a scroll area that paints its grouped rows itself, together with its
 * private state. The model owns grouping, sorting, filtering and the display rows. The view keeps
 * the designed columns, their visual order, the derived sections and the focused display row, and
 * relayout rebuilds sections, heights, viewport margins and scroll ranges after changes to
 * columns, styles or order. Every grouping or sorting change goes through applyOrder, which
 * records what the focus is on before handing both key lists to the model. When the model then
 * signals rowsRebuilt or displayChanged, restoreFocus puts the focus back. The focus follows the
 * table's current record and moves it in return, with the syncing flag keeping the two from
 * feeding back.
 */
#include "kit/grid/grid_view.h"

#include "kit/dataset/mem_table.h"
#include "kit/forms/slot_guard.h"
#include "kit/grid/grid_accessible.h"
#include "kit/grid/grid_header.h"
#include "kit/grid/grid_view_p.h"
#include "kit/grid/group_by_box.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace kit {

namespace {

// Builds a style from the application palette and font. The face name is the family in use, and
// charset 1 is the default set.
GridStyle systemStyle(QPalette::ColorRole background, QPalette::ColorRole text)
{
    GridStyle s;
    const QPalette palette = QApplication::palette();
    s.background = palette.color(background);
    s.textColor = palette.color(text);
    s.font = QApplication::font();
    s.fontFaceName = s.font.family();
    s.charset = 1;
    return s;
}

// The indicator strip is 12 px wide, at the left of the content. An expand box is 9 px, centred in
// its group indent.
constexpr int kIndicatorWidth = 12;
constexpr int kExpandBox = 9;

}  // namespace

// ---------------------------------------------------------------- Private

int GridView::Private::groupLevel(int column) const
{
    // A column's level is its position in the grouping list; -1 means it is not grouped.
    const std::vector<GroupModel::Key> &grouping = model->grouping();
    for (std::size_t l = 0; l < grouping.size(); ++l)
        if (grouping[l].column == column)
            return int(l);
    return -1;
}

void GridView::Private::applyOrder(std::vector<GroupModel::Key> grouping,
                                   std::vector<GroupModel::Key> sorting)
{
    // Must run before the model changes: afterwards the focused display row index may point at
    // another row. The record and level it stores are what restoreFocus looks for.
    rememberFocus();
    model->setGrouping(std::move(grouping));
    model->setSorting(std::move(sorting));
    // Grouping or ungrouping a column adds or removes a section, so the layout is rebuilt.
    relayout();
    emit q->layoutChanged();
}

// Sections follow visualOrder, skip hidden and grouped columns, and lie end to end from x 0. For
// order 2,0,1 with column 0 grouped, widths 70 for column 2 and 60 for column 1, and an indent of
// 20: column 2 gets left 0 and width 90, column 1 gets left 90 and width 60, and sectionsWidth is
// 150.
void GridView::Private::updateSections()
{
    const std::vector<GroupModel::Key> &grouping = model->grouping();
    const auto grouped = [&grouping](int c) {
        return std::any_of(grouping.begin(), grouping.end(),
                           [c](const GroupModel::Key &k) { return k.column == c; });
    };
    sections.clear();
    sectionOf.assign(columns.size(), -1);
    int x = 0;
    for (int c : visualOrder) {
        if (!columns[c].visible || grouped(c))
            continue;
        // The first section spans the group indents as well.
        const int w = columns[c].width + (sections.empty() ? firstColumnIndent() : 0);
        sectionOf[c] = int(sections.size());
        sections.push_back({c, x, w});
        x += w;
    }
    sectionsWidth = x;
}

void GridView::Private::relayout()
{
    updateSections();
    // The row height fits the tallest of the group font and every column's content font, hidden
    // columns included. The header height fits the tallest header font. With all fonts 13 px high,
    // rows are 18, the header 21 and a shown box 35.
    int content = QFontMetrics(group.font).height();
    int headerText = QFontMetrics(headerDefault.font).height();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        content = std::max(content, QFontMetrics(q->contentStyle(int(c)).font).height());
        headerText = std::max(headerText, QFontMetrics(q->headerStyle(int(c)).font).height());
    }
    rowHeight = content + 5;
    headerHeight = headerText + 8;
    boxHeight = boxVisible ? headerHeight + 14 : 0;
    const int panel = filterPanel ? filterPanel->sizeHint().height() : 0;
    // The margins reserve the box and header above the viewport and the filter panel below it.
    // These widgets are then placed around the viewport geometry, so the margins must be set
    // before that geometry is read.
    q->setViewportMargins(0, boxHeight + headerHeight, 0, panel);
    const QRect vp = q->viewport()->geometry();
    box->setVisible(boxVisible);
    box->setGeometry(vp.left(), vp.top() - headerHeight - boxHeight, vp.width(), boxHeight);
    header->setGeometry(vp.left(), vp.top() - headerHeight, vp.width(), headerHeight);
    if (filterPanel)
        filterPanel->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), panel);
    updateScrollBars();
    box->update();
    header->update();
    q->viewport()->update();
}

int GridView::Private::contentX() const
{
    // The x at which the first section starts: after the indicator strip, moved left by the
    // horizontal scroll. An indicator of 12 and a scroll of 30 give -18.
    return q->indicatorWidth() - q->horizontalScrollBar()->value();
}

std::size_t GridView::Private::pageRows() const
{
    // Counts whole rows only, and at least 1, so paging never steps by zero. A 100 px viewport
    // with 18 px rows gives 5.
    return std::max<std::size_t>(1, std::size_t(q->viewport()->height() / rowHeight));
}

void GridView::Private::updateScrollBars()
{
    const std::size_t rows = model->displayRowCount();
    const std::size_t page = pageRows();
    QScrollBar *v = q->verticalScrollBar();
    // The vertical bar counts rows, not pixels. Its maximum leaves a full last page: 40 rows with
    // a page of 5 give 0 to 35. The horizontal bar counts pixels of indicator plus sections beyond
    // the viewport width.
    v->setRange(0, rows > page ? int(rows - page) : 0);
    v->setPageStep(int(page));
    v->setSingleStep(1);
    QScrollBar *h = q->horizontalScrollBar();
    const int total = q->indicatorWidth() + sectionsWidth;
    h->setRange(0, std::max(0, total - q->viewport()->width()));
    h->setPageStep(q->viewport()->width());
    h->setSingleStep(20);
}

void GridView::Private::rememberFocus()
{
    // Display row indexes do not survive a rebuild, so a record is kept instead. For a group row
    // that record is the first record of the group in the grid's order. npos means there is
    // nothing to restore.
    if (focused == npos || focused >= model->displayRowCount()) {
        focusRecord = npos;
        return;
    }
    const GridDisplayRow row = model->displayRow(focused);
    focusIsGroup = row.kind == GridRowKind::Group;
    focusRecord = row.tableRow;
    focusLevel = row.level;
}

// After the rows changed: the focus goes back to what it was on. A focused group whose first
// record changed (a new sort) makes that record current when `syncGroup` is set. After a
// rebuild (new grouping, filter or data) the row of the table's current record is focused,
// its groups opened, unless a group row had the focus; when the rows do not hold that record,
// the first row is focused (the current record stays: a filter does not move it).
void GridView::Private::restoreFocus(bool syncGroup, bool rebuilt)
{
    if (rebuilt && !focusIsGroup) {
        const MemTable *t = model->table();
        const std::size_t current =
            t && t->hasCurrent() && t->state() == DataSetState::Browse ? t->currentRow() : npos;
        const std::size_t pos = current == npos ? npos : model->positionOf(current);
        if (pos != npos) {
            focusRecord = current;
            model->expandTo(pos);
        }
    }
    std::size_t row = npos;
    const std::size_t pos = focusRecord == npos ? npos : model->positionOf(focusRecord);
    if (pos != npos) {
        if (focusIsGroup) {
            // Finds the group at the remembered level that now holds the record, so a focused
            // group comes back as the group containing its former first record.
            const std::uint32_t g = model->groupAt(pos, focusLevel);
            if (g != GroupModel::kNone)
                row = model->displayRowOfGroup(g);
        } else {
            row = model->displayRowOfPosition(pos);
        }
        // A record hidden by a collapsed group leaves the focus on the innermost open group.
        for (int level = model->levelCount() - 1; row == npos && level >= 0; --level)
            row = model->displayRowOfGroup(model->groupAt(pos, level));
    }
    // The table moves only when asked and when the restored group's first record differs from the
    // remembered one, as after a new sort.
    const bool moveTable =
        syncGroup && focusIsGroup && row != npos && model->displayRow(row).tableRow != focusRecord;
    if (rebuilt && row == npos && model->displayRowCount() > 0)
        row = 0;
    // Clearing first makes setFocused see a change and emit focusedRowChanged even when the index
    // is the same but the rows were rebuilt.
    focused = npos;
    setFocused(row, moveTable);
}

// Does nothing without a table, outside Browse state, or for npos or a row past the record count.
void GridView::Private::makeCurrent(std::size_t tableRow)
{
    MemTable *t = model->table();
    // While a record is being inserted or edited, moving the cursor would post it half-typed.
    if (!t || t->state() != DataSetState::Browse || tableRow == npos ||
        tableRow >= t->recordCount())
        return;
    // The row's own record, never one found by its key: keys need not be unique.
    syncing = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{syncing};
    if (t->currentRow() != tableRow)
        t->moveTo(tableRow);
}

void GridView::Private::setFocused(std::size_t row, bool moveTable)
{
    // An index past the last row clears the focus rather than failing.
    if (row != npos && row >= model->displayRowCount())
        row = npos;
    const bool changed = row != focused;
    focused = row;
    // Runs after the assignment so the remembered record matches the new row.
    rememberFocus();
    if (row != npos) {
        // Only user moves pass moveTable; focusTableRow passes false because the table is already
        // on that record.
        if (moveTable)
            makeCurrent(model->displayRow(row).tableRow);
        ensureVisible(row);
    }
    // Repaints even without a change, because the same index may now be a different row.
    q->viewport()->update();
    if (changed)
        emit q->focusedRowChanged(row);
}

// Scrolls as little as needed; when it scrolls, it shows the row's outermost group row as well
// if both fit, so that a record comes into view with its company and department.
void GridView::Private::ensureVisible(std::size_t row, bool withGroups)
{
    QScrollBar *v = q->verticalScrollBar();
    const std::size_t top = std::size_t(v->value());
    const std::size_t page = pageRows();
    // The anchor is the display row of the outermost group holding the row's record; for a group
    // row, that is its first record.
    std::size_t anchor = row;
    if (model->levelCount() > 0) {
        const std::size_t pos = model->isGroupRow(row)
                                    ? model->groups()[model->displayTarget(row)].begin
                                    : model->displayTarget(row);
        anchor = std::min(row, model->displayRowOfGroup(model->groupAt(pos, 0)));
    }
    const bool fits = row - anchor < page;
    // With a page of 10 and top 0, row 25 with anchor 20 fits and scrolls to 20. With anchor 12 it
    // does not fit and scrolls to 25 - 10 + 1 = 16. withGroups also scrolls up to the anchor when
    // the row is already shown but its group row is above the top.
    if (row < top || row >= top + page)
        v->setValue(int(fits ? anchor : (row < top ? row : row - page + 1)));
    else if (withGroups && anchor < top && fits)
        v->setValue(int(anchor));
}

void GridView::Private::followTable()
{
    MemTable *t = model->table();
    // Skips moves the view made itself. When the table has no current record, the focus stays
    // where it is.
    if (syncing || !t)
        return;
    if (t->hasCurrent())
        q->focusTableRow(t->currentRow());
}

void GridView::Private::dropColumn(int column, QPoint globalPos, DragSource source)
{
    const QPoint inBox = box->mapFromGlobal(globalPos);
    const QPoint inHeader = header->mapFromGlobal(globalPos);
    if (boxVisible && box->rect().contains(inBox)) {
        int level = box->insertionLevelAt(inBox.x());
        // Within the box, taking the column out first shifts later levels down by one. With levels
        // A, B, C, dropping A at level 2 (before C) becomes 1, giving B, A, C rather than B, C, A.
        if (source == DragSource::GroupByBox) {
            const int current = groupLevel(column);
            if (current >= 0 && current < level)
                --level;
        }
        q->setColumnGroupIndex(column, level);
        return;
    }
    if (header->rect().contains(inHeader)) {
        int gap = header->insertionIndexAt(inHeader.x());
        // A column taken from the box is ungrouped first; it had no section, so the gap needs no
        // change.
        if (source == DragSource::GroupByBox) {
            q->setColumnGroupIndex(column, -1);
        } else if (sectionOf[column] >= 0 && sectionOf[column] < gap) {
            --gap;
        }
        q->moveColumn(column, gap);
        return;
    }
    // Dropped elsewhere: a header taken from the box ungroups; one taken from the header row
    // stays where it was (dragging it away does not hide it).
    if (source == DragSource::GroupByBox)
        q->setColumnGroupIndex(column, -1);
}

void GridView::Private::showDragLabel(int column, QPoint globalPos)
{
    // Made once, as a frameless tooltip window so it can float outside the grid. It is restyled on
    // each move with the column's header style and placed 8 px right of and below the pointer.
    if (!dragLabel) {
        dragLabel = new QLabel(q, Qt::ToolTip | Qt::FramelessWindowHint);
        dragLabel->setObjectName(QStringLiteral("gridDragLabel"));
        dragLabel->setMargin(3);
        dragLabel->setFrameShape(QFrame::Box);
    }
    const GridStyle style = q->headerStyle(column);
    dragLabel->setFont(style.font);
    QPalette palette = dragLabel->palette();
    palette.setColor(QPalette::Window, style.background);
    palette.setColor(QPalette::WindowText, style.textColor);
    dragLabel->setPalette(palette);
    dragLabel->setAutoFillBackground(true);
    dragLabel->setText(columns[column].caption);
    dragLabel->adjustSize();
    dragLabel->move(globalPos + QPoint(8, 8));
    dragLabel->show();
}

void GridView::Private::hideDragLabel()
{
    if (dragLabel)
        dragLabel->hide();
    // Hiding the drag also clears both drop markers.
    header->setDropMarker(-1);
    box->setDropMarker(-1);
}

void GridView::Private::updateDropMarkers(QPoint globalPos, DragSource)
{
    const QPoint inBox = box->mapFromGlobal(globalPos);
    const QPoint inHeader = header->mapFromGlobal(globalPos);
    // Each widget shows a gap only while the pointer is over it; a hidden box never shows one.
    box->setDropMarker(boxVisible && box->rect().contains(inBox) ? box->insertionLevelAt(inBox.x())
                                                                 : -1);
    header->setDropMarker(header->rect().contains(inHeader) ? header->insertionIndexAt(inHeader.x())
                                                            : -1);
}

// ---------------------------------------------------------------- GridView

GridView::GridView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , d(std::make_unique<Private>(this))
{
    // The model, the styles, the header and the box must all exist before the closing relayout,
    // which reads each of them.
    installGridAccessibility();
    d->model = new GroupModel(this);
    d->model->setObjectName(QStringLiteral("gridModel"));
    // Column objects are created under viewObject, which sits under levelObject. setLevelName and
    // setTableViewName name these two objects.
    d->levelObject = new QObject(this);
    d->viewObject = new QObject(d->levelObject);
    d->content = systemStyle(QPalette::Base, QPalette::Text);
    d->headerDefault = systemStyle(QPalette::Button, QPalette::ButtonText);
    d->group = systemStyle(QPalette::Button, QPalette::ButtonText);
    d->indicator = systemStyle(QPalette::Button, QPalette::ButtonText);
    d->header = new GridHeader(this);
    d->box = new GroupByBox(this);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills the whole viewport, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    connect(d->model, &GroupModel::rowsRebuilt, this, guarded([this] {
                // After a rebuild, a focused group moves the table only while the model is not
                // following the table.
                d->restoreFocus(!d->model->isFollowingTable(), true);
                emit rowsRebuilt();
            }));
    // Only which rows are shown changed (for example an expansion), so the focus is restored
    // without the rebuild path.
    connect(d->model, &GroupModel::displayChanged, this, guarded([this] {
                d->updateScrollBars();
                d->restoreFocus(false);
                viewport()->update();
            }));
    connect(d->model, &GroupModel::tableChanged, this, guarded([this] { d->followTable(); }));
    // A cursor moved to no record leaves the focus where it is.
    connect(d->model, &GroupModel::tableCursorMoved, this, guarded([this](std::size_t row) {
                if (row != MemTable::npos)
                    d->followTable();
            }));
    d->relayout();
}

GridView::~GridView()
{
    // Disconnecting before the data source is detached keeps the model's signals from reaching a
    // view that is being destroyed.
    d->model->disconnect(this);
    d->model->setDataSource(nullptr);
}

void GridView::setDataSource(DataSource *source)
{
    d->model->setDataSource(source);
    // After the rows are rebuilt, the focus goes to the table's current record.
    d->model->rebuild();
    d->followTable();
}

DataSource *GridView::dataSource() const noexcept
{
    return d->model->dataSource();
}

MemTable *GridView::table() const noexcept
{
    return d->model->table();
}

void GridView::setKeyField(const QString &fieldName)
{
    d->model->setKeyField(fieldName);
}

QString GridView::keyField() const
{
    return d->model->keyField();
}

void GridView::setLevelName(const QString &name)
{
    d->levelObject->setObjectName(name);
}

void GridView::setTableViewName(const QString &name)
{
    d->viewObject->setObjectName(name);
}

int GridView::addColumn(const GridColumn &column)
{
    const int index = int(d->columns.size());
    GridColumn &added = d->columns.emplace_back(column);
    // The stored copy drops groupIndex and sortOrder: from now on the grouping and sort lists hold
    // them.
    added.groupIndex = -1;
    added.sortOrder = SortOrder::None;
    d->visualOrder.push_back(index);
    d->filterActive.push_back(false);
    (new GridColumnObject(this, index, d->viewObject))->setObjectName(column.name);

    std::vector<GroupModel::Key> grouping = d->model->grouping();
    std::vector<GroupModel::Key> sorting = d->model->sorting();
    std::vector<GroupModel::Column> modelColumns;
    // The model is given the full column list again on each addition.
    for (const GridColumn &c : d->columns)
        modelColumns.push_back({c.caption, c.fieldName});
    d->model->setColumns(std::move(modelColumns));

    const bool descending = column.sortOrder == SortOrder::Descending;
    if (column.groupIndex >= 0) {
        // Levels keep the order of their designed indexes; a tie goes after the columns added
        // before. A grouping level is always sorted, ascending unless designed otherwise.
        const std::size_t at = std::min(std::size_t(column.groupIndex) + 1, grouping.size());
        // Existing levels 0 and 1 with a new column designed at level 0 give at = min(1, 2) = 1:
        // after the earlier level-0 column, before level 1.
        grouping.insert(grouping.begin() + std::ptrdiff_t(at), {index, descending});
    } else if (column.sortOrder != SortOrder::None) {
        sorting.push_back({index, descending});
    }
    d->applyOrder(std::move(grouping), std::move(sorting));
    return index;
}

int GridView::columnCount() const noexcept
{
    return int(d->columns.size());
}

GridColumn GridView::column(int index) const
{
    // at() throws std::out_of_range for a bad index. groupIndex and sortOrder come from the live
    // lists.
    GridColumn c = d->columns.at(index);
    c.groupIndex = d->groupLevel(index);
    c.sortOrder = columnSortOrder(index);
    return c;
}

int GridView::columnByName(const QString &name) const
{
    for (std::size_t c = 0; c < d->columns.size(); ++c)
        if (d->columns[c].name == name)
            return int(c);
    return -1;
}

int GridView::columnFieldIndex(int column) const
{
    return d->model->fieldIndex(column);
}

void GridView::setContentStyle(const GridStyle &style)
{
    d->content = style;
    d->relayout();
}

void GridView::setHeaderStyle(const GridStyle &style)
{
    d->headerDefault = style;
    d->relayout();
}

void GridView::setGroupRowStyle(const GridStyle &style)
{
    d->group = style;
    // The group row style's font also becomes the widget's font.
    setFont(style.font);
    d->relayout();
}

void GridView::setIndicatorStyle(const GridStyle &style)
{
    d->indicator = style;
    d->relayout();
}

GridStyle GridView::contentStyle(int column) const
{
    const GridColumn &c = d->columns.at(column);
    // A column's own style wins; otherwise the view's default is used.
    return c.contentStyle ? *c.contentStyle : d->content;
}

GridStyle GridView::headerStyle(int column) const
{
    const GridColumn &c = d->columns.at(column);
    return c.headerStyle ? *c.headerStyle : d->headerDefault;
}

GridStyle GridView::groupRowStyle() const
{
    return d->group;
}

GridStyle GridView::indicatorStyle() const
{
    return d->indicator;
}

void GridView::setIndicatorVisible(bool on)
{
    d->indicatorVisible = on;
    d->relayout();
}

bool GridView::isIndicatorVisible() const noexcept
{
    return d->indicatorVisible;
}

void GridView::setHideSelection(bool on)
{
    d->hideSelection = on;
    viewport()->update();
}

bool GridView::hideSelection() const noexcept
{
    return d->hideSelection;
}

void GridView::setDeletingEnabled(bool on)
{
    d->deleting = on;
}

void GridView::setGroupByBoxVisible(bool on)
{
    d->boxVisible = on;
    d->relayout();
}

std::vector<int> GridView::visibleColumns() const
{
    std::vector<int> shown;
    shown.reserve(d->sections.size());
    for (const GridSection &s : d->sections)
        shown.push_back(s.column);
    return shown;
}

const std::vector<GridSection> &GridView::sections() const noexcept
{
    return d->sections;
}

int GridView::headerWidth(int column) const
{
    // A shown column reports its section width, which for the first section includes the group
    // indents. A hidden or grouped column reports its designed width.
    const int at = d->sectionOf.at(column);
    return at >= 0 ? d->sections[at].width : d->columns[column].width;
}

int GridView::indicatorWidth() const
{
    return d->indicatorVisible ? kIndicatorWidth : 0;
}

void GridView::moveColumn(int column, int toVisualPosition)
{
    // toVisualPosition indexes the shown columns without the moved one. The column is reinserted
    // in visualOrder just before the shown column at that index, so hidden and grouped columns
    // keep their places. With order A, H, B, C (H hidden), moving C to 1 gives A, H, C, B. A
    // position past the end puts the column right after the last shown column.
    std::vector<int> shown = visibleColumns();
    std::erase(shown, column);
    auto &order = d->visualOrder;
    std::erase(order, column);
    if (toVisualPosition >= 0 && toVisualPosition < int(shown.size())) {
        const auto before = std::find(order.begin(), order.end(), shown[toVisualPosition]);
        order.insert(before, column);
    } else if (!shown.empty()) {
        const auto last = std::find(order.begin(), order.end(), shown.back());
        order.insert(last + 1, column);
    } else {
        order.push_back(column);
    }
    d->relayout();
    emit layoutChanged();
}

void GridView::setColumnWidth(int column, int width)
{
    // Widths below 8 px are raised to 8.
    d->columns.at(column).width = std::max(8, width);
    d->relayout();
    emit layoutChanged();
}

std::vector<int> GridView::groupingColumns() const
{
    std::vector<int> columns;
    for (const GroupModel::Key &k : d->model->grouping())
        columns.push_back(k.column);
    return columns;
}

void GridView::setColumnGroupIndex(int column, int level)
{
    GridColumn &col = d->columns.at(column);
    std::vector<GroupModel::Key> grouping = d->model->grouping();
    std::vector<GroupModel::Key> sorting = d->model->sorting();
    const auto was =
        std::find_if(grouping.begin(), grouping.end(),
                     [column](const GroupModel::Key &k) { return k.column == column; });
    // A column newly grouped is ordered ascending; one moving between levels keeps its order.
    // An ungrouped column returns to the headers unsorted: its rows keep their order.
    const bool descending = was != grouping.end() && was->descending;
    if (was != grouping.end())
        grouping.erase(was);
    if (level >= 0) {
        // A level at or past the number of levels appends the column as the last level.
        const std::size_t at = std::min(std::size_t(level), grouping.size());
        grouping.insert(grouping.begin() + std::ptrdiff_t(at), {column, descending});
        std::erase_if(sorting, [column](const GroupModel::Key &k) { return k.column == column; });
        // A hidden column dropped into the box becomes visible, so ungrouping it later brings it
        // back to the header row.
        col.visible = true;
    }
    d->applyOrder(std::move(grouping), std::move(sorting));
}

void GridView::toggleGroupOrder(int column)
{
    std::vector<GroupModel::Key> grouping = d->model->grouping();
    const int level = d->groupLevel(column);
    // An ungrouped column has no grouping order to toggle.
    if (level < 0)
        return;
    grouping[std::size_t(level)].descending = !grouping[std::size_t(level)].descending;
    d->applyOrder(std::move(grouping), d->model->sorting());
}

void GridView::sortByColumn(int column, SortOrder order, bool addToSort)
{
    if (order == SortOrder::None) {
        removeColumnSort(column);
        return;
    }
    (void)d->columns.at(column);
    const bool descending = order == SortOrder::Descending;
    std::vector<GroupModel::Key> grouping = d->model->grouping();
    std::vector<GroupModel::Key> sorting = d->model->sorting();
    // A grouped column changes its level's order and leaves the sort list as it is.
    if (const int level = d->groupLevel(column); level >= 0) {
        grouping[std::size_t(level)].descending = descending;
    } else {
        if (!addToSort)
            sorting.clear();
        const auto at =
            std::find_if(sorting.begin(), sorting.end(),
                         [column](const GroupModel::Key &k) { return k.column == column; });
        // With addToSort, a column already sorted keeps its priority and changes only its order; a
        // new one becomes the last key.
        if (at != sorting.end())
            at->descending = descending;
        else
            sorting.push_back({column, descending});
    }
    d->applyOrder(std::move(grouping), std::move(sorting));
}

void GridView::removeColumnSort(int column)
{
    (void)d->columns.at(column);
    if (d->groupLevel(column) >= 0)
        return;  // a grouping level is always ordered
    std::vector<GroupModel::Key> sorting = d->model->sorting();
    std::erase_if(sorting, [column](const GroupModel::Key &k) { return k.column == column; });
    d->applyOrder(d->model->grouping(), std::move(sorting));
}

void GridView::clearSorting()
{
    d->applyOrder(d->model->grouping(), {});
}

std::vector<int> GridView::sortingColumns() const
{
    std::vector<int> columns;
    for (const GroupModel::Key &k : d->model->sorting())
        columns.push_back(k.column);
    return columns;
}

SortOrder GridView::columnSortOrder(int column) const
{
    (void)d->columns.at(column);
    // Grouping keys are checked first.
    for (const auto *keys : {&d->model->grouping(), &d->model->sorting()})
        for (const GroupModel::Key &k : *keys)
            if (k.column == column)
                return k.descending ? SortOrder::Descending : SortOrder::Ascending;
    return SortOrder::None;
}

void GridView::setRowFilter(std::function<bool(std::size_t tableRow)> filter)
{
    // The focus is remembered before the model filters, so restoreFocus can find the record
    // afterwards.
    d->rememberFocus();
    d->model->setRowFilter(std::move(filter));
}

bool GridView::hasRowFilter() const noexcept
{
    return d->model->hasRowFilter();
}

void GridView::setFilterPanel(QWidget *panel)
{
    // A replaced panel is hidden, not deleted. The new one is reparented to the view, and relayout
    // reserves its height below the viewport.
    if (d->filterPanel && d->filterPanel != panel)
        d->filterPanel->hide();
    d->filterPanel = panel;
    if (panel) {
        if (panel->parentWidget() != this)
            panel->setParent(this);
        panel->show();
    }
    d->relayout();
}

QWidget *GridView::filterPanel() const noexcept
{
    return d->filterPanel;
}

void GridView::setColumnFilterActive(int column, bool active)
{
    d->filterActive.at(column) = active;
    d->header->update();
}

bool GridView::isColumnFilterActive(int column) const
{
    return d->filterActive.at(column);
}

QRect GridView::filterButtonGlobalRect(int column) const
{
    // Empty when the column is not shown in the header row.
    const QRect r = d->header->filterButtonRect(column);
    if (r.isEmpty())
        return {};
    return QRect(d->header->mapToGlobal(r.topLeft()), r.size());
}

std::size_t GridView::displayRowCount() const noexcept
{
    return d->model->displayRowCount();
}

GridDisplayRow GridView::displayRow(std::size_t row) const
{
    return d->model->displayRow(row);
}

QString GridView::groupRowText(std::size_t row) const
{
    // Empty for rows out of range and for data rows. groupRowValue gives the group's value, not
    // the full shown text.
    if (row >= displayRowCount() || !d->model->isGroupRow(row))
        return {};
    return d->model->groupText(d->model->displayTarget(row));
}

QString GridView::groupRowValue(std::size_t row) const
{
    if (row >= displayRowCount() || !d->model->isGroupRow(row))
        return {};
    return d->model->groupValue(d->model->displayTarget(row));
}

QString GridView::cellText(std::size_t row, int column) const
{
    // Empty for group rows and for rows out of range.
    if (row >= displayRowCount() || d->model->isGroupRow(row))
        return {};
    return d->model->cellText(d->model->tableRowAt(d->model->displayTarget(row)), column);
}

std::size_t GridView::dataRowCount() const noexcept
{
    return d->model->recordCount();
}

void GridView::expandAll()
{
    d->model->setAllExpanded(true);
}

void GridView::collapseAll()
{
    d->model->setAllExpanded(false);
}

void GridView::setRowExpanded(std::size_t row, bool expanded, bool recursive)
{
    if (row >= displayRowCount() || !d->model->isGroupRow(row))
        return;
    d->model->setGroupExpanded(d->model->displayTarget(row), expanded, recursive);
}

std::size_t GridView::focusedRow() const noexcept
{
    return d->focused;
}

std::size_t GridView::focusedTableRow() const
{
    // For a group row this is the group's first record in the grid's order.
    return d->focused == npos ? npos : displayRow(d->focused).tableRow;
}

void GridView::setFocusedRow(std::size_t row)
{
    // Unlike focusTableRow, this also moves the table's current record.
    d->setFocused(row, true);
}

bool GridView::focusTableRow(std::size_t tableRow)
{
    // A record the rows do not hold, for example one filtered out, clears the focus and returns
    // false. Otherwise its groups are opened and the focus goes to its row, leaving the table
    // where it is.
    const std::size_t pos = d->model->positionOf(tableRow);
    if (pos == GroupModel::npos) {
        d->setFocused(npos, false);
        return false;
    }
    d->model->expandTo(pos);
    d->setFocused(d->model->displayRowOfPosition(pos), false);
    return true;
}

void GridView::deleteFocused()
{
    MemTable *t = table();
    // Deletes only in Browse state, so a record being edited is left alone.
    if (!t || d->focused == npos || t->state() != DataSetState::Browse)
        return;
    std::vector<std::size_t> rows;
    if (d->model->isGroupRow(d->focused)) {
        const GroupModel::Group &g = d->model->groups()[d->model->displayTarget(d->focused)];
        for (std::uint32_t p = g.begin; p < g.end; ++p)
            rows.push_back(d->model->tableRowAt(p));
    } else {
        rows.push_back(displayRow(d->focused).tableRow);
    }
    // Each record of the row or group goes by its own position, not by its key, so that records
    // sharing a key elsewhere in the table are left alone.
    if (rows.size() > 1) {
        t->deleteRows(std::move(rows));  // one pass over the table, one update of the rows
        return;
    }
    // The cursor is moved with syncing set so that followTable ignores the move; the flag is
    // cleared on an exception as well.
    d->syncing = true;
    try {
        if (t->currentRow() != rows.front())
            t->moveTo(rows.front());
    } catch (...) {
        d->syncing = false;
        throw;
    }
    d->syncing = false;
    t->deleteCurrent();
}

// Gives two tab-separated lines ending in CRLF: the captions of the shown columns, then the row's
// values. A data row under captions A and B gives "A\tB\r\nx\ty\r\n". A group row gives only its
// value, in the first field.
QString GridView::copyText() const
{
    if (d->focused == npos)
        return {};
    const std::vector<int> shown = visibleColumns();
    QStringList captions, cells;
    for (int c : shown)
        captions << d->columns[c].caption;
    if (d->model->isGroupRow(d->focused)) {
        cells << groupRowValue(d->focused);
    } else {
        for (int c : shown)
            cells << cellText(d->focused, c);
    }
    return captions.join(QLatin1Char('\t')) + QStringLiteral("\r\n") +
           cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
}

void GridView::copyToClipboard() const
{
    const QString text = copyText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QString GridView::emptyText()
{
    return QCoreApplication::translate("kit::Grid", "<No data to display>");
}

QString GridView::groupByBoxHint()
{
    return QCoreApplication::translate("kit::Grid",
                                       "Drag a column header here to group by that column");
}

int GridView::rowHeight() const noexcept
{
    return d->rowHeight;
}

int GridView::visibleColumnsWidth() const
{
    return d->sectionsWidth;
}

QRect GridView::rowRect(std::size_t row) const
{
    // A row above the scroll position gets a negative y; the signed arithmetic keeps the unsigned
    // row numbers from wrapping.
    const long top = long(row) - long(verticalScrollBar()->value());
    return QRect(0, int(top) * d->rowHeight, viewport()->width(), d->rowHeight);
}

std::size_t GridView::rowAt(int viewportY) const
{
    // Returns npos above the viewport and below the last row.
    if (viewportY < 0)
        return npos;
    const std::size_t row =
        std::size_t(verticalScrollBar()->value()) + std::size_t(viewportY / d->rowHeight);
    return row < displayRowCount() ? row : npos;
}

GridHeader *GridView::header() const noexcept
{
    return d->header;
}

GroupByBox *GridView::groupByBox() const noexcept
{
    return d->box;
}

GroupModel *GridView::model() const noexcept
{
    return d->model;
}

// ---------------------------------------------------------------- painting and input

void GridView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    const QPalette &pal = palette();
    p.fillRect(area, pal.color(QPalette::Base));
    const QColor lines = pal.color(QPalette::Mid);
    const std::size_t count = displayRowCount();
    const int rh = d->rowHeight;
    const int x0 = d->contentX();
    const int total = d->sectionsWidth;
    const int levels = d->model->levelCount();
    // The focused row shows highlighted while the view has the focus, or always when hideSelection
    // is off.
    const bool showFocus = hasFocus() || !d->hideSelection;

    // The data cells' columns that reach into the viewport, with their looks, once per paint.
    struct PaintColumn {
        int column;
        int left, width;
        Qt::Alignment alignment;
        GridStyle style;
        QFontMetrics metrics;
    };
    std::vector<PaintColumn> cells;
    for (const GridSection &s : d->sections) {
        // The first section's width includes the group indents, so its data cells start after
        // them.
        const int indent = &s == &d->sections.front() ? levels * kGroupIndent : 0;
        const int left = x0 + s.left + indent;
        const int width = s.width - indent;
        // Columns wholly outside the viewport are skipped.
        if (left + width - 1 < 0 || left > area.right())
            continue;
        GridStyle style = contentStyle(s.column);
        const QFontMetrics metrics(style.font);
        cells.push_back(
            {s.column, left, width, d->columns[s.column].textAlignment, std::move(style), metrics});
    }

    if (count == 0) {
        p.setPen(pal.color(QPalette::Disabled, QPalette::Text));
        p.setFont(d->group.font);
        // With no rows, the empty text is centred across two rows' height at the top.
        p.drawText(QRect(x0, 0, std::max(total, area.width() - x0), rh * 2), Qt::AlignCenter,
                   emptyText());
    }
    const std::size_t first = std::size_t(verticalScrollBar()->value());
    // One row beyond the page is painted to fill a partly visible bottom row.
    const std::size_t last = std::min(count, first + d->pageRows() + 1);
    for (std::size_t row = first; row < last; ++row) {
        const int y = int(row - first) * rh;
        const bool highlight = showFocus && row == d->focused;
        const GridDisplayRow info = displayRow(row);
        // Group rows are indented by their own level, data rows by every level.
        const int indents = info.kind == GridRowKind::Group ? info.level : levels;
        for (int l = 0; l < indents; ++l) {
            const QRect cell(x0 + l * kGroupIndent, y, kGroupIndent, rh);
            p.fillRect(cell, d->group.background);
            p.setPen(lines);
            p.drawLine(cell.topRight(), cell.bottomRight());
        }
        if (info.kind == GridRowKind::Group) {
            const int bx = x0 + info.level * kGroupIndent;
            // The group row runs from its expand box to the end of the sections.
            const QRect rest(bx, y, std::max(0, total - info.level * kGroupIndent), rh);
            p.fillRect(rest, highlight ? pal.color(QPalette::Highlight) : d->group.background);
            const QRect sign(bx + (kGroupIndent - kExpandBox) / 2, y + (rh - kExpandBox) / 2,
                             kExpandBox - 1, kExpandBox - 1);
            p.fillRect(sign, pal.color(QPalette::Base));
            p.setPen(d->group.textColor);
            p.drawRect(sign);
            const QPoint c = sign.center();
            p.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
            // A collapsed group shows a plus sign, an expanded one a minus sign.
            if (!info.expanded)
                p.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
            p.setFont(d->group.font);
            p.setPen(highlight ? pal.color(QPalette::HighlightedText) : d->group.textColor);
            const QRect text = rest.adjusted(kGroupIndent + 2, 0, -2, 0);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, groupRowText(row));
            p.setPen(lines);
            p.drawLine(rest.bottomLeft(), rest.bottomRight());
        } else {
            for (const PaintColumn &column : cells) {
                const QRect cell(column.left, y, column.width, rh);
                const GridStyle &style = column.style;
                p.fillRect(cell, highlight ? pal.color(QPalette::Highlight) : style.background);
                p.setFont(style.font);
                p.setPen(highlight ? pal.color(QPalette::HighlightedText) : style.textColor);
                const QRect text = cell.adjusted(2, 0, -2, 0);
                p.drawText(
                    text, int(column.alignment),
                    column.metrics.elidedText(d->model->cellText(info.tableRow, column.column),
                                              Qt::ElideRight, text.width()));
                p.setPen(lines);
                p.drawLine(cell.topRight(), cell.bottomRight());
                p.drawLine(cell.bottomLeft(), cell.bottomRight());
            }
        }
        if (d->indicatorVisible) {
            const QRect ind(0, y, kIndicatorWidth, rh);
            p.fillRect(ind, d->indicator.background);
            p.setPen(pal.color(QPalette::Dark));
            p.drawRect(ind.adjusted(0, 0, -1, -1));
            if (row == d->focused) {
                p.setBrush(d->indicator.textColor);
                p.setPen(Qt::NoPen);
                const QPoint c = ind.center();
                const QPoint tri[3] = {
                    {c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
                p.drawPolygon(tri, 3);
                p.setBrush(Qt::NoBrush);
            }
        }
    }
    // When the rows end before the bottom of the viewport, the rest of the indicator strip is
    // filled.
    if (d->indicatorVisible && last < first + d->pageRows() + 1) {
        const int y = int(last - first) * rh;
        p.fillRect(QRect(0, y, kIndicatorWidth, area.height() - y), d->indicator.background);
    }
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d->relayout();
    // After a resize, the focused row's outermost group row is also brought into view if both fit.
    if (d->focused != npos)
        d->ensureVisible(d->focused, true);
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is stripped so that keypad keys match the same cases as the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const std::size_t count = displayRowCount();
    const std::size_t row = d->focused;
    const bool onGroup = row != npos && d->model->isGroupRow(row);
    // Targets past the end are clamped to the last row; with no rows nothing moves.
    const auto moveTo = [&](std::size_t target) {
        if (count == 0)
            return;
        setFocusedRow(std::min(target, count - 1));
    };
    switch (event->key()) {
    case Qt::Key_Delete:
        if ((mods == Qt::NoModifier || mods == Qt::ControlModifier) && d->deleting)
            deleteFocused();
        break;
    case Qt::Key_Insert:
        if (mods == Qt::ControlModifier)
            copyToClipboard();
        break;  // inserting from the grid is off
    case Qt::Key_C:
        if (mods == Qt::ControlModifier)
            copyToClipboard();
        else
            QAbstractScrollArea::keyPressEvent(event);
        break;
    case Qt::Key_Right:
        if (onGroup)
            setRowExpanded(row, true);
        break;
    case Qt::Key_Left:
        if (onGroup)
            setRowExpanded(row, false);
        break;
    case Qt::Key_Asterisk:
        // Only the keypad asterisk expands the group with all groups inside it.
        if (onGroup && (event->modifiers() & Qt::KeypadModifier))
            setRowExpanded(row, true, true);
        break;
    case Qt::Key_Down:
        moveTo(row == npos ? 0 : row + 1);
        break;
    case Qt::Key_Up:
        moveTo(row == npos || row == 0 ? 0 : row - 1);
        break;
    case Qt::Key_PageDown:
        moveTo(row == npos ? 0 : row + d->pageRows());
        break;
    case Qt::Key_PageUp:
        moveTo(row == npos || row < d->pageRows() ? 0 : row - d->pageRows());
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(count ? count - 1 : 0);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted, even when they had no effect; the default case has passed the key
    // on.
    event->accept();
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    // The focus is taken on any button, before the left-button check.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const std::size_t row = rowAt(pos.y());
    if (row == npos)
        return;
    setFocusedRow(row);
    if (d->model->isGroupRow(row)) {
        const int level = displayRow(row).level;
        // The expand box's band is the kGroupIndent-wide strip at the group's level; a press there
        // toggles the group.
        const int bx = d->contentX() + level * kGroupIndent;
        if (pos.x() >= bx && pos.x() < bx + kGroupIndent)
            setRowExpanded(row, !displayRow(row).expanded);
    }
}

void GridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::size_t row = rowAt(event->position().toPoint().y());
    if (row == npos)
        return;
    // A double click on a group row toggles it; on a data row it emits rowDoubleClicked with the
    // display row.
    if (d->model->isGroupRow(row))
        setRowExpanded(row, !displayRow(row).expanded);
    else
        emit rowDoubleClicked(row);
}

void GridView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();  // the focused row shows again; nothing else changes
}

void GridView::focusOutEvent(QFocusEvent *event)
{
    // Repaints so that the highlight hides when hideSelection is on.
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void GridView::scrollContentsBy(int dx, int)
{
    // Sections move with contentX, so only horizontal scrolls repaint the header. The viewport is
    // repainted whole rather than scrolled.
    if (dx != 0)
        d->header->update();
    viewport()->update();
}

}  // namespace kit
