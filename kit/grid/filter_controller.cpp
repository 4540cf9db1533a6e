/*
 * Keeps one FilterCriteria for a GridView and routes every way of editing it through setFilter,
 * clearFilter, setFilterActive or setColumnFilter. Those ways are the header drop-down, the custom
 * dialog, the builder dialog, and the panel's buttons and recent list. Each of the four setters
 * ends in apply. apply turns the criteria into the grid's row predicate, marks the columns the
 * filter names, refreshes the panel and emits filterChanged. filterColumns is rebuilt from the
 * grid on every use, so column indexes follow the grid's current columns.
 */
#include "kit/grid/filter_controller.h"

#include "kit/dataset/mem_table.h"
#include "kit/forms/desktop_services.h"
#include "kit/forms/slot_guard.h"
#include "kit/grid/filter_builder_dialog.h"
#include "kit/grid/filter_custom_dialog.h"
#include "kit/grid/filter_description.h"
#include "kit/grid/filter_eval.h"
#include "kit/grid/filter_panel.h"
#include "kit/grid/grid_view.h"

#include <QDialog>

namespace kit {

// The panel and drop-down are children of the grid; the panel stays hidden until updatePanel
// attaches it.
GridFilterController::GridFilterController(GridView *grid)
    : QObject(grid)
    , grid_(grid)
    , panel_(new FilterPanel(grid))
    , dropDown_(new FilterDropDown(grid))
{
    setObjectName(QStringLiteral("gridFilterController"));
    panel_->hide();
    connect(grid_, &GridView::filterButtonClicked, this,
            guarded(this, &GridFilterController::openColumnDropDown));
    // The signal carries no column, so the one stored by openColumnDropDown is used.
    connect(dropDown_, &FilterDropDown::chosen, this,
            guarded([this](FilterDropDown::Entry entry, const QString &value) {
                choose(dropDownColumn_, entry, value);
            }));
    connect(panel_, &FilterPanel::removeClicked, this,
            guarded(this, &GridFilterController::clearFilter));
    connect(panel_, &FilterPanel::activeToggled, this,
            guarded(this, &GridFilterController::setFilterActive));
    connect(panel_, &FilterPanel::customizeClicked, this,
            guarded(this, &GridFilterController::openFilterBuilder));
    // An index outside the list is ignored. A chosen recent filter is reapplied and, through
    // remember, moved to the front of the list.
    connect(panel_, &FilterPanel::recentChosen, this, guarded([this](int index) {
                if (index >= 0 && index < static_cast<int>(recent_.size()))
                    setFilter(FilterNode(recent_[index]));
            }));
    // Attaches the panel at once only in Always mode, since the criteria start empty.
    updatePanel();
}

GridFilterController::~GridFilterController() = default;

// Numeric only for a computed field of the bound table, so without a table no column is numeric. A
// column is offered when visible or grouped (groupIndex >= 0).
std::vector<FilterColumn> GridFilterController::filterColumns() const
{
    std::vector<FilterColumn> columns;
    const MemTable *table = grid_->table();
    for (int i = 0; i < grid_->columnCount(); ++i) {
        const GridColumn &c = grid_->column(i);
        const int field = grid_->columnFieldIndex(i);
        const bool numeric = table && field >= 0 && table->isComputedField(field);
        columns.push_back({c.name, c.caption, field, numeric, c.visible || c.groupIndex >= 0});
    }
    return columns;
}

// Switches filtering back on even if it was off. remember ignores an empty tree, so clearing this
// way adds no recent entry.
void GridFilterController::setFilter(const FilterNode &root)
{
    criteria_.setRoot(root);
    criteria_.setActive(true);
    remember(criteria_.root());
    apply();
}

// Leaves the recent list as it is.
void GridFilterController::clearFilter()
{
    criteria_.clear();
    apply();
}

void GridFilterController::setFilterActive(bool on)
{
    criteria_.setActive(on);
    apply();
}

// The root after the edit is remembered, so each column change becomes a recent filter.
void GridFilterController::setColumnFilter(int column, const FilterNode &filter)
{
    if (filter.isEmpty())
        criteria_.removeColumnFilter(column);
    else
        criteria_.setColumnFilter(column, filter);
    remember(criteria_.root());
    apply();
}

void GridFilterController::setPanelMode(PanelMode mode)
{
    panelMode_ = mode;
    updatePanel();
}

// An out-of-range column is ignored. With no table the drop-down gets no values. The column is
// stored before popup so that chosen knows which column to filter.
void GridFilterController::openColumnDropDown(int column, const QRect &globalAnchor)
{
    const MemTable *table = grid_->table();
    if (column < 0 || column >= grid_->columnCount())
        return;
    const std::vector<FilterColumn> columns = filterColumns();
    dropDownColumn_ = column;
    ColumnValues values = table ? distinctColumnValues(*table, columns[column]) : ColumnValues{};
    dropDown_->setValues(table, columns[column].fieldIndex, std::move(values));
    dropDown_->popup(globalAnchor);
}

void GridFilterController::choose(int column, FilterDropDown::Entry entry, const QString &value)
{
    using Entry = FilterDropDown::Entry;
    // All passes an empty AND group, which setColumnFilter treats as removing the column's filter.
    // Value becomes Equal with the one chosen value.
    switch (entry) {
    case Entry::All:
        setColumnFilter(column, FilterNode::group(FilterGroupOperator::And));
        break;
    case Entry::Custom:
        openCustomDialog(column);
        break;
    case Entry::Blanks:
        setColumnFilter(column, FilterNode::condition(column, FilterOperator::Blank));
        break;
    case Entry::NonBlanks:
        setColumnFilter(column, FilterNode::condition(column, FilterOperator::NotBlank));
        break;
    case Entry::Value:
        setColumnFilter(column, FilterNode::condition(column, FilterOperator::Equal, {value}));
        break;
    }
}

// The dialog starts from the column's current filter and changes the criteria only when it is
// accepted.
void GridFilterController::openCustomDialog(int column)
{
    const std::vector<FilterColumn> columns = filterColumns();
    if (column < 0 || column >= static_cast<int>(columns.size()))
        return;
    const MemTable *table = grid_->table();
    FilterValueModel values(table, columns[column].fieldIndex,
                            table ? distinctColumnValues(*table, columns[column]) : ColumnValues{},
                            false);
    FilterCustomDialog dialog(columns, column, &values, grid_->window());
    dialog.setFilter(criteria_.columnFilter(column));
    if (desktopServices().runDialog(dialog) == QDialog::Accepted)
        setColumnFilter(column, dialog.filter());
}

// Every applied signal, from Apply or from OK, sets the whole filter. Apply therefore takes effect
// while the dialog is open, and a later Cancel does not undo it.
void GridFilterController::openFilterBuilder()
{
    FilterBuilderDialog dialog(filterColumns(), grid_->window());
    dialog.setFilter(criteria_.root());
    connect(&dialog, &FilterBuilderDialog::applied, this,
            guarded([this](const FilterNode &root) { setFilter(root); }));
    desktopServices().runDialog(dialog);
}

// The predicate stays an empty std::function when there is no table or the criteria do not filter.
void GridFilterController::apply()
{
    const MemTable *table = grid_->table();
    std::function<bool(std::size_t)> predicate;
    if (table && criteria_.filters())
        predicate = FilterEvaluator(*table, criteria_.root(), filterColumns()).predicate();
    grid_->setRowFilter(std::move(predicate));
    // Marks come only from a filtering tree, so switching the filter off clears every column's
    // mark.
    const std::vector<int> used =
        criteria_.filters() ? criteria_.root().columns() : std::vector<int>{};
    for (int i = 0; i < grid_->columnCount(); ++i)
        grid_->setColumnFilterActive(i, std::find(used.begin(), used.end(), i) != used.end());
    updatePanel();
    emit filterChanged();
}

// Example: with [A, B, C], remembering B gives [B, A, C]. An eleventh distinct tree drops the
// oldest.
void GridFilterController::remember(const FilterNode &root)
{
    if (root.isEmpty())
        return;
    recent_.erase(std::remove(recent_.begin(), recent_.end(), root), recent_.end());
    recent_.insert(recent_.begin(), root);
    if (recent_.size() > kRecentCount)
        recent_.resize(kRecentCount);
}

void GridFilterController::updatePanel()
{
    const std::vector<FilterColumn> columns = filterColumns();
    panel_->setFilterText(describeFilter(criteria_.root(), columns));
    panel_->setFilterActive(criteria_.isActive());
    QStringList recent;
    for (const FilterNode &root : recent_)
        recent << describeFilter(root, columns);
    panel_->setRecentFilters(recent);
    // In WhileFiltered mode a filter that is switched off but not empty still keeps the panel
    // shown.
    const bool show = panelMode_ == PanelMode::Always || !criteria_.isEmpty();
    // The grid is told only when the panel's attached state must change.
    if (show != (grid_->filterPanel() == panel_))
        grid_->setFilterPanel(show ? panel_ : nullptr);
}

}  // namespace kit
