/*
 * Builds a dialog that offers two filter conditions on one column, joined by AND or OR. Each
 * condition is an operator chosen from a combo box plus an editable value. setFilter loads an
 * existing column filter into the rows when it fits that shape, and filter() turns the rows back
 * into a single condition or a group. accept() closes the dialog only after validate() has checked
 * each value against the column. Both value boxes share the optional values model, and each
 * operator box enables its value box only for operators that take one value.
 */
#include "kit/grid/filter_custom_dialog.h"

#include "kit/forms/slot_guard.h"
#include "kit/grid/filter_eval.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

namespace kit {

namespace {

// Joins the translated "Use", the wildcard character and the translated rest with single spaces.
QString hintLine(QChar wildcard, const char *rest)
{
    return gridText("Use") + QLatin1Char(' ') + wildcard + QLatin1Char(' ') + gridText(rest);
}

bool takesValue(FilterOperator op)
{
    // Decides both whether a row's value box is enabled and whether filter() and validate() read
    // its text.
    return filterOperatorArity(op) == 1;
}

}  // namespace

const std::vector<FilterOperator> &FilterCustomDialog::operators()
{
    // Its rows hold one value at most, and it has no calendar: no ranges, lists or dates.
    static const std::vector<FilterOperator> ops = [] {
        // Keeps the order of kFilterOperators, so both combo boxes list the operators in that
        // table's order; the list is built once, on the first call.
        std::vector<FilterOperator> offered;
        for (const FilterOperatorInfo &info : kFilterOperators)
            if (info.kind == FilterOperatorKind::Compare ||
                info.kind == FilterOperatorKind::Pattern || info.kind == FilterOperatorKind::Blank)
                offered.push_back(info.op);
        return offered;
    }();
    return ops;
}

FilterCustomDialog::FilterCustomDialog(std::vector<FilterColumn> columns, int column,
                                       QAbstractItemModel *values, QWidget *parent)
    : QDialog(parent)
    , columns_(std::move(columns))
    , column_(column)
    , and_(new QRadioButton(gridText("AND"), this))
    , or_(new QRadioButton(gridText("OR"), this))
    , heading_(new QLabel(gridText("Show rows where:"), this))
    , hint1_(new QLabel(hintLine(QLatin1Char('_'), "to represent any single character"), this))
    , hint2_(new QLabel(hintLine(QLatin1Char('%'), "to represent any series of characters"), this))
    , error_(new QLabel(this))
    , ok_(new QPushButton(gridText("OK"), this))
    , cancel_(new QPushButton(gridText("Cancel"), this))
{
    setObjectName(QStringLiteral("filterCustomDialog"));
    setWindowTitle(gridText("Custom Filter"));
    heading_->setObjectName(QStringLiteral("headingLabel"));
    hint1_->setObjectName(QStringLiteral("hintLine1"));
    hint2_->setObjectName(QStringLiteral("hintLine2"));
    error_->setObjectName(QStringLiteral("errorLabel"));
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->hide();
    and_->setObjectName(QStringLiteral("andButton"));
    or_->setObjectName(QStringLiteral("orButton"));
    and_->setChecked(true);
    auto *joint = new QButtonGroup(this);
    joint->addButton(and_);
    joint->addButton(or_);
    ok_->setObjectName(QStringLiteral("okButton"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    ok_->setDefault(true);

    // The column index may be out of range; the caption is then empty and validate() accepts every
    // value.
    const bool known = column_ >= 0 && column_ < static_cast<int>(columns_.size());
    auto *caption = new QLabel(known ? columns_[column_].caption : QString(), this);
    caption->setObjectName(QStringLiteral("columnLabel"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);

    // Grid rows 0 and 2 hold the two conditions, and row 1 holds the AND/OR buttons between them.
    auto *grid = new QGridLayout;
    for (int r = 0; r < 2; ++r) {
        Row row;
        row.op = new QComboBox(this);
        row.op->setObjectName(QStringLiteral("operator%1").arg(r + 1));
        // The first item, with data -1, stands for no condition; filter() and validate() skip a
        // row left on it.
        row.op->addItem(QString(), -1);
        for (const FilterOperator op : operators())
            row.op->addItem(filterOperatorText(op), static_cast<int>(op));
        row.value = new QComboBox(this);
        row.value->setObjectName(QStringLiteral("value%1").arg(r + 1));
        row.value->setEditable(true);
        row.value->setInsertPolicy(QComboBox::NoInsert);
        // A completer would scan every value on each keystroke.
        row.value->setCompleter(nullptr);
        // Sizing to the contents would measure every value.
        row.value->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.value->setMinimumContentsLength(24);
        if (auto *list = qobject_cast<QListView *>(row.value->view()))
            list->setUniformItemSizes(true);
        // Without a model the value boxes take free text only.
        if (values)
            row.value->setModel(values);
        // Setting a model selects its first row, so index and text are cleared again to start the
        // box empty.
        row.value->setCurrentIndex(-1);
        row.value->setEditText(QString());
        row.value->setMinimumWidth(200);
        QComboBox *valueBox = row.value;
        // The lambda captures the widgets rather than the row, since `row` is a local copy that
        // goes out of scope once pushed into rows_.
        connect(row.op, &QComboBox::currentIndexChanged, this, [valueBox, box = row.op] {
            const int op = box->currentData().toInt();
            valueBox->setEnabled(op >= 0 && takesValue(static_cast<FilterOperator>(op)));
        });
        // Starts disabled because no signal has fired yet while the operator box sits on its empty
        // first item.
        row.value->setEnabled(false);
        grid->addWidget(row.op, r * 2, 0);
        grid->addWidget(row.value, r * 2, 1);
        rows_.push_back(row);
    }
    // Selecting "equals" in the first row fires currentIndexChanged, which enables its value box;
    // the second row stays empty and disabled.
    rows_[0].op->setCurrentIndex(rows_[0].op->findData(static_cast<int>(FilterOperator::Equal)));
    auto *joints = new QHBoxLayout;
    joints->addSpacing(20);
    joints->addWidget(and_);
    joints->addWidget(or_);
    joints->addStretch();
    grid->addLayout(joints, 1, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(caption);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(hint1_);
    layout->addWidget(hint2_);
    layout->addWidget(error_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, guarded(this, &FilterCustomDialog::accept));
    connect(cancel_, &QPushButton::clicked, this, &FilterCustomDialog::reject);
}

void FilterCustomDialog::setRow(int row, const FilterNode &condition)
{
    // rows_.at throws for any row other than 0 or 1. An operator missing from the box falls back
    // to the empty item, and a condition without values leaves the edit text empty, because
    // QStringList::value gives an empty string out of range.
    const Row &r = rows_.at(row);
    const int at = r.op->findData(static_cast<int>(condition.op));
    r.op->setCurrentIndex(at < 0 ? 0 : at);
    r.value->setEditText(condition.values.value(0));
}

void FilterCustomDialog::setFilter(const FilterNode &columnFilter)
{
    // A condition the dialog can show: not a group, and its operator is one of operators().
    auto offered = [](const FilterNode &n) {
        const auto &ops = operators();
        return !n.isGroup() && std::find(ops.begin(), ops.end(), n.op) != ops.end();
    };
    // With no filter yet the first condition starts on "equals", its value box ready.
    for (int r = 0; r < 2; ++r)
        setRow(r, FilterNode::condition(column_, FilterOperator::Equal));
    // Row 1 also goes through setRow so its old text is cleared; it is then put back on the empty
    // item, which disables its value box.
    rows_[1].op->setCurrentIndex(0);
    if (offered(columnFilter)) {
        setRow(0, columnFilter);
        return;
    }
    // Only an AND or OR group of at most two offered conditions fits the rows. For example, an OR
    // of "equals a" and "begins with b" fills both rows and checks OR, while a group of three, or
    // one holding a nested group, leaves the defaults.
    const bool simpleGroup =
        columnFilter.isGroup() && columnFilter.children.size() <= 2 &&
        (columnFilter.groupOperator == FilterGroupOperator::And ||
         columnFilter.groupOperator == FilterGroupOperator::Or) &&
        std::all_of(columnFilter.children.begin(), columnFilter.children.end(), offered);
    // Any other filter leaves the rows at their defaults and the AND/OR choice as it was.
    if (!simpleGroup)
        return;
    (columnFilter.groupOperator == FilterGroupOperator::Or ? or_ : and_)->setChecked(true);
    for (std::size_t i = 0; i < columnFilter.children.size(); ++i)
        setRow(static_cast<int>(i), columnFilter.children[i]);
}

FilterNode FilterCustomDialog::filter() const
{
    // A row on the empty item, or with a value-taking operator and empty text, adds nothing; an
    // operator that takes no value adds a condition with no values.
    std::vector<FilterNode> conditions;
    for (const Row &row : rows_) {
        const int op = row.op->currentData().toInt();
        if (op < 0)
            continue;
        const auto filterOp = static_cast<FilterOperator>(op);
        QStringList values;
        if (takesValue(filterOp)) {
            // A value left empty asks nothing ("is blank" is there for blanks).
            if (row.value->currentText().isEmpty())
                continue;
            values << row.value->currentText();
        }
        conditions.push_back(FilterNode::condition(column_, filterOp, values));
    }
    // One condition is returned bare. Two, or none, become a group of the checked joint; for
    // example, "greater than 5" AND "less than 10" gives an And group of both.
    if (conditions.size() == 1)
        return conditions.front();
    return FilterNode::group(or_->isChecked() ? FilterGroupOperator::Or : FilterGroupOperator::And,
                             std::move(conditions));
}

bool FilterCustomDialog::validate()
{
    // Without a column to check against, every value passes.
    if (column_ < 0 || column_ >= static_cast<int>(columns_.size()))
        return true;
    for (const Row &row : rows_) {
        const int op = row.op->currentData().toInt();
        if (op < 0 || !takesValue(static_cast<FilterOperator>(op)))
            continue;
        // The first invalid row shows the error, takes the focus and stops the check. For a
        // numeric column, "abc" fails "greater than" but passes "contains", since pattern
        // operators skip the number test.
        if (!filterValueIsValid(columns_[column_], static_cast<FilterOperator>(op),
                                row.value->currentText())) {
            error_->setText(gridText("Invalid value"));
            error_->show();
            row.value->setFocus();
            return false;
        }
    }
    // Hides an error left over from an earlier failed attempt.
    error_->hide();
    return true;
}

void FilterCustomDialog::accept()
{
    // A failed validate() leaves the dialog open with the error showing.
    if (validate())
        QDialog::accept();
}

}  // namespace kit
