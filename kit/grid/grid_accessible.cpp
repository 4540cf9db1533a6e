/*
 * Gives Qt accessibility interfaces to the grid widget, its header row, its group-by box and the
 * filter panel, through a factory installed once. The grid presents itself as a tree table whose
 * children are indexed in a fixed order: group-by box, header, cells row by row, then the
 * remaining child widgets. Cells, header sections and group-by items have no QObject; each
 * container keeps them in a ChildRegistry by key and makes them again when QAccessible has deleted
 * them. Every part reads the view live through a QPointer, so it goes invalid once the view is
 * gone. A GridNotifier owned by the grid interface gathers view signals and focus-in events into
 * one queued flush. That flush drops stale cells, sends a model reset, sends name and description
 * changes, and sends a focus event.
 */
#include "kit/grid/grid_accessible.h"

#include "kit/grid/filter_panel.h"
#include "kit/grid/grid_header.h"
#include "kit/grid/grid_view.h"
#include "kit/grid/group_by_box.h"
#include "kit/grid/group_model.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit {

namespace {

// Returned by the view's row lookups when no row lies under a point; childAt checks for it.
constexpr std::size_t npos = GridView::npos;

// Returns an empty string for an unsorted column, so that column's part has no description.
QString sortText(SortOrder order)
{
    switch (order) {
    case SortOrder::Ascending:
        return QCoreApplication::translate("kit::Grid", "sorted ascending");
    case SortOrder::Descending:
        return QCoreApplication::translate("kit::Grid", "sorted descending");
    case SortOrder::None:
        break;
    }
    return {};
}

// Moves only the top-left corner to screen coordinates and keeps the size as it is.
QRect toGlobal(const QWidget *widget, const QRect &local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// A view whose QPointer has been cleared gives a null window instead of being dereferenced.
QWindow *windowOf(const QWidget *widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// Gives the on-screen position of a model column among the shown ones, or -1 if it is hidden. For
// example, with shown columns {4, 1, 7}, column 7 gives 2.
int positionOf(const std::vector<int> &columns, int column)
{
    const auto at = std::find(columns.begin(), columns.end(), column);
    return at == columns.end() ? -1 : int(at - columns.begin());
}

// Interfaces of the painted parts (cells, header sections, group-by items) belong to no QObject:
// QAccessible holds them by id, and their container deletes them when it goes or when they no
// longer stand for anything. A deleted one is made again on the next request.
class ChildRegistry {
public:
    ChildRegistry() = default;
    ChildRegistry(const ChildRegistry &) = delete;
    ChildRegistry &operator=(const ChildRegistry &) = delete;
    ~ChildRegistry() { clear(); }

    // make is called only on a miss: either the key was never seen, or QAccessible no longer knows
    // the stored id because it has deleted that interface. In both cases the new id replaces the
    // old one under the same key.
    template <typename Make> QAccessibleInterface *get(quint64 key, Make make)
    {
        if (const auto at = ids_.find(key); at != ids_.end())
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(at->second))
                return iface;
        QAccessibleInterface *iface = make();
        ids_[key] = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }

    void clear()
    {
        // Takes the whole map out first, so the registry is already empty while the interfaces are
        // being deleted.
        const auto ids = std::exchange(ids_, {});
        for (const auto &entry : ids)
            QAccessible::deleteAccessibleInterface(entry.second);
    }

private:
    // Keys by part kind: model column for header sections, level for group items, and row and
    // position packed together for cells.
    std::unordered_map<quint64, QAccessible::Id> ids_;
};

// A part with no children of its own.
class LeafAccessible : public QAccessibleInterface {
public:
    // With no QObject behind it, QAccessible knows such a part only by the id it was registered
    // under.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
};

// ---------------------------------------------------------------- cells

// The cell at a display row and an on-screen column position. It reads the view whenever it is
// asked, so it is right until the rows or columns change shape; the grid then drops it.
class GridCellAccessible final : public LeafAccessible,
                                 public QAccessibleTableCellInterface,
                                 public QAccessibleActionInterface {
public:
    GridCellAccessible(GridView *view, std::size_t row, int position)
        : view_(view)
        , row_(row)
        , position_(position)
    {}

    const GridView *view() const { return view_; }
    std::size_t row() const { return row_; }
    int position() const { return position_; }

    // Positions are checked against at least 1. So when every column is grouped and none is shown,
    // position 0 still stands for a group row's single cell.
    bool isValid() const override
    {
        return view_ && row_ < view_->displayRowCount() &&
               position_ < std::max(1, int(view_->visibleColumns().size()));
    }
    QWindow *window() const override { return windowOf(view_); }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(view_);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        // Only the first position of a group row carries its text; the row is painted across all
        // columns.
        if (isGroupRow())
            return position_ == 0 ? view_->groupRowText(row_) : QString();
        // column() is -1 for a position with no shown column (the all-grouped case), which gives
        // an empty name.
        const int c = column();
        return c < 0 ? QString() : view_->cellText(row_, c);
    }
    QRect rect() const override
    {
        return isValid() ? toGlobal(view_->viewport(), localRect()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    // The focused row is the selection. Only its first cell reports focus, matching focusChild and
    // the child index of the notifier's focus event.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const bool focusedRow = view_->focusedRow() == row_;
        s.selected = focusedRow;
        s.focused = focusedRow && position_ == 0 && view_->hasFocus();
        // Only the first cell of a group row is expandable, so a group is opened and closed
        // through one cell.
        if (isGroupRow() && position_ == 0) {
            const bool open = view_->displayRow(row_).expanded;
            s.expandable = true;
            s.expanded = open;
            s.collapsed = !open;
        }
        // Only rows scrolled out of view are off screen: a row is read whole, also the columns
        // that the horizontal scroll hides.
        const QRect line = view_->rowRect(row_);
        // A hidden view makes every cell invisible, which takes precedence over the offscreen
        // test.
        if (!view_->isVisible())
            s.invisible = true;
        else if (line.bottom() < 0 || line.top() >= view_->viewport()->height())
            s.offscreen = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return isValid() && view_->focusedRow() == row_; }
    // Every cell, a group row's too, lies under its column's header.
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        // The header row lists its sections in on-screen order, so section index equals cell
        // position. A position with no shown column finds no section and gives an empty list.
        QAccessibleInterface *header =
            view_ ? QAccessible::queryAccessibleInterface(view_->header()) : nullptr;
        QAccessibleInterface *section = header ? header->child(position_) : nullptr;
        return section ? QList<QAccessibleInterface *>{section} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // The on-screen position, not the model column, because the table's columns follow what is
    // painted.
    int columnIndex() const override { return position_; }
    int rowIndex() const override { return int(row_); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // QAccessibleActionInterface: focus the row (as a click does); open or close a group.
    QStringList actionNames() const override
    {
        // Focusing is always offered, even on an invalid cell; toggling is offered only on a valid
        // group row.
        QStringList names{setFocusAction()};
        if (isValid() && isGroupRow())
            names << toggleAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == setFocusAction()) {
            // Takes the keyboard focus before moving the row, so the notifier's single queued
            // flush sees both and reports the row once.
            view_->setFocus(Qt::OtherFocusReason);
            view_->setFocusedRow(row_);
        } else if (name == toggleAction() && isGroupRow()) {
            // Flips the row's current expanded state: an open group closes and a closed one opens.
            view_->setRowExpanded(row_, !view_->displayRow(row_).expanded);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Precondition: row_ is below displayRowCount(); callers check isValid() first.
    bool isGroupRow() const { return view_->displayRow(row_).kind == GridRowKind::Group; }
    int column() const
    {
        const std::vector<int> shown = view_->visibleColumns();
        // Maps the position to the model column through the shown order; gives -1 past the last
        // shown column.
        return position_ < int(shown.size()) ? shown[std::size_t(position_)] : -1;
    }
    // In viewport coordinates, as painted: the first column starts after the group indents and a
    // group row's text runs across the whole row.
    QRect localRect() const
    {
        const std::vector<int> shown = view_->visibleColumns();
        const QRect line = view_->rowRect(row_);
        // With no column shown, only group rows remain, and their one cell covers the whole row.
        if (shown.empty())
            return line;
        const GridHeader *header = view_->header();
        // shown is not empty here, and isValid() has kept position_ below its size.
        const QRect section = header->sectionRect(shown[std::size_t(position_)]);
        QRect r(section.left(), line.top(), section.width(), line.height());
        if (position_ == 0) {
            const GridDisplayRow info = view_->displayRow(row_);
            const bool group = info.kind == GridRowKind::Group;
            // Example: a data row under two grouping columns starts 2 * kGroupIndent to the right
            // of its section. A group row at level 1 starts 1 * kGroupIndent to the right and then
            // stretches to the right edge of the last shown section.
            const int indents = group ? info.level : int(view_->groupingColumns().size());
            r.setLeft(r.left() + indents * GridView::kGroupIndent);
            if (group)
                r.setRight(header->sectionRect(shown.back()).right());
        }
        return r;
    }

    // QAccessible may keep this interface after the view is deleted; the pointer then reads null
    // and isValid() turns false.
    QPointer<GridView> view_;
    std::size_t row_;
    int position_;
};

// ---------------------------------------------------------------- the grid

class GridAccessible;

// Tells assistive technologies what changed, from the event loop so that a burst of changes (a
// rebuild that also moves the focus) makes one model reset and one focus event, and so that the
// focused row follows the widget's own focus event when the grid takes the focus.
class GridNotifier final : public QObject {
public:
    GridNotifier(GridView *view, GridAccessible *grid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Bits OR-ed together in pending_ until the next flush.
    enum Change { Rows = 1, Layout = 2, Focus = 4 };
    void schedule(int change);
    void flush();
    void tellTexts(bool send);

    GridView *view_;
    GridAccessible *grid_;
    // Compared in flush(): a change in which columns are shown, or in their order, resets the
    // table even when no rows changed.
    std::vector<int> shown_;  // the columns as last reported
    // Name and description last reported of the parts that outlive a change: the group-by box,
    // its items (by level) and the header sections (by column).
    std::map<QString, std::pair<QString, QString>> texts_;
    // Change bits gathered since the last flush.
    int pending_ = 0;
    // Set while a flush is queued, so a burst of changes queues only one.
    bool scheduled_ = false;
};

// The grid as a tree table. Children: the group-by box, the header row, the cells row by row,
// then the other child widgets (the filter panel, the scroll bars).
class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Number of fixed children in front of the cells: the group-by box at index 0 and the header
    // at index 1.
    static constexpr int kLeading = 2;

    explicit GridAccessible(GridView *view)
        : QAccessibleWidget(view, QAccessible::Tree)
        , notifier_(std::make_unique<GridNotifier>(view, this))
    {}
    ~GridAccessible() override
    {
        // Deleting the notifier also drops any flush still queued for it, before the cell
        // interfaces are unregistered.
        notifier_.reset();
        cells_.clear();
    }

    GridView *view() const { return static_cast<GridView *>(widget()); }

    QAccessibleInterface *cell(std::size_t row, int position) const
    {
        // Row in the high bits, position in the low 20 bits: row 3, position 2 gives 3 * 1048576 +
        // 2 = 3145730.
        const quint64 key = (quint64(row) << 20) | quint64(position);
        return cells_.get(key, [&] { return new GridCellAccessible(view(), row, position); });
    }
    int cellIndex(std::size_t row, int position) const
    {
        // Example: with 4 table columns, row 3 at position 1 is child 2 + 12 + 1 = 15.
        return kLeading + int(row) * tableColumns() + position;
    }
    // Unregisters every cell; the next request makes new ones under new ids.
    void dropCells() { cells_.clear(); }

    // QAccessibleInterface
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        // The empty-grid text is the description only when the widget has none of its own and no
        // row is displayed.
        if (t == QAccessible::Description && s.isEmpty() && view()->displayRowCount() == 0)
            s = GridView::emptyText();
        return s;
    }
    int childCount() const override { return kLeading + cellCount() + int(otherWidgets().size()); }
    QAccessibleInterface *child(int index) const override
    {
        GridView *v = view();
        if (index < 0)
            return nullptr;
        if (index == 0)
            return QAccessible::queryAccessibleInterface(v->groupByBox());
        if (index == 1)
            return QAccessible::queryAccessibleInterface(v->header());
        index -= kLeading;
        // Example: child 15 with 4 columns becomes cell index 13, so row 13 / 4 = 3 and position
        // 13 % 4 = 1.
        if (index < cellCount())
            return cell(std::size_t(index / tableColumns()), index % tableColumns());
        index -= cellCount();
        const std::vector<QWidget *> others = otherWidgets();
        return index < int(others.size()) ? QAccessible::queryAccessibleInterface(others[index])
                                          : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // A cell of another grid, or one whose row or position no longer exists, is not a child.
        if (const auto *c = dynamic_cast<const GridCellAccessible *>(child))
            return c->view() == view() && c->isValid() ? cellIndex(c->row(), c->position()) : -1;
        QObject *o = child->object();
        if (o == view()->groupByBox())
            return 0;
        if (o == view()->header())
            return 1;
        const std::vector<QWidget *> others = otherWidgets();
        const auto at = std::find(others.begin(), others.end(), o);
        return at == others.end() ? -1 : kLeading + cellCount() + int(at - others.begin());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        GridView *v = view();
        const QPoint global(x, y);
        const QPoint inViewport = v->viewport()->mapFromGlobal(global);
        // Inside the viewport the point selects a cell; outside it, the point is tested against
        // the other children.
        if (v->viewport()->rect().contains(inViewport)) {
            const std::size_t row = v->rowAt(inViewport.y());
            if (row == npos)
                return nullptr;
            // A group row answers with its first cell wherever it is hit, since its text spans the
            // row.
            if (v->displayRow(row).kind == GridRowKind::Group)
                return cell(row, 0);
            // A point beside all shown columns gives position -1 and so no cell.
            const int position =
                positionOf(v->visibleColumns(), v->header()->columnAt(inViewport.x()));
            return position < 0 ? nullptr : cell(row, position);
        }
        // Tried in child order; the first visible widget that contains the point wins.
        std::vector<QWidget *> widgets{v->groupByBox(), v->header()};
        for (QWidget *w : otherWidgets())
            widgets.push_back(w);
        for (QWidget *w : widgets)
            if (w->isVisible() && w->rect().contains(w->mapFromGlobal(global)))
                return QAccessible::queryAccessibleInterface(w);
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const GridView *v = view();
        // Only the first cell of the focused row, and only while the view holds the keyboard
        // focus; otherwise the widget's own rule applies.
        if (v->hasFocus() && v->focusedRow() < v->displayRowCount())
            return cell(v->focusedRow(), 0);
        return QAccessibleWidget::focusChild();
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface: one focused row is the selection.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        // Rejects anything outside the current rows and table columns instead of making a cell for
        // it.
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return cell(std::size_t(row), column);
    }
    // Either 0 or one full row, since at most one row is selected.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (int row : selectedRows())
            for (int c = 0; c < columnCount(); ++c)
                cells << cell(std::size_t(row), c);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const std::vector<int> shown = view()->visibleColumns();
        return column >= 0 && column < int(shown.size())
                   ? view()->column(shown[std::size_t(column)]).caption
                   : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return tableColumns(); }
    int rowCount() const override { return int(view()->displayRowCount()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        const std::size_t row = view()->focusedRow();
        // A focused row index at or past the row count, npos included, means nothing is selected.
        return row < view()->displayRowCount() ? QList<int>{int(row)} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        // Moves the focused row without taking the keyboard focus, unlike the cell's focus action.
        view()->setFocusedRow(std::size_t(row));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }  // a grid with rows always focuses one
    bool unselectColumn(int) override { return false; }
    // Qt calls this for each table model change event sent on the view, so the cells are dropped
    // also for events sent from outside the notifier.
    void modelChange(QAccessibleTableModelChangeEvent *) override { dropCells(); }

private:
    // With every column grouped the group rows still show: they keep one column.
    int tableColumns() const { return std::max(1, int(view()->visibleColumns().size())); }
    // Rows times table columns; every row has a cell at each position, a group row too.
    int cellCount() const { return rowCount() * tableColumns(); }
    std::vector<QWidget *> otherWidgets() const
    {
        std::vector<QWidget *> widgets;
        const GridView *v = view();
        // Child widgets in QObject order, leaving out the viewport, the header, the group-by box
        // and separate windows.
        for (QObject *o : v->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && w != v->viewport() && w != v->header() &&
                w != v->groupByBox())
                widgets.push_back(w);
        }
        return widgets;
    }

    mutable ChildRegistry cells_;
    std::unique_ptr<GridNotifier> notifier_;
};

// shown_ starts as the current columns, so the first flush resets the table only if they have
// changed since.
GridNotifier::GridNotifier(GridView *view, GridAccessible *grid)
    : view_(view)
    , grid_(grid)
    , shown_(view->visibleColumns())
{
    connect(view, &GridView::focusedRowChanged, this, [this] { schedule(Focus); });
    connect(view, &GridView::layoutChanged, this, [this] { schedule(Layout); });
    connect(view->model(), &GroupModel::displayChanged, this, [this] { schedule(Rows); });
    view->installEventFilter(this);
    // Records the current texts without sending events, as the baseline for later comparisons.
    tellTexts(false);
    // Made on the widget's own focus event: the row comes after it.
    if (view->hasFocus())
        schedule(Focus);
}

bool GridNotifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::FocusIn)
        schedule(Focus);
    return false;
}

void GridNotifier::schedule(int change)
{
    // While no assistive technology is active, nothing is recorded and nothing is queued.
    if (!QAccessible::isActive())  // nobody listens
        return;
    pending_ |= change;
    if (scheduled_)
        return;
    scheduled_ = true;
    // Queued with this object as context, so it runs from the event loop after the current burst
    // of changes.
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

// A new width alone changes nothing that is read; new rows or a new column order reset the
// table, and the focused row is told again since its cell is a new one.
void GridNotifier::flush()
{
    // Cleared first, so a change raised during the flush queues a new one.
    scheduled_ = false;
    const int pending = std::exchange(pending_, 0);
    bool reset = pending & Rows;
    // A width change alone (Layout) leaves shown_ equal and resets nothing.
    if (std::vector<int> shown = view_->visibleColumns(); shown != shown_) {
        shown_ = std::move(shown);
        reset = true;
    }
    if (reset) {
        grid_->dropCells();
        // The grid interface's modelChange receives this too and drops cells again; there are none
        // left to drop.
        QAccessibleTableModelChangeEvent event(view_, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
    // Texts are compared only after row or layout changes; a focus move alone cannot change them.
    if (pending & (Rows | Layout))
        tellTexts(true);
    const std::size_t row = view_->focusedRow();
    // After a reset the focused row's cell has a new id, so focus is reported again even without a
    // Focus bit.
    if ((reset || (pending & Focus)) && view_->hasFocus() && row < view_->displayRowCount()) {
        QAccessibleEvent event(view_, QAccessible::Focus);
        event.setChild(grid_->cellIndex(row, 0));
        QAccessible::updateAccessibility(&event);
    }
}

// Assistive technologies keep the names they have read: a part that stays but reads otherwise (a
// new sort order, a new grouping) is told to have changed.
void GridNotifier::tellTexts(bool send)
{
    const auto tell = [&](const QString &key, QAccessibleInterface *part) {
        if (!part)
            return;
        const std::pair<QString, QString> now{part->text(QAccessible::Name),
                                              part->text(QAccessible::Description)};
        const auto seen = texts_.find(key);
        // The first sighting of a key only records its texts; events are sent only for a key seen
        // before, and only when send is true.
        if (send && seen != texts_.end()) {
            if (seen->second.first != now.first) {
                QAccessibleEvent event(part, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
            if (seen->second.second != now.second) {
                QAccessibleEvent event(part, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
        texts_[key] = now;
    };
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(view_->groupByBox());
    // Group items are keyed by level and sections by model column. A moved column therefore keeps
    // its record, while a regrouped level is compared with what that level read before.
    tell(QStringLiteral("box"), box);
    for (int level = 0; box && level < box->childCount(); ++level)
        tell(QStringLiteral("level %1").arg(level), box->child(level));
    QAccessibleInterface *header = QAccessible::queryAccessibleInterface(view_->header());
    const std::vector<int> shown = view_->visibleColumns();
    // Bounded by both the header's children and the shown columns, so a mismatch between them
    // cannot index past either.
    for (int i = 0; header && i < header->childCount() && i < int(shown.size()); ++i)
        tell(QStringLiteral("column %1").arg(shown[std::size_t(i)]), header->child(i));
}

// ---------------------------------------------------------------- header row

class HeaderSectionAccessible final : public LeafAccessible {
public:
    // Keyed by model column: hiding the column makes the interface invalid, and showing it again
    // makes it valid without a new one.
    HeaderSectionAccessible(GridView *view, int column)
        : view_(view)
        , column_(column)
    {}

    int column() const { return column_; }
    // Recomputed on every call, so reordering columns changes the position without touching the
    // interface.
    int position() const { return view_ ? positionOf(view_->visibleColumns(), column_) : -1; }

    bool isValid() const override { return position() >= 0; }
    QWindow *window() const override { return windowOf(view_); }
    QAccessibleInterface *parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_->header()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return view_->column(column_).caption;
        if (t == QAccessible::Description)
            return sortText(view_->columnSortOrder(column_));
        return {};
    }
    QRect rect() const override
    {
        // The header section is looked up by model column in header coordinates and then moved to
        // the screen.
        return isValid() ? toGlobal(view_->header(), view_->header()->sectionRect(column_))
                         : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            s.invalid = true;
        else if (!view_->header()->isVisible())
            s.invisible = true;
        return s;
    }

private:
    QPointer<GridView> view_;
    int column_;
};

// The header row: one column header per shown column, in on-screen order.
class GridHeaderAccessible final : public QAccessibleWidget {
public:
    explicit GridHeaderAccessible(GridHeader *header)
        : QAccessibleWidget(header, QAccessible::Row)
    {}

    int childCount() const override
    {
        const GridView *v = view();
        // A header whose parent is not a GridView reports no sections.
        return v ? int(v->visibleColumns().size()) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        GridView *v = view();
        const std::vector<int> shown = v ? v->visibleColumns() : std::vector<int>{};
        if (index < 0 || index >= int(shown.size()))
            return nullptr;
        const int column = shown[std::size_t(index)];
        // Kept by model column, so a section keeps the same interface and id when columns are
        // reordered.
        return sections_.get(quint64(column),
                             [&] { return new HeaderSectionAccessible(v, column); });
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *section = dynamic_cast<const HeaderSectionAccessible *>(child);
        // QAccessible keeps one interface per QObject, so comparing the section's parent with this
        // identifies its own header.
        return section && section->parent() == this ? section->position() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const GridView *v = view();
        if (!v)
            return nullptr;
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        if (!widget()->rect().contains(local))
            return nullptr;
        // A point over no shown column gives -1, which child() turns into null.
        return child(positionOf(v->visibleColumns(), v->header()->columnAt(local.x())));
    }

private:
    // The header's parent widget; the factory makes this interface only when that parent is a
    // GridView.
    GridView *view() const { return qobject_cast<GridView *>(widget()->parentWidget()); }

    mutable ChildRegistry sections_;
};

// ---------------------------------------------------------------- group-by box

class GroupItemAccessible final : public LeafAccessible, public QAccessibleActionInterface {
public:
    // Keyed by level, not by column: after regrouping, the same interface reads whatever column
    // now sits at its level.
    GroupItemAccessible(GridView *view, int level)
        : view_(view)
        , level_(level)
    {}

    int level() const { return level_; }

    // Invalid once the grouping has fewer levels than level_, or once the view is gone.
    bool isValid() const override { return view_ && level_ < int(view_->groupingColumns().size()); }
    QWindow *window() const override { return windowOf(view_); }
    QAccessibleInterface *parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_->groupByBox()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return view_->column(column()).caption;
        if (t == QAccessible::Description)
            return sortText(view_->columnSortOrder(column()));
        return {};
    }
    QRect rect() const override
    {
        return isValid() ? toGlobal(view_->groupByBox(), view_->groupByBox()->itemRect(level_))
                         : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            s.invalid = true;
        else if (!view_->groupByBox()->isVisible())
            s.invisible = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    // Pressing the item reverses its level's order, as a click does.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Acts only while the item still stands for a grouping level.
        if (name == pressAction() && isValid())
            view_->toggleGroupOrder(column());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Precondition: isValid(), so level_ indexes the grouping columns.
    int column() const { return view_->groupingColumns()[std::size_t(level_)]; }

    QPointer<GridView> view_;
    int level_;
};

// The group-by box reads its grouping columns ("Ditta, Reparto"), or its hint when none is.
class GroupByBoxAccessible final : public QAccessibleWidget {
public:
    explicit GroupByBoxAccessible(GroupByBox *box)
        : QAccessibleWidget(box, QAccessible::Grouping)
    {}

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        const GridView *v = view();
        // An accessible name set on the widget wins; only an empty Name is built from the
        // grouping.
        if (t != QAccessible::Name || !s.isEmpty() || !v)
            return s;
        QStringList captions;
        for (int c : v->groupingColumns())
            captions << v->column(c).caption;
        // With grouping columns captioned A and B the name is "A, B"; with none it is the box's
        // hint.
        return captions.isEmpty() ? GridView::groupByBoxHint()
                                  : captions.join(QStringLiteral(", "));
    }
    int childCount() const override
    {
        const GridView *v = view();
        return v ? int(v->groupingColumns().size()) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        GridView *v = view();
        // Kept by level, so regrouping reuses the interfaces of the levels that remain.
        return items_.get(quint64(index), [&] { return new GroupItemAccessible(v, index); });
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = dynamic_cast<const GroupItemAccessible *>(child);
        return item && item->parent() == this && item->isValid() ? item->level() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const auto *box = static_cast<const GroupByBox *>(widget());
        // Any level the box reports outside the current count is turned into null by child()'s
        // bounds check.
        return child(box->levelAt(box->mapFromGlobal(QPoint(x, y))));
    }

private:
    GridView *view() const { return qobject_cast<GridView *>(widget()->parentWidget()); }

    mutable ChildRegistry items_;
};

// ---------------------------------------------------------------- filter panel

// A group of controls; the panel names itself after the filter it shows (and so tells when that
// changes), its buttons are ordinary widgets with their own names.
class FilterPanelAccessible final : public QAccessibleWidget {
public:
    // Adds only the Grouping role; the name comes from the accessible name
    // FilterPanel::retranslate sets on the widget.
    explicit FilterPanelAccessible(FilterPanel *panel)
        : QAccessibleWidget(panel, QAccessible::Grouping)
    {}
};

QAccessibleInterface *gridAccessibleFactory(const QString &className, QObject *object)
{
    // Compares the class name Qt passes in with each class's meta-object name.
    const auto is = [&](const QMetaObject &meta) {
        return className == QLatin1String(meta.className());
    };
    if (is(GridView::staticMetaObject))
        return new GridAccessible(static_cast<GridView *>(object));
    // The header row and the group-by box read their view: only a grid's own ones are known.
    if (is(GridHeader::staticMetaObject) && qobject_cast<GridView *>(object->parent()))
        return new GridHeaderAccessible(static_cast<GridHeader *>(object));
    if (is(GroupByBox::staticMetaObject) && qobject_cast<GridView *>(object->parent()))
        return new GroupByBoxAccessible(static_cast<GroupByBox *>(object));
    if (is(FilterPanel::staticMetaObject))
        return new FilterPanelAccessible(static_cast<FilterPanel *>(object));
    return nullptr;
}

}  // namespace

void installGridAccessibility()
{
    // A function-local static is initialised once, so the factory is installed once however many
    // grids and panels call this.
    static const bool installed = [] {
        QAccessible::installFactory(&gridAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace kit
