/*
 * Implements the tree's constructors and queries, the translated operator names and the
 * column-level edits of FilterCriteria. A column filter is any root item whose columns() is
 * exactly that one column. setColumnFilter drops such items and empty sub-groups, then appends the
 * new filter to an AND root. A root with another operator is first wrapped as the only child of a
 * new AND group.
 */
#include "kit/grid/filter_criteria.h"

#include <QCoreApplication>

#include <algorithm>

namespace kit {

namespace {

// True when a root-level item speaks of `column` alone.
bool isAbout(const FilterNode &item, int column)
{
    // Example: a condition on column 2 gives [2], so it is about 2. A group on columns 2 and 3
    // gives [2, 3], and an empty group gives [], so neither is.
    const std::vector<int> used = item.columns();
    return used.size() == 1 && used.front() == column;
}

}  // namespace

const std::vector<FilterOperator> &allFilterOperators()
{
    // Built once on first call, in the order of kFilterOperators.
    static const std::vector<FilterOperator> all = [] {
        std::vector<FilterOperator> ops;
        for (const FilterOperatorInfo &info : kFilterOperators)
            ops.push_back(info.op);
        return ops;
    }();
    return all;
}

QString filterOperatorText(FilterOperator op)
{
    return gridText(filterOperatorName(op));
}

QString filterGroupOperatorText(FilterGroupOperator op)
{
    return gridText(filterGroupOperatorName(op));
}

QString gridText(const char *english)
{
    return QCoreApplication::translate("kit::Grid", english);
}

FilterNode FilterNode::group(FilterGroupOperator op, std::vector<FilterNode> children)
{
    FilterNode node;
    node.kind = Kind::Group;
    node.groupOperator = op;
    node.children = std::move(children);
    return node;
}

FilterNode FilterNode::condition(int column, FilterOperator op, QStringList values)
{
    FilterNode node;
    node.kind = Kind::Condition;
    node.column = column;
    node.op = op;
    node.values = std::move(values);
    return node;
}

// A condition is never empty. A group is empty when it has no children or only empty sub-groups,
// so AND(AND()) is empty.
bool FilterNode::isEmpty() const noexcept
{
    if (!isGroup())
        return false;
    return std::all_of(children.begin(), children.end(),
                       [](const FilterNode &child) { return child.isEmpty(); });
}

std::vector<int> FilterNode::columns() const
{
    std::vector<int> used;
    // The lambda gets itself as an argument because a lambda cannot name itself. Example: OR(c2,
    // AND(c5, c2)) gives [2, 5].
    auto collect = [&used](const FilterNode &node, const auto &self) -> void {
        if (!node.isGroup()) {
            if (std::find(used.begin(), used.end(), node.column) == used.end())
                used.push_back(node.column);
            return;
        }
        for (const FilterNode &child : node.children)
            self(child, self);
    };
    collect(*this, collect);
    return used;
}

void FilterCriteria::setRoot(FilterNode root)
{
    if (!root.isGroup())
        root = FilterNode::group(FilterGroupOperator::And, {std::move(root)});
    root_ = std::move(root);
}

// Also switches filtering on.
void FilterCriteria::clear()
{
    root_ = FilterNode::group(FilterGroupOperator::And);
    active_ = true;
}

void FilterCriteria::removeColumnFilter(int column)
{
    // A root speaking only of this column, such as OR(c2 = a, c2 = b), is cleared outright.
    if (isAbout(root_, column)) {
        clear();
        return;
    }
    // Whatever the root's operator, what is left says nothing more about the column.
    auto &items = root_.children;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [column](const FilterNode &item) {
                                   return item.isEmpty() || isAbout(item, column);
                               }),
                items.end());
}

void FilterCriteria::setColumnFilter(int column, FilterNode filter)
{
    removeColumnFilter(column);
    if (filter.isEmpty())
        return;
    // Example: OR(c1, c3) plus a filter on c2 becomes AND(OR(c1, c3), c2). An empty root just
    // takes the AND operator.
    if (root_.groupOperator != FilterGroupOperator::And && !root_.isEmpty())
        root_ = FilterNode::group(FilterGroupOperator::And, {root_});
    root_.groupOperator = FilterGroupOperator::And;
    // A single-condition AND group is just that condition.
    if (filter.isGroup() && filter.children.size() == 1 &&
        filter.groupOperator == FilterGroupOperator::And)
        filter = filter.children.front();
    root_.children.push_back(std::move(filter));
    active_ = true;
}

FilterNode FilterCriteria::columnFilter(int column) const
{
    // With a non-AND root, a child about the column alone is not returned; only the whole root can
    // be.
    if (root_.groupOperator != FilterGroupOperator::And)
        return isAbout(root_, column) ? root_ : FilterNode::group(FilterGroupOperator::And);
    for (const FilterNode &item : root_.children)
        if (isAbout(item, column))
            return item;
    return FilterNode::group(FilterGroupOperator::And);
}

}  // namespace kit
