// The filter facilities on a real grid: the column drop-down, the custom filter dialog, the
// filter panel and the filter builder dialog, each driven as the user would, and what the grid
// then shows. The table itself must never change.
#include "kit/dataset/data_source.h"
#include "kit/dataset/mem_table.h"
#include "kit/grid/filter_builder.h"
#include "kit/grid/filter_builder_dialog.h"
#include "kit/grid/filter_controller.h"
#include "kit/grid/filter_custom_dialog.h"
#include "kit/grid/filter_file.h"
#include "kit/grid/filter_panel.h"
#include "kit/grid/grid_header.h"
#include "kit/grid/grid_view.h"
#include "tests/kit/forms/desktop_stub.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace kit;
using Op = FilterOperator;

namespace {

// Grid column numbers of the two shown columns, in the order the fixture adds them; the tests also
// use them as filter condition columns. The hidden third column is column 2, written as a bare
// number where it is needed. In table field numbers the same values sit one higher: the tests
// write ditta as field 1 and citta as field 2.
enum Col { Ditta, Citta };

// Table order.   ditta     citta
const char *const kRows[][2] = {
    {"ACME", "MILANO"},   // 0
    {"acme", "ROMA"},     // 1
    {"BETA", ""},         // 2
    {"GAMMA", "MILANO"},  // 3
};

// Each test builds its own fixture: a four-row in-memory table, a grid with two shown columns and
// one hidden bound column, and a filter controller. No filter state or recent-filter list carries
// over from one test to the next.
struct Fixture {
    Fixture()
        : table({{"ditta", 50}, {"citta", 50}}, "", "RecId")
        , source(&table)
    {
        // The rows are appended while the table is open, and refresh follows, as the large test
        // does after its own appends.
        table.open();
        for (const auto &row : kRows) {
            // One view per stored field, ditta then citta. Row 2's empty citta is what gives the
            // Citta list its "(Blanks)" and "(NonBlanks)" entries.
            const std::string_view values[] = {row[0], row[1]};
            table.appendStored(values);
        }
        table.refresh();
        grid.resize(500, 300);
        GridColumn ditta;
        ditta.name = "colDitta";
        ditta.caption = "Ditta";
        ditta.fieldName = "ditta";
        grid.addColumn(ditta);
        GridColumn citta;
        citta.name = "colCitta";
        citta.caption = "Citt\u00E0";
        citta.fieldName = "citta";
        grid.addColumn(citta);
        GridColumn recId;  // bound but never shown
        recId.name = "colRecId";
        recId.fieldName = "RecId";
        recId.visible = false;
        grid.addColumn(recId);
        grid.setDataSource(&source);
        // The controller is made last, once the grid has its columns and its data source.
        controller = new GridFilterController(&grid);
        // The grid is shown so that visibility checks on the drop-down and panel mean something.
        // Tests that need pixel positions still wait for the window to be exposed.
        grid.show();
    }

    // Opens the column's drop-down under an 80x20 rectangle at the grid's global top-left, then
    // reads the first-column text of every row. The drop-down stays open afterwards, which
    // chooseEntry relies on.
    QStringList dropDownEntries(int column)
    {
        controller->openColumnDropDown(column,
                                       QRect(grid.mapToGlobal(QPoint(0, 0)), QSize(80, 20)));
        QStringList entries;
        auto *model = controller->dropDown()->model();
        // Each list of values is a model of its own: it must keep the item-model rules.
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester lives until the function returns, so it also watches the model while the rows
        // are read.
        for (int i = 0; i < model->rowCount(); ++i)
            entries << model->index(i, 0).data().toString();
        return entries;
    }

    // For example, choosing "MILANO" on Citta finds it at row 4 of
    // "(All)|(Custom...)|(Blanks)|(NonBlanks)|MILANO|ROMA" and clicks the centre of that row. On
    // failure the message lists every entry joined by '|'.
    void chooseEntry(int column, const QString &text)
    {
        const QStringList entries = dropDownEntries(column);
        QVERIFY2(entries.contains(text), qPrintable(entries.join('|')));
        // indexOf gives a qsizetype, while index() wants an int row.
        const int row = static_cast<int>(entries.indexOf(text));
        // A click on the entry, as the user makes it.
        QListView *list = controller->dropDown()->list();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // The companies of the rows the grid shows, in table order of their records.
    QString shownRows()
    {
        // Returns record numbers, not names. Only Data rows are counted, so group rows add
        // nothing. Sorting makes the result independent of the grid's own order: a MILANO filter
        // gives "0,3", and an empty view gives the empty string.
        QStringList rows;
        std::vector<std::size_t> records;
        for (std::size_t i = 0; i < grid.displayRowCount(); ++i)
            if (grid.displayRow(i).kind == GridRowKind::Data)
                records.push_back(grid.displayRow(i).tableRow);
        std::sort(records.begin(), records.end());
        for (const std::size_t r : records)
            rows << QString::number(r);
        return rows.join(',');
    }

    // The declaration order matters: source is built from &table, so table must come first.
    // Members are destroyed in reverse, so the grid goes before the source and the source before
    // the table.
    MemTable table;
    DataSource source;
    GridView grid;
    GridFilterController *controller = nullptr;
};

// Looks up a descendant by object name. When none exists it logs the name and returns null, so a
// renamed widget shows up in the log before the pointer is used.
template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// findText matches exactly and case-sensitively by default. Setting the index emits the box's
// change signals, as a choice by the user would.
void selectText(QComboBox *box, const QString &text)
{
    const int at = box->findText(text);
    QVERIFY2(at >= 0, qPrintable(text));
    box->setCurrentIndex(at);
}

}  // namespace

// QTest runs each private slot as a separate test, in the order declared here.
class TestFilterGrid : public QObject {
    Q_OBJECT
private slots:
    void dropDownLists();
    void dropDownOpensAtTheTopAndFitsItsValues();
    void caseVariantsAreApartInListGroupsAndFilter();
    void headerButtonOpensDropDown();
    void dropDownChoicesFilterWithoutTouchingTheTable();
    void filterThatMatchesNothing();
    void filterFollowsTableChanges();
    void customDialogTwoConditions();
    void customDialogRefusesInvalidValue();
    void customDialogStartsWithEquals();
    void panelSwitchesRemovesAndRecalls();
    void builderAppliesAndIgnoresTyping();
    void builderRowsAndMenus();
    void builderOffersOnlyTheGridsColumns();
    void builderFiles();
};

void TestFilterGrid::dropDownLists()
{
    Fixture f;
    // "ACME" and "acme" are two values, as they are two groups.
    QCOMPARE(f.dropDownEntries(Ditta).join('|'), QString("(All)|(Custom...)|ACME|acme|BETA|GAMMA"));
    // MILANO appears once although two rows hold it, and "(Blanks)"/"(NonBlanks)" appear because
    // row 2's citta is empty.
    QCOMPARE(f.dropDownEntries(Citta).join('|'),
             QString("(All)|(Custom...)|(Blanks)|(NonBlanks)|MILANO|ROMA"));
    // Nothing was clicked, so the list opened by dropDownEntries is still up.
    QVERIFY(f.controller->dropDown()->isVisible());
}

// The list opens scrolled to its top for every column, whatever was scrolled before, and as
// wide as its widest value (within the screen).
void TestFilterGrid::dropDownOpensAtTheTopAndFitsItsValues()
{
    Fixture f;
    const std::string wide(50, 'W');
    // Sixty more rows make every list long enough to scroll. Only the last row's citta is the
    // 50-character wide value.
    for (int i = 0; i < 60; ++i) {
        const std::string ditta = "D" + std::to_string(100 + i);
        const std::string citta = i == 59 ? wide : "C" + std::to_string(100 + i);
        const std::string_view values[] = {ditta, citta};
        f.table.appendStored(values);
    }
    f.table.refresh();
    QListView *list = f.controller->dropDown()->list();
    // The row under a point just inside the viewport's top-left corner, i.e. the first visible
    // row.
    const auto topRow = [&] { return list->indexAt(QPoint(2, 2)).row(); };
    // Ditta, then Citta, then Ditta again checks the reset both when the list switches columns and
    // when it reopens on a column scrolled before.
    for (const int column : {Ditta, Citta, Ditta}) {
        f.dropDownEntries(column);
        QCOMPARE(list->verticalScrollBar()->value(), 0);  // already as it first shows
        // indexAt only answers for a laid-out, exposed list, so the wait comes before reading the
        // top row.
        QVERIFY(QTest::qWaitForWindowExposed(f.controller->dropDown()));
        QCOMPARE(topRow(), 0);
        QCOMPARE(list->currentIndex().row(), 0);
        list->scrollToBottom();  // the user scrolls down, then leaves the list
        // This proves the scroll really moved, so the next loop's top-row check tests a reset and
        // not an unchanged list.
        QVERIFY(topRow() > 0);
        f.controller->dropDown()->hide();
    }
    f.dropDownEntries(Citta);
    const int widest = list->fontMetrics().horizontalAdvance(QString::fromStdString(wide));
    QVERIFY2(list->viewport()->width() >= widest,
             qPrintable(QString("%1 < %2").arg(list->viewport()->width()).arg(widest)));
    const QRect screen = f.controller->dropDown()->screen()->availableGeometry();
    // The whole frame, not just the list, must lie within the screen's available area.
    QVERIFY(screen.contains(f.controller->dropDown()->frameGeometry()));
}

// Values that differ only in case are two groups, two entries of the list, and choosing one
// shows that group alone.
void TestFilterGrid::caseVariantsAreApartInListGroupsAndFilter()
{
    Fixture f;
    // Grouping by Ditta: the expected list has one entry per display row, so at this point only
    // the four group rows are shown.
    f.grid.setColumnGroupIndex(Ditta, 0);
    QStringList groups;
    for (std::size_t i = 0; i < f.grid.displayRowCount(); ++i)
        groups << f.grid.groupRowValue(i);
    QCOMPARE(groups.join('|'), QString("ACME|acme|BETA|GAMMA"));
    // Every group is expanded before reading, so that shownRows sees the data rows under the
    // groups.
    const auto shown = [&f] {
        f.grid.expandAll();
        return f.shownRows();
    };
    f.chooseEntry(Ditta, "acme");
    QCOMPARE(shown(), QString("1"));
    f.chooseEntry(Ditta, "ACME");
    QCOMPARE(shown(), QString("0"));
    // NotEqual "ACME" keeps record 1's "acme", so the comparison distinguishes case.
    f.controller->setFilter(FilterNode::condition(Ditta, Op::NotEqual, {"ACME"}));
    QCOMPARE(shown(), QString("1,2,3"));
    f.controller->setFilter(FilterNode::condition(Ditta, Op::In, {"acme", "BETA"}));
    QCOMPARE(shown(), QString("1,2"));
    // Order and ranges follow the grid's order: "ACME" < "acme" < "BETA".
    f.controller->setFilter(FilterNode::condition(Ditta, Op::Greater, {"ACME"}));
    // Greater than "ACME" takes "acme", BETA and GAMMA, records 1, 2 and 3.
    QCOMPARE(shown(), QString("1,2,3"));
    f.controller->setFilter(FilterNode::condition(Ditta, Op::Between, {"acme", "BETA"}));
    // Between includes both ends: "acme" (1) and BETA (2), while GAMMA lies above the range.
    QCOMPARE(shown(), QString("1,2"));
}

void TestFilterGrid::headerButtonOpensDropDown()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
    const QRect button = f.grid.filterButtonGlobalRect(Citta);
    QVERIFY(!button.isEmpty());
    QWidget *header = f.grid.header();
    // The button's global centre is mapped into header coordinates, because the click is sent to
    // the header widget.
    QTest::mouseClick(header, Qt::LeftButton, {}, header->mapFromGlobal(button.center()));
    QVERIFY(f.controller->dropDown()->isVisible());
    QCOMPARE(f.controller->dropDown()->model()->rowCount(), 6);  // the Citta column's list
    // Row 5 of the Citta list is "ROMA", after the four fixed entries and MILANO.
    QTest::mouseClick(f.controller->dropDown()->list()->viewport(), Qt::LeftButton, {},
                      f.controller->dropDown()
                          ->list()
                          ->visualRect(f.controller->dropDown()->model()->index(5, 0))
                          .center());
    QCOMPARE(f.shownRows(), QString("1"));  // ROMA
}

void TestFilterGrid::dropDownChoicesFilterWithoutTouchingTheTable()
{
    Fixture f;
    // A non-zero current row and the change counter are recorded so the end of the test can prove
    // that filtering moved and wrote nothing.
    f.table.moveTo(2);
    const std::uint64_t changes = f.table.changeCount();

    f.chooseEntry(Citta, "MILANO");
    QVERIFY(!f.controller->dropDown()->isVisible());
    QCOMPARE(f.shownRows(), QString("0,3"));
    QVERIFY(f.grid.isColumnFilterActive(Citta));
    QVERIFY(!f.grid.isColumnFilterActive(Ditta));
    // The panel is attached to the grid while a filter exists, and detached again once "(All)"
    // clears the last one.
    QVERIFY(f.grid.filterPanel() == f.controller->panel());
    QCOMPARE(f.controller->panel()->filterText(), QString("Citt\u00E0 equals \"MILANO\""));

    f.chooseEntry(Ditta, "ACME");  // joins the other column's filter
    QCOMPARE(f.shownRows(), QString("0"));
    // With Ditta = ACME still in force, only record 0 qualifies, and its citta is MILANO, so
    // nothing is shown.
    f.chooseEntry(Citta, "(Blanks)");  // replaces the column's filter
    QCOMPARE(f.shownRows(), QString());
    // Clearing Ditta leaves Citta's blank filter alone, so record 2, the one with no city,
    // appears.
    f.chooseEntry(Ditta, "(All)");
    QCOMPARE(f.shownRows(), QString("2"));
    f.chooseEntry(Citta, "(NonBlanks)");
    QCOMPARE(f.shownRows(), QString("0,1,3"));
    f.chooseEntry(Citta, "(All)");
    QCOMPARE(f.shownRows(), QString("0,1,2,3"));
    QVERIFY(!f.grid.hasRowFilter());
    QVERIFY(f.grid.filterPanel() == nullptr);
    QVERIFY(!f.controller->panel()->isVisible());

    QCOMPARE(f.table.recordCount(), std::size_t(4));
    QCOMPARE(f.table.currentRow(), std::size_t(2));
    QCOMPARE(f.table.changeCount(), changes);
    // Record 0, table field 1 (ditta), compared on its first four bytes.
    QCOMPARE(QByteArray(f.table.value(0, 1).data(), 4), QByteArray("ACME"));
}

void TestFilterGrid::filterThatMatchesNothing()
{
    Fixture f;
    f.table.moveTo(1);
    // No company equals "ZETA". Both counts drop to zero, yet the table's current row stays on
    // record 1.
    f.controller->setFilter(FilterNode::condition(Ditta, Op::Equal, {"ZETA"}));
    QCOMPARE(f.grid.dataRowCount(), std::size_t(0));
    QCOMPARE(f.grid.displayRowCount(), std::size_t(0));
    QCOMPARE(f.table.recordCount(), std::size_t(4));
    QCOMPARE(f.table.currentRow(), std::size_t(1));
}

// The filter stays in force while the table changes under it: new and changed records are
// tested as they come.
void TestFilterGrid::filterFollowsTableChanges()
{
    Fixture f;
    f.chooseEntry(Citta, "MILANO");
    QCOMPARE(f.shownRows(), QString("0,3"));
    f.table.append();
    // Table field numbers: 1 is ditta and 2 is citta. The appended record becomes record 4 and
    // matches MILANO once posted.
    f.table.setCurrentValue(1, "DELTA");
    f.table.setCurrentValue(2, "MILANO");
    f.table.post();
    QCOMPARE(f.shownRows(), QString("0,3,4"));
    f.table.moveTo(0);
    f.table.edit();
    // Record 0 moved to TORINO no longer matches, so it leaves the view while record 4 stays.
    f.table.setCurrentValue(2, "TORINO");
    f.table.post();
    QCOMPARE(f.shownRows(), QString("3,4"));
}

void TestFilterGrid::customDialogTwoConditions()
{
    Fixture f;
    int runs = 0;
    DesktopStub desktop;
    // The stub runs this callback in place of the modal loop and takes its return value as the
    // dialog result.
    desktop.dialogs = [&](QDialog &d) {
        ++runs;
        d.show();
        auto &dialog = dynamic_cast<FilterCustomDialog &>(d);
        // QCOMPARE and QVERIFY return from the function they are in on failure; inside this lambda
        // they end only the lambda, so the callback still returns a result.
        [&] {
            if (runs == 1) {
                QCOMPARE(dialog.windowTitle(), QString("Custom Filter"));
                // The column's values are offered.
                QCOMPARE(dialog.valueBox(0)->count(), 2);
                selectText(dialog.operatorBox(0), "begins with");
                QVERIFY(dialog.valueBox(0)->isEnabled());
                // The lower-case "r" still selects record 1's ROMA in the result below, so this
                // operator ignores case, unlike equals and the range operators.
                dialog.valueBox(0)->setEditText("r");
                QTest::mouseClick(dialog.orButton(), Qt::LeftButton);
                selectText(dialog.operatorBox(1), "is blank");
                QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            } else {
                // Opened again, it shows the column's filter as it was set.
                dialog.reject();
                QCOMPARE(dialog.operatorBox(0)->currentText(), QString("begins with"));
                QCOMPARE(dialog.valueBox(0)->currentText(), QString("r"));
                QCOMPARE(dialog.operatorBox(1)->currentText(), QString("is blank"));
                QVERIFY(dialog.orButton()->isChecked());
            }
        }();
        // This is Accepted after OK on the first run and Rejected on the second, which is how the
        // controller tells whether to apply.
        return d.result();
    };
    f.chooseEntry(Citta, "(Custom...)");
    QCOMPARE(runs, 1);
    QCOMPARE(f.shownRows(), QString("1,2"));
    QCOMPARE(f.controller->panel()->filterText(),
             QString("Citt\u00E0 begins with \"r\" or Citt\u00E0 is blank"));
    f.controller->openCustomDialog(Citta);
    QCOMPARE(runs, 2);
    QCOMPARE(f.shownRows(), QString("1,2"));  // cancelled: unchanged
}

void TestFilterGrid::customDialogRefusesInvalidValue()
{
    Fixture f;
    DesktopStub desktop;
    desktop.dialogs = [&](QDialog &d) {
        d.show();
        auto &dialog = dynamic_cast<FilterCustomDialog &>(d);
        selectText(dialog.operatorBox(0), "equals");
        dialog.valueBox(0)->setEditText(QString::fromUtf8("\u4E00"));  // no stored text holds it
        dialog.okButton()->click();
        [&] {
            // OK with an unstorable value leaves the dialog open; no result was set, so it still
            // reads Rejected.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!dialog.errorLabel()->isHidden());
            QCOMPARE(dialog.errorLabel()->text(), QString("Invalid value"));
        }();
        // A valid second try on the same dialog is accepted and filters Citta to record 1.
        dialog.valueBox(0)->setEditText("ROMA");
        dialog.okButton()->click();
        return d.result();
    };
    f.controller->openCustomDialog(Citta);
    QCOMPARE(f.shownRows(), QString("1"));
}

// The dialog opens on "equals" with its value box ready; left empty, the value adds nothing.
void TestFilterGrid::customDialogStartsWithEquals()
{
    Fixture f;
    DesktopStub desktop;
    desktop.dialogs = [&](QDialog &d) {
        d.show();
        auto &dialog = dynamic_cast<FilterCustomDialog &>(d);
        [&] {
            QCOMPARE(dialog.operatorBox(0)->currentText(), QString("equals"));
            QVERIFY(dialog.valueBox(0)->isEnabled());
            QCOMPARE(dialog.operatorBox(1)->currentText(), QString());
            QVERIFY(!dialog.valueBox(1)->isEnabled());
        }();
        dialog.okButton()->click();
        return d.result();
    };
    f.controller->openCustomDialog(Ditta);
    QVERIFY(f.controller->criteria().isEmpty());
    QCOMPARE(f.shownRows(), QString("0,1,2,3"));

    // This callback does not show the dialog; it relies on operator 0 already being "equals".
    desktop.dialogs = [&](QDialog &d) {
        auto &dialog = dynamic_cast<FilterCustomDialog &>(d);
        dialog.valueBox(0)->setEditText("BETA");
        dialog.okButton()->click();
        return d.result();
    };
    f.controller->openCustomDialog(Ditta);
    QCOMPARE(f.shownRows(), QString("2"));
}

void TestFilterGrid::panelSwitchesRemovesAndRecalls()
{
    Fixture f;
    // In this mode the panel shows even with no filter.
    f.controller->setPanelMode(GridFilterController::PanelMode::Always);
    FilterPanel *panel = f.controller->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->filterText(), QString("<Filter is Empty>"));
    QCOMPARE(panel->customizeButton()->text(), QString("Customize..."));

    f.chooseEntry(Citta, "ROMA");
    f.chooseEntry(Ditta, "BETA");
    QCOMPARE(f.shownRows(), QString());
    // Each choice is added to the recent list, newest first.
    QCOMPARE(panel->recentFilters(),
             QStringList({"Citt\u00E0 equals \"ROMA\" and Ditta equals \"BETA\"",
                          "Citt\u00E0 equals \"ROMA\""}));

    // The check only suspends the filter: criteria and text stay, while the row filter and the
    // column's active mark go.
    QTest::mouseClick(panel->activeCheck(), Qt::LeftButton);  // off: every row, filter kept
    QVERIFY(!f.grid.hasRowFilter());
    QCOMPARE(f.shownRows(), QString("0,1,2,3"));
    QCOMPARE(panel->filterText(), QString("Citt\u00E0 equals \"ROMA\" and Ditta equals \"BETA\""));
    QVERIFY(!f.grid.isColumnFilterActive(Citta));
    QTest::mouseClick(panel->activeCheck(), Qt::LeftButton);  // on again
    QCOMPARE(f.shownRows(), QString());

    // Entry 1 is the older, Citta-only filter. Recalling it moves it to the front without adding a
    // third entry, as the count of 2 later shows.
    panel->recentMenu()->actions().at(1)->trigger();
    QCOMPARE(f.shownRows(), QString("1"));
    QCOMPARE(panel->recentFilters().front(), QString("Citt\u00E0 equals \"ROMA\""));

    // Removing clears the criteria but keeps the recent list.
    QTest::mouseClick(panel->removeButton(), Qt::LeftButton);
    QVERIFY(f.controller->criteria().isEmpty());
    QCOMPARE(f.shownRows(), QString("0,1,2,3"));
    QCOMPARE(panel->filterText(), QString("<Filter is Empty>"));
    QCOMPARE(panel->recentFilters().size(), 2);
}

void TestFilterGrid::builderAppliesAndIgnoresTyping()
{
    Fixture f;
    f.controller->setFilter(FilterNode::condition(Ditta, Op::Equal, {"ACME"}));
    // The spy starts after the first filter is set, so it counts only rebuilds caused from inside
    // the dialog.
    QSignalSpy rebuilt(&f.grid, &GridView::rowsRebuilt);
    DesktopStub desktop;
    desktop.dialogs = [&](QDialog &d) {
        d.show();
        auto &dialog = dynamic_cast<FilterBuilderDialog &>(d);
        FilterBuilder *builder = dialog.builder();
        [&] {
            QCOMPARE(dialog.windowTitle(), QString("Filter builder - [untitled.flt]"));
            // Row 0 is the root, row 1 the ACME condition, and the last row is the add line.
            QCOMPARE(builder->rowCount(), 3);  // root, the condition, the add line
            auto *value = child<QLineEdit>(builder->rowWidget(1), "valueEdit1");
            QCOMPARE(value->text(), QString("ACME"));
            value->clear();
            QTest::keyClicks(value, "GAMMA");
            QCOMPARE(rebuilt.count(), 0);  // typing runs no filter
            // Apply runs the edited filter while the dialog stays open: GAMMA is record 3.
            QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
            QCOMPARE(f.shownRows(), QString("3"));
            // A second condition through the add line, on the other column.
            QTest::mouseClick(builder->rowButton(builder->rowCount() - 1), Qt::LeftButton);
            QCOMPARE(builder->rowCount(), 4);
            auto *column = child<QComboBox>(builder->rowWidget(2), "columnBox");
            selectText(column, "Citt\u00E0");
            selectText(child<QComboBox>(builder->rowWidget(2), "operatorBox"), "is blank");
            // "is blank" takes no value, so its row has no line edit.
            QVERIFY(!builder->rowWidget(2)->findChild<QLineEdit *>());
        }();
        // 0 is QDialog::Rejected. The condition added after Apply is dropped, and the applied
        // GAMMA filter stays, as the next check shows.
        return 0;
    };
    QTest::mouseClick(f.controller->panel()->customizeButton(), Qt::LeftButton);
    QCOMPARE(f.shownRows(), QString("3"));

    // OR over the two conditions, then OK.
    desktop.dialogs = [&](QDialog &d) {
        d.show();
        auto &dialog = dynamic_cast<FilterBuilderDialog &>(d);
        // The dialog opens on the applied filter alone (Ditta equals GAMMA); the condition that
        // was never applied is gone. The root's operator becomes Or and a blank-city condition is
        // added.
        FilterNode root = dialog.filter();
        root.groupOperator = FilterGroupOperator::Or;
        root.children.push_back(FilterNode::condition(Citta, Op::Blank));
        dialog.setFilter(root);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        return dialog.result();
    };
    f.controller->openFilterBuilder();
    // GAMMA is record 3 and the blank city is record 2.
    QCOMPARE(f.shownRows(), QString("2,3"));
    QCOMPARE(f.controller->panel()->filterText(),
             QString("Ditta equals \"GAMMA\" or Citt\u00E0 is blank"));
}

void TestFilterGrid::builderRowsAndMenus()
{
    // Only column "N", built with true, refuses text later in this test.
    const std::vector<FilterColumn> columns = {{"a", "A", 1, false}, {"n", "N", 0, true}};
    FilterBuilderDialog dialog(columns);
    FilterBuilder *builder = dialog.builder();
    auto lastItem = [](QMenu *menu) { return menu->actions().back()->text(); };
    QVERIFY(lastItem(builder->rowMenu(0)) != QString("Clear &All"));  // nothing to clear yet

    // The empty arguments still create rows: the group comes with one condition of its own, giving
    // five rows with the add line.
    builder->addGroup({});
    builder->addCondition({});
    QCOMPARE(builder->rowCount(), 5);  // root, group, its condition, condition, add line
    QCOMPARE(builder->rowKind(1), FilterBuilder::RowKind::Group);
    QCOMPARE(child<QLabel>(builder->rowWidget(0), "rootCaption")->text(), QString("Filter"));
    QCOMPARE(child<QLabel>(builder->rowWidget(0), "groupCaption")->text(), QString("<root>"));
    QCOMPARE(child<QLabel>(builder->rowWidget(1), "groupCaption")->text(),
             QString("applies to the following conditions"));
    QCOMPARE(child<QLabel>(builder->rowWidget(4), "addConditionLabel")->text(),
             QString("press the button to add a new condition"));
    QCOMPARE(child<QLineEdit>(builder->rowWidget(3), "valueEdit1")->placeholderText(),
             QString("<empty>"));
    QCOMPARE(lastItem(builder->rowMenu(0)), QString("Clear &All"));
    QCOMPARE(lastItem(builder->rowMenu(1)), QString("&Remove Row"));
    QCOMPARE(lastItem(builder->rowMenu(2)), QString("&Remove Row"));
    QCOMPARE(builder->rowMenu(2)->actions().front()->text(), QString("Add &Condition"));

    // A condition's "Add &Condition" adds to its own group.
    builder->rowMenu(2)->actions().front()->trigger();
    QCOMPARE(builder->filter().children.front().children.size(), std::size_t(2));

    // "Invalid value": a number column given a text; OK refuses it and the dialog stays.
    builder->rowMenu(1)->actions().back()->trigger();  // remove the group
    QCOMPARE(builder->rowCount(), 3);
    selectText(child<QComboBox>(builder->rowWidget(1), "columnBox"), "N");
    auto *value = child<QLineEdit>(builder->rowWidget(1), "valueEdit1");
    // The value is checked as it is typed: "x1" on the number column marks the box at once.
    QTest::keyClicks(value, "x1");
    QCOMPARE(value->toolTip(), QString("Invalid value"));
    QSignalSpy applied(&dialog, &FilterBuilderDialog::applied);
    // OK with an invalid value emits no applied signal and shows the error instead.
    dialog.okButton()->click();
    QCOMPARE(applied.count(), 0);
    QCOMPARE(dialog.errorLabel()->text(), QString("Invalid value"));
    QVERIFY(!dialog.errorLabel()->isHidden());
    value->setText("12");
    QVERIFY(value->toolTip().isEmpty());
    // Once the value is valid, OK both emits applied and accepts. The dialog object stays usable
    // for the steps that follow.
    dialog.okButton()->click();
    QCOMPARE(applied.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Between shows two values joined by "and"; a list shows one box with ";" between values.
    selectText(child<QComboBox>(builder->rowWidget(1), "operatorBox"), "between");
    QVERIFY(builder->rowWidget(1)->findChild<QLineEdit *>("valueEdit2"));
    QCOMPARE(child<QLabel>(builder->rowWidget(1), "rangeJoint")->text(), QString("and"));
    selectText(child<QComboBox>(builder->rowWidget(1), "operatorBox"), "in");
    // The list is split on ';' and each part trimmed, so "1; 2;3" becomes three values.
    child<QLineEdit>(builder->rowWidget(1), "valueList")->setText("1; 2;3");
    QCOMPARE(builder->filter().children.front().values, QStringList({"1", "2", "3"}));

    // Clear All is the root menu's last item; it leaves only the root and the add line.
    builder->rowMenu(0)->actions().back()->trigger();  // Clear All
    QVERIFY(builder->filter().children.empty());
    QCOMPARE(builder->rowCount(), 2);
}

// The column boxes of the builder list the grid's own columns, not the hidden ones it is bound
// to; a filter that names a hidden column (from a file) still shows it.
void TestFilterGrid::builderOffersOnlyTheGridsColumns()
{
    Fixture f;
    // The columns come from the controller, which knows the grid's visible columns.
    FilterBuilderDialog dialog(f.controller->filterColumns());
    FilterBuilder *builder = dialog.builder();
    builder->addCondition({});
    auto *box = child<QComboBox>(builder->rowWidget(1), "columnBox");
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    QCOMPARE(offered, QStringList({"Ditta", "Citt\u00E0"}));
    selectText(box, "Citt\u00E0");
    // Picking "Città" stores grid column 1 in the condition.
    QCOMPARE(builder->filter().children.front().column, int(Citta));

    // Column 2 is the hidden RecId column. Loaded into the builder, it is added to the box as a
    // third entry and kept selected, with the column number held as item data.
    dialog.setFilter(FilterNode::condition(2, Op::Equal, {"3"}));
    box = child<QComboBox>(builder->rowWidget(1), "columnBox");
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentData().toInt(), 2);
    QCOMPARE(builder->filter().children.front().column, 2);
}

void TestFilterGrid::builderFiles()
{
    const std::vector<FilterColumn> columns = {{"a", "A", 1, false}, {"b", "B", 2, false}};
    QTemporaryDir dir;
    FilterBuilderDialog dialog(columns);
    QStringList asked;
    DesktopStub desktop;
    // An empty name stands for a cancelled dialog; only the title and file-type filter asked for
    // are recorded.
    desktop.openFileNames = [&](QWidget *, const QString &title, const QString &filter,
                                const QString &) {
        asked << title << filter;
        return QString();  // cancelled
    };
    desktop.saveFileNames = [&](QWidget *, const QString &title, const QString &filter,
                                const QString &suggested) {
        // Only the file part of the suggested name is kept, so the temporary directory's path does
        // not matter.
        asked << title << filter << QFileInfo(suggested).fileName();
        return dir.filePath("mine");  // no extension: ".flt" is added
    };
    // A NotOr group over two conditions, saved and then read back for comparison.
    const FilterNode root = FilterNode::group(FilterGroupOperator::NotOr,
                                              {FilterNode::condition(1, Op::Contains, {"x"}),
                                               FilterNode::condition(0, Op::Between, {"a", "b"})});
    dialog.setFilter(root);
    QTest::mouseClick(dialog.saveAsButton(), Qt::LeftButton);
    QCOMPARE(asked,
             QStringList({"Save the active filter to file", "Filters (*.flt)", "untitled.flt"}));
    QCOMPARE(dialog.windowTitle(), QString("Filter builder - [mine.flt]"));
    // The file written under the returned name plus ".flt" loads back equal to the root it was
    // saved from.
    QCOMPARE(loadFilterFile(dir.filePath("mine.flt"), columns), root);

    // A file that cannot be understood changes nothing.
    {
        // The QFile closes at the end of the block, so the bytes are on disk before openFile reads
        // them.
        QFile bad(dir.filePath("bad.flt"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("velistra-filter 1\ngroup and\ncondition equal zz\nvalue 1\nend\n");
    }
    // An empty And group is set first, so any partial load would show up as children.
    dialog.setFilter(FilterNode::group(FilterGroupOperator::And));
    QVERIFY_THROWS_EXCEPTION(FilterFileError, dialog.openFile(dir.filePath("bad.flt")));
    QVERIFY(dialog.filter().children.empty());
    // The failed load keeps the title of the last good file.
    QCOMPARE(dialog.windowTitle(), QString("Filter builder - [mine.flt]"));
    asked.clear();
    // The open button only asks for a name; the stub cancels, so nothing loads.
    QTest::mouseClick(dialog.openButton(), Qt::LeftButton);
    QCOMPARE(asked, QStringList({"Open an existing filter", "Filters (*.flt)"}));
    dialog.openFile(dir.filePath("mine.flt"));
    QCOMPARE(dialog.filter(), root);
    // Root, its two conditions and the add line.
    QCOMPARE(dialog.builder()->rowCount(), 4);
}

// QTEST_MAIN creates the application object and runs every private slot of the class.
QTEST_MAIN(TestFilterGrid)
#include "tst_filter_grid.moc"
