/*
 * A scroll area that edits a filter tree: groups carry an operator and children, and conditions
 * carry a column, an operator and values. Each node is addressed by a Path of child indices from
 * root_, which is always a group. Adding or removing a row, or changing a condition's operator,
 * rebuilds every row widget from root_ through rebuild(). Other edits change the node in place.
 * Every change emits changed(). The slots capture paths by value, and they stay correct because
 * any change of structure rebuilds all rows with fresh paths.
 */
#include "kit/grid/filter_builder.h"

#include "kit/forms/slot_guard.h"
#include "kit/grid/filter_eval.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kit {

namespace {

// Left margin added per nesting level: a row at level 2 is indented 40 pixels.
constexpr int kIndent = 20;
constexpr const char *kListSeparator = ";";

// The inverse of joinList(): "a; b;c" gives "a", "b", "c". Only one leading blank is removed from
// each value, so further blanks stay part of it.
QStringList splitList(const QString &text)
{
    QStringList values = text.split(QLatin1String(kListSeparator));
    for (QString &v : values)
        if (v.startsWith(QLatin1Char(' ')))
            v.remove(0, 1);  // the blank that joinList puts after each separator
    return values;
}

// "a" and "b" give "a; b".
QString joinList(const QStringList &values)
{
    return values.join(QLatin1String(kListSeparator) + QLatin1Char(' '));
}

// Named "rowButton" so that addRows() can find it. With a menu, a click opens the menu at once.
QToolButton *makeRowButton(QWidget *row, QMenu *menu)
{
    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("rowButton"));
    button->setText(QStringLiteral("..."));
    button->setAutoRaise(true);
    if (menu) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    return button;
}

QHBoxLayout *rowLayout(QWidget *row, int level)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(level * kIndent, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

}  // namespace

// Starts with an empty And group as root, and widgetResizable lets the rows follow the area's
// width.
FilterBuilder::FilterBuilder(std::vector<FilterColumn> columns, QWidget *parent)
    : QScrollArea(parent)
    , columns_(std::move(columns))
    , root_(FilterNode::group(FilterGroupOperator::And))
{
    setObjectName(QStringLiteral("filterBuilder"));
    setWidgetResizable(true);
    setBackgroundRole(QPalette::Base);
    rebuild();
}

void FilterBuilder::setFilter(const FilterNode &root)
{
    // A single condition is wrapped in an And group, so root_ stays a group. changed() is emitted
    // even when the filter is the same.
    root_ = root.isGroup() ? root : FilterNode::group(FilterGroupOperator::And, {root});
    rebuild();
    emit changed();
}

bool FilterBuilder::hasInvalidValue() const
{
    // The lambda receives itself as `self` to recurse into groups. A condition whose column is out
    // of range counts as valid.
    auto invalid = [this](const FilterNode &node, const auto &self) -> bool {
        if (node.isGroup())
            return std::any_of(node.children.begin(), node.children.end(),
                               [&](const FilterNode &child) { return self(child, self); });
        if (node.column < 0 || node.column >= static_cast<int>(columns_.size()))
            return false;
        return std::any_of(node.values.begin(), node.values.end(), [&](const QString &v) {
            return !filterValueIsValid(columns_[node.column], node.op, v);
        });
    };
    return invalid(root_, invalid);
}

// An empty path is the root. at() throws std::out_of_range for a path that no longer fits the
// tree.
FilterNode &FilterBuilder::nodeAt(const Path &path)
{
    FilterNode *node = &root_;
    for (const int i : path)
        node = &node->children.at(i);
    return *node;
}

// A group's own path, or the parent group of a condition, so that adding "at" a condition adds a
// sibling at the end of its group.
FilterBuilder::Path FilterBuilder::groupPathOf(const Path &at)
{
    if (nodeAt(at).isGroup())
        return at;
    return Path(at.begin(), at.end() - 1);
}

int FilterBuilder::firstOfferedColumn() const
{
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        if (columns_[c].offered)
            return c;
    // -1 when no column is offered, and new conditions then carry column -1.
    return -1;
}

void FilterBuilder::addCondition(const Path &at)
{
    FilterNode &group = nodeAt(groupPathOf(at));
    // A new condition starts on the column of the one before it, which is what one adds most.
    int column = firstOfferedColumn();
    if (!group.children.empty() && !group.children.back().isGroup())
        column = group.children.back().column;
    // Every new condition starts as Equal with one empty value.
    group.children.push_back(FilterNode::condition(column, FilterOperator::Equal, {QString()}));
    rebuild();
    emit changed();
}

void FilterBuilder::addGroup(const Path &at)
{
    FilterNode &group = nodeAt(groupPathOf(at));
    // A new group is never empty: it comes with one condition on the first offered column.
    group.children.push_back(FilterNode::group(
        FilterGroupOperator::And,
        {FilterNode::condition(firstOfferedColumn(), FilterOperator::Equal, {QString()})}));
    rebuild();
    emit changed();
}

void FilterBuilder::removeRow(const Path &at)
{
    // The root cannot be removed, so removing it clears all its children instead.
    if (at.empty()) {
        clearAll();
        return;
    }
    FilterNode &parent = nodeAt(Path(at.begin(), at.end() - 1));
    // Erasing a group drops its whole subtree.
    parent.children.erase(parent.children.begin() + at.back());
    rebuild();
    emit changed();
}

void FilterBuilder::clearAll()
{
    root_.children.clear();
    rebuild();
    emit changed();
}

void FilterBuilder::rebuild()
{
    // The old rows may be the senders of the signal that got us here: delete them later.
    if (QWidget *old = takeWidget())
        old->deleteLater();
    // The rows are listed again from scratch: the tree in depth-first pre-order, then the add line
    // last.
    rows_.clear();
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("filterBuilderRows"));
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    addRows(container, root_, {}, 0);
    Row add;
    add.kind = RowKind::AddLine;
    add.widget = makeAddLine(container);
    // The add line's button has its own object name and no menu, so the row's menu stays null.
    add.button = add.widget->findChild<QToolButton *>(QStringLiteral("addConditionButton"));
    rows_.push_back(add);
    for (const Row &row : rows_)
        layout->addWidget(row.widget);
    // The stretch keeps the rows packed at the top of the area.
    layout->addStretch();
    setWidget(container);
}

// The level equals the depth of the path. Child i of [0, 2] gets the path [0, 2, i].
void FilterBuilder::addRows(QWidget *container, const FilterNode &node, const Path &path, int level)
{
    Row row;
    row.path = path;
    if (node.isGroup()) {
        row.kind = path.empty() ? RowKind::Root : RowKind::Group;
        row.widget = makeGroupRow(container, node, path, level);
    } else {
        row.kind = RowKind::Condition;
        row.widget = makeConditionRow(container, node, path, level);
    }
    row.button = row.widget->findChild<QToolButton *>(QStringLiteral("rowButton"));
    // The menu is taken from the row's button; a row without one gets a null menu.
    row.menu = row.button ? row.button->menu() : nullptr;
    rows_.push_back(row);
    if (!node.isGroup())
        return;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        Path child = path;
        child.push_back(static_cast<int>(i));
        addRows(container, node.children[i], child, level + 1);
    }
}

QWidget *FilterBuilder::makeGroupRow(QWidget *container, const FilterNode &node, const Path &path,
                                     int level)
{
    const bool root = path.empty();
    auto *row = new QWidget(container);
    row->setObjectName(root ? QStringLiteral("rootRow") : QStringLiteral("groupRow"));
    auto *layout = rowLayout(row, level);

    auto *menu = new QMenu(row);
    menu->addAction(gridText("Add &Condition"), this,
                    guarded([this, path] { addCondition(path); }));
    menu->addAction(gridText("Add &Group"), this, guarded([this, path] { addGroup(path); }));
    // The root with no children gets no separator, because no action would follow it.
    if (!root || !node.children.empty())
        menu->addSeparator();
    if (root) {
        if (!node.children.empty())
            menu->addAction(gridText("Clear &All"), this, guarded([this] { clearAll(); }));
    } else {
        menu->addAction(gridText("&Remove Row"), this, guarded([this, path] { removeRow(path); }));
    }
    layout->addWidget(makeRowButton(row, menu));

    if (root) {
        auto *caption = new QLabel(gridText("Filter"), row);
        caption->setObjectName(QStringLiteral("rootCaption"));
        layout->addWidget(caption);
    }
    auto *op = new QToolButton(row);
    op->setObjectName(QStringLiteral("groupOperator"));
    op->setText(filterGroupOperatorText(node.groupOperator));
    op->setAutoRaise(true);
    op->setPopupMode(QToolButton::InstantPopup);
    op->setStyleSheet(QStringLiteral("QToolButton { color: #c00000; font-weight: bold; }"));
    auto *ops = new QMenu(op);
    for (const auto groupOp : {FilterGroupOperator::And, FilterGroupOperator::Or,
                               FilterGroupOperator::NotAnd, FilterGroupOperator::NotOr}) {
        // Changing a group's operator edits the node and the button text in place, without a
        // rebuild.
        ops->addAction(filterGroupOperatorText(groupOp), this, guarded([this, path, op, groupOp] {
                           nodeAt(path).groupOperator = groupOp;
                           op->setText(filterGroupOperatorText(groupOp));
                           emit changed();
                       }));
    }
    op->setMenu(ops);
    layout->addWidget(op);

    auto *caption = new QLabel(
        root ? gridText("<root>") : gridText("applies to the following conditions"), row);
    caption->setObjectName(QStringLiteral("groupCaption"));
    layout->addWidget(caption);
    layout->addStretch();
    return row;
}

QWidget *FilterBuilder::makeConditionRow(QWidget *container, const FilterNode &node,
                                         const Path &path, int level)
{
    auto *row = new QWidget(container);
    row->setObjectName(QStringLiteral("conditionRow"));
    auto *layout = rowLayout(row, level);

    auto *menu = new QMenu(row);
    menu->addAction(gridText("Add &Condition"), this,
                    guarded([this, path] { addCondition(path); }));
    menu->addAction(gridText("Add &Group"), this, guarded([this, path] { addGroup(path); }));
    menu->addSeparator();
    menu->addAction(gridText("&Remove Row"), this, guarded([this, path] { removeRow(path); }));
    layout->addWidget(makeRowButton(row, menu));

    auto *column = new QComboBox(row);
    column->setObjectName(QStringLiteral("columnBox"));
    // The offered columns, and the condition's own one even when it is not offered.
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        if (columns_[c].offered || c == node.column)
            column->addItem(columns_[c].caption, c);
    // findData() gives -1 when the column is absent, for example column -1, which leaves the box
    // without a selection.
    column->setCurrentIndex(column->findData(node.column));
    // Connected after the box is filled and set, so neither of those fires the slot.
    connect(column, &QComboBox::currentIndexChanged, this, guarded([this, path, row, column] {
                nodeAt(path).column = column->currentData().toInt();
                // The same values may not suit the new column.
                for (QLineEdit *edit : row->findChildren<QLineEdit *>())
                    markValidity(edit, path);
                emit changed();
            }));
    layout->addWidget(column);

    auto *op = new QComboBox(row);
    op->setObjectName(QStringLiteral("operatorBox"));
    for (const FilterOperator o : allFilterOperators())
        op->addItem(filterOperatorText(o), static_cast<int>(o));
    op->setCurrentIndex(op->findData(static_cast<int>(node.op)));
    connect(op, &QComboBox::currentIndexChanged, this, guarded([this, path, op] {
                FilterNode &n = nodeAt(path);
                n.op = static_cast<FilterOperator>(op->currentData().toInt());
                const int arity = filterOperatorArity(n.op);
                // A list operator (negative arity) keeps its values, and at least one. A fixed
                // arity pads with empty values or truncates: a list "a", "b", "c" switched to an
                // arity of 1 keeps "a".
                const qsizetype wanted =
                    arity < 0 ? std::max<qsizetype>(1, n.values.size()) : arity;
                while (n.values.size() < wanted)
                    n.values << QString();
                n.values = n.values.mid(0, wanted);
                rebuild();  // the value boxes change with the operator
                emit changed();
            }));
    layout->addWidget(op);

    const int arity = filterOperatorArity(node.op);
    // An arity of 0 gets no value edit. A list operator gets a single edit with index -1.
    if (arity == 1 || arity < 0) {
        layout->addWidget(makeValueEdit(row, path, arity < 0 ? -1 : 0));
    } else if (arity == 2) {
        layout->addWidget(makeValueEdit(row, path, 0));
        auto *joint = new QLabel(gridText("and"), row);
        joint->setObjectName(QStringLiteral("rangeJoint"));
        layout->addWidget(joint);
        layout->addWidget(makeValueEdit(row, path, 1));
    }
    layout->addStretch();
    return row;
}

QLineEdit *FilterBuilder::makeValueEdit(QWidget *row, const Path &path, int valueIndex)
{
    const FilterNode &node = nodeAt(path);
    auto *edit = new QLineEdit(row);
    edit->setObjectName(valueIndex < 0 ? QStringLiteral("valueList")
                                       : QStringLiteral("valueEdit%1").arg(valueIndex + 1));
    edit->setPlaceholderText(gridText("<empty>"));
    // A list edit shows the values joined. An indexed edit shows its value, or nothing when the
    // index is past the end.
    edit->setText(valueIndex < 0 ? joinList(node.values) : node.values.value(valueIndex));
    // The index is kept as a property so that markValidity() can tell a list edit from an indexed
    // one.
    edit->setProperty("valueIndex", valueIndex);
    edit->setMinimumWidth(140);
    // Connected after setText(), so the initial text is not stored back.
    connect(edit, &QLineEdit::textChanged, this,
            guarded([this, path, valueIndex, edit](const QString &t) {
                editValue(path, valueIndex, t);
                markValidity(edit, path);
            }));
    markValidity(edit, path);
    return edit;
}

void FilterBuilder::editValue(const Path &path, int valueIndex, const QString &text)
{
    FilterNode &node = nodeAt(path);
    // Nothing is rebuilt here, so the edit being typed in keeps its focus. A list edit replaces
    // all values, and an indexed one pads the list up to its index.
    if (valueIndex < 0) {
        node.values = splitList(text);
    } else {
        while (node.values.size() <= valueIndex)
            node.values << QString();
        node.values[valueIndex] = text;
    }
    emit changed();
}

void FilterBuilder::markValidity(QLineEdit *edit, const Path &path)
{
    const FilterNode *node = &nodeAt(path);
    const int valueIndex = edit->property("valueIndex").toInt();
    bool valid = true;
    // A column out of range leaves the edit valid. A list edit is invalid when any one of its
    // values is.
    if (node->column >= 0 && node->column < static_cast<int>(columns_.size())) {
        const QStringList values =
            valueIndex < 0 ? node->values : QStringList{node->values.value(valueIndex)};
        for (const QString &v : values)
            valid = valid && filterValueIsValid(columns_[node->column], node->op, v);
    }
    // Sets the dynamic "invalid" property, a tooltip and a pink background together.
    edit->setProperty("invalid", !valid);
    edit->setToolTip(valid ? QString() : gridText("Invalid value"));
    edit->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
}

QWidget *FilterBuilder::makeAddLine(QWidget *container)
{
    auto *row = new QWidget(container);
    row->setObjectName(QStringLiteral("addLine"));
    auto *layout = rowLayout(row, 0);
    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("addConditionButton"));
    button->setText(QStringLiteral("..."));
    button->setAutoRaise(true);
    // The add line always adds a condition to the root group.
    connect(button, &QToolButton::clicked, this, guarded([this] { addCondition({}); }));
    layout->addWidget(button);
    auto *label = new QLabel(gridText("press the button to add a new condition"), row);
    label->setObjectName(QStringLiteral("addConditionLabel"));
    label->setEnabled(false);  // drawn as a hint
    layout->addWidget(label);
    layout->addStretch();
    return row;
}

}  // namespace kit
