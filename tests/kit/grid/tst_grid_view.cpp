// The grid widget: focus and current record in both directions, keyboard commands, header
// clicks and drags, and the texts it shows.
#include "grid_fixture.h"

#include "kit/grid/grid_header.h"
#include "kit/grid/grid_view.h"
#include "kit/grid/group_by_box.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace gridtest;

namespace {

// Table order; "K1" is shared by two records of different companies.
const std::initializer_list<Record> kStaff = {
    {"BETA", "SALES", "VERDI", "K1"},   {"ACME", "SALES", "ROSSI", "K2"},
    {"ACME", "ADMIN", "BIANCHI", "K3"}, {"ACME", "SALES", "ALBERTI", "K1"},
    {"BETA", "SALES", "GIALLI", "K5"},  {"ZETA", "", "NERI", "K6"},
};

// A grid over its own table with five columns: company and department grouped at levels 0 and 1,
// name and key shown, recid hidden. fixture is declared before view, so it is built first and
// destroyed last. The view's pointer to fixture.source therefore stays valid for the view's whole
// life.
struct Grid {
    explicit Grid(std::initializer_list<Record> records = kStaff)
        : fixture(records)
    {
        // The fixed size gives the header sections and rows room for the clicks and drags at
        // computed points.
        view.resize(640, 400);
        // Each column is named "col_" plus its field. group is its grouping level, or -1 for none.
        const auto add = [this](const char *caption, const char *field, int width, int group,
                                bool visible) {
            kit::GridColumn c;
            c.name = QStringLiteral("col_") + QLatin1String(field);
            c.caption = QLatin1String(caption);
            c.fieldName = QLatin1String(field);
            c.width = width;
            c.groupIndex = group;
            c.visible = visible;
            view.addColumn(c);
        };
        add("Ditta", "co", 120, 0, true);
        add("Reparto", "dept", 110, 1, true);
        add("Nome", "name", 100, -1, true);
        add("Chiave", "key", 80, -1, true);
        add("", "recid", 40, -1, false);
        // The key field is set even though values repeat: K1 names two records in kStaff and three
        // in the focus test's table.
        view.setKeyField(QStringLiteral("key"));
        view.setDataSource(&fixture.source);
        // The tests click, type into and paint the widget, so it is shown as soon as it is built.
        view.show();
    }

    // Display row of the data row of a table record (opening its groups), or of a group row.
    std::size_t rowOfRecord(std::size_t tableRow)
    {
        view.focusTableRow(tableRow);
        return view.focusedRow();
    }
    // Returns the first displayed row that matches both value and level, or npos. Only rows
    // currently displayed count, so a department under a closed company is not found; with only
    // ACME open, "SALES" at level 1 finds ACME's SALES.
    std::size_t rowOfGroup(const QString &value, int level)
    {
        for (std::size_t i = 0; i < view.displayRowCount(); ++i) {
            const kit::GridDisplayRow r = view.displayRow(i);
            if (r.kind == kit::GridRowKind::Group && r.level == level &&
                view.groupRowValue(i) == value)
                return i;
        }
        return kit::GridView::npos;
    }
    // Names are read straight from the table in table order, so they show what a deletion left
    // whatever the grid displays.
    QString names() const  // table order
    {
        QStringList n;
        for (std::size_t r = 0; r < fixture.table.recordCount(); ++r)
            n << QString::fromLatin1(fixture.table.value(r, NameField));
        return n.join(QLatin1Char(' '));
    }
    // Returns an empty string when the table has no current record.
    QString currentName() const
    {
        const kit::MemTable &t = fixture.table;
        return t.hasCurrent() ? QString::fromLatin1(t.value(t.currentRow(), NameField)) : QString();
    }
    QString screen() const { return displayString(*view.model(), NameColumn); }

    Fixture fixture;
    kit::GridView view;
};

// The point sits 10 pixels left of the section's centre. The sections here are at least 80 pixels
// wide, so it stays inside the section.
QPoint sectionCenter(kit::GridView &view, int column)
{
    return view.header()->sectionRect(column).center() - QPoint(10, 0);
}

}  // namespace

class TestGridView : public QObject {
    Q_OBJECT
private slots:
    void focusedRowMakesItsOwnRecordCurrent_data();
    void focusedRowMakesItsOwnRecordCurrent();
    void focusedGroupRowMakesFirstEntryInGridOrderCurrent();
    void tableCursorMoveOpensGroupsAndFocuses();
    void focusIntoGridChangesNothing();
    void followsAppendedAndChangedRecords();
    void focusFollowsTheCurrentRecordThroughRebuilds_data();
    void focusFollowsTheCurrentRecordThroughRebuilds();
    void deletingAGroupKeepsTheOtherGroupsOpen_data();
    void deletingAGroupKeepsTheOtherGroupsOpen();
    void keyboardDeletion_data();
    void keyboardDeletion();
    void copy_data();
    void copy();
    void expandKeys();
    void headerClicks_data();
    void headerClicks();
    void groupByBoxClickReversesLevel();
    void dragHeaderOutOfAndIntoGroupByBox();
    void firstHeaderSpansGroupIndents();
    void filterHookLeavesTableAlone();
    void filterButtonSignal();
    void emptyGridText();
    void groupByBoxHintIsReadable_data();
    void groupByBoxHintIsReadable();
    void closingAndReopeningTheTable();
};

// Records that share a key (or have none) are told apart: a focused row, data or group, makes
// its own record current, never an earlier one with the same key.
void TestGridView::focusedRowMakesItsOwnRecordCurrent_data()
{
    QTest::addColumn<QString>("focus");  // "record N" or "group VALUE LEVEL"
    QTest::addColumn<QString>("current");
    // ALBERTI (row 3) shares K1 with VERDI (row 0) and GIALLI (row 4), so a lookup by key could
    // return either of them instead.
    QTest::newRow("data row sharing a key with an earlier record") << "record 3"
                                                                   << "ALBERTI";
    QTest::newRow("data row of the first record with the key") << "record 0"
                                                               << "VERDI";
    // Table row 7 is BRUNO, one of three records with an empty key.
    QTest::newRow("data row with an empty key") << "record 7"
                                                << "BRUNO";
    // ACME comes first in display order, so the first SALES at level 1 is ACME's. Sorted by name
    // descending, its first entry is GIALLI, another K1 record.
    QTest::newRow("group whose first entry shares a key") << "group SALES 1"
                                                          << "GIALLI";
    // OMEGA holds AZZURRI (K9) and BRUNO (empty key); descending order puts BRUNO first.
    QTest::newRow("group whose first entry has an empty key") << "group OMEGA 0"
                                                              << "BRUNO";
}

void TestGridView::focusedRowMakesItsOwnRecordCurrent()
{
    QFETCH(QString, focus);
    QFETCH(QString, current);
    Grid g({{"BETA", "SALES", "VERDI", "K1"},
            {"ACME", "ADMIN", "ROSSI", "K2"},
            {"ZETA", "", "NERI", ""},
            {"ACME", "SALES", "ALBERTI", "K1"},
            {"ACME", "SALES", "GIALLI", "K1"},
            {"ZETA", "", "BIANCHI", ""},
            {"OMEGA", "", "AZZURRI", "K9"},
            {"OMEGA", "", "BRUNO", ""}});
    g.view.sortByColumn(NameColumn, kit::SortOrder::Descending);  // OMEGA: BRUNO first
    g.view.expandAll();
    const QStringList parts = focus.split(QLatin1Char(' '));
    // The target row is found first, which may move the focus, and only then is the table cursor
    // set elsewhere.
    const std::size_t row = parts[0] == QLatin1String("record")
                                ? g.rowOfRecord(parts[1].toUInt())
                                : g.rowOfGroup(parts[1], parts[2].toInt());
    // Record 1, ROSSI, becomes current and the focus is cleared, so the click below is what has to
    // pick the record.
    g.fixture.table.moveTo(1);
    g.view.setFocusedRow(kit::GridView::npos);
    QTest::mouseClick(g.view.viewport(), Qt::LeftButton, {},
                      g.view.rowRect(row).center() + QPoint(100, 0));
    QCOMPARE(g.view.focusedRow(), row);
    QCOMPARE(g.currentName(), current);
    // The grid's focused record and the table's current record must be the same row.
    QCOMPARE(g.view.focusedTableRow(), g.fixture.table.currentRow());
}

void TestGridView::focusedGroupRowMakesFirstEntryInGridOrderCurrent()
{
    Grid g({{"BETA", "SALES", "VERDI", "K1"},
            {"ACME", "SALES", "ROSSI", "K2"},
            {"ACME", "ADMIN", "BIANCHI", "K3"},
            {"ACME", "SALES", "ALBERTI", "K4"}});
    g.view.collapseAll();
    // A group row makes current the first record in grid order beneath it.
    g.view.setFocusedRow(g.rowOfGroup(QStringLiteral("ACME"), 0));
    QCOMPARE(g.currentName(), "BIANCHI");  // ADMIN sorts first; ROSSI is first in the table
    // Opening ACME shows its department rows, so rowOfGroup can find SALES at level 1.
    g.view.setRowExpanded(g.view.focusedRow(), true);
    // Ascending names put ALBERTI before ROSSI in ACME's SALES.
    g.view.sortByColumn(NameColumn, kit::SortOrder::Ascending);
    g.view.setFocusedRow(g.rowOfGroup(QStringLiteral("SALES"), 1));
    QCOMPARE(g.currentName(), "ALBERTI");
    // A new order while a group row has the focus makes the group's new first entry current.
    g.view.sortByColumn(NameColumn, kit::SortOrder::Descending);
    // The focus must stay on the group row through the resort and not jump to a data row.
    QCOMPARE(g.view.displayRow(g.view.focusedRow()).kind, kit::GridRowKind::Group);
    QCOMPARE(g.currentName(), "ROSSI");
}

void TestGridView::tableCursorMoveOpensGroupsAndFocuses()
{
    Grid g;
    g.view.collapseAll();
    // Moving the table cursor to GIALLI (row 4) inside closed groups makes the grid open BETA and
    // its SALES and focus GIALLI's data row. ACME and ZETA stay closed.
    g.fixture.table.moveTo(4);
    QCOMPARE(g.view.focusedTableRow(), std::size_t(4));
    QCOMPARE(g.screen(), "ACME+ BETA- SALES- VERDI GIALLI ZETA+");
    QCOMPARE(g.view.displayRow(g.view.focusedRow()).kind, kit::GridRowKind::Data);
}

void TestGridView::focusIntoGridChangesNothing()
{
    Grid g;
    g.fixture.table.moveTo(2);
    // With no focused row, gaining keyboard focus must not pick a row and move the table away from
    // record 2.
    g.view.setFocusedRow(kit::GridView::npos);
    // The window is activated so that setFocus really delivers focus.
    QApplication::setActiveWindow(&g.view);
    g.view.setFocus();
    QCOMPARE(g.fixture.table.currentRow(), std::size_t(2));
}

// The grid focuses the posted record and opens its groups; a group that was open stays open
// even when its first record is the one that moved away.
void TestGridView::followsAppendedAndChangedRecords()
{
    Grid g;
    g.view.collapseAll();
    kit::MemTable &t = g.fixture.table;
    // The new record becomes table row 6, after rows 0 to 5, in a new department of BETA.
    t.append();
    t.setCurrentValue(CompanyField, "BETA");
    t.setCurrentValue(DeptField, "NUOVO");
    t.setCurrentValue(NameField, "ULTIMO");
    t.post();
    QCOMPARE(g.view.focusedTableRow(), std::size_t(6));
    // BETA and NUOVO open for it. NUOVO sorts before SALES, which stays closed.
    QCOMPARE(g.screen(), "ACME+ BETA- NUOVO- ULTIMO SALES+ ZETA+");

    // The same record, still current, moves to ACME. BETA keeps its open flag although NUOVO is
    // gone, and ACME opens down to its new NUOVO group.
    t.edit();
    t.setCurrentValue(CompanyField, "ACME");
    t.post();
    QCOMPARE(g.view.focusedTableRow(), std::size_t(6));
    QCOMPARE(g.screen(), "ACME- ADMIN+ NUOVO- ULTIMO SALES+ BETA- SALES+ ZETA+");
}

void TestGridView::focusFollowsTheCurrentRecordThroughRebuilds_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("focused");  // the focused row's name or group value
    QTest::addColumn<QString>("current");
    // The current record is GIALLI (BETA / SALES).
    QTest::newRow("department ungrouped") << "ungroup dept"
                                          << "GIALLI"
                                          << "GIALLI";
    QTest::newRow("company ungrouped") << "ungroup company"
                                       << "GIALLI"
                                       << "GIALLI";
    // Adding the name as the outer grouping level must still leave the focus on a row that reads
    // GIALLI.
    QTest::newRow("grouped by the name") << "group name"
                                         << "GIALLI"
                                         << "GIALLI";
    // A filter that hides everything leaves no row to focus; removing it must put the focus back
    // on GIALLI.
    QTest::newRow("filter hiding every row removed") << "filter off"
                                                     << "GIALLI"
                                                     << "GIALLI";
    // Hiding BETA hides GIALLI. The focus goes to the first row, the ACME group, while the table
    // keeps GIALLI current.
    QTest::newRow("filter hiding it, rows shown: the first row") << "filter on"
                                                                 << "ACME"
                                                                 << "GIALLI";
}

// Whenever the grid shows the current record's row it is the focused row; when it shows rows
// but not that one, the first row is (a filter leaves the current record alone), so the
// indicator, Ctrl+C and the arrow keys always start from a focused row.
void TestGridView::focusFollowsTheCurrentRecordThroughRebuilds()
{
    QFETCH(QString, change);
    QFETCH(QString, focused);
    QFETCH(QString, current);
    Grid g;
    g.view.setFocusedRow(g.rowOfRecord(4));  // GIALLI
    QCOMPARE(g.currentName(), "GIALLI");
    // The filter tests the company of each table row, so it hides VERDI and GIALLI.
    const auto hideBeta = [&] {
        g.view.setRowFilter(
            [&](std::size_t row) { return g.fixture.table.value(row, CompanyField) != "BETA"; });
    };
    if (change == "ungroup dept") {
        g.view.setColumnGroupIndex(DeptColumn, -1);
    } else if (change == "ungroup company") {
        g.view.setColumnGroupIndex(CompanyColumn, -1);
    } else if (change == "group name") {
        g.view.setColumnGroupIndex(NameColumn, 0);
    } else if (change == "filter off") {
        g.view.setRowFilter([](std::size_t) { return false; });
        g.view.setRowFilter({});
    } else {
        hideBeta();
    }
    const std::size_t row = g.view.focusedRow();
    QVERIFY(row != kit::GridView::npos);
    const kit::GridDisplayRow info = g.view.displayRow(row);
    // A group row is identified by its value and a data row by its record's name.
    QCOMPARE(info.kind == kit::GridRowKind::Group
                 ? g.view.groupRowValue(row)
                 : QString::fromLatin1(g.fixture.table.value(info.tableRow, NameField)),
             focused);
    QCOMPARE(g.currentName(), current);
    // With the filter on, the focused ACME row does not belong to the current record, so the two
    // are compared only in the other cases.
    if (change != "filter on")
        QCOMPARE(g.view.focusedTableRow(), g.fixture.table.currentRow());
    QTest::keyClick(&g.view, Qt::Key_Down);  // moves on from the focused row
    // Down moves one row and stops at the last, hence the min. If the focused row were row 7 of 8
    // display rows, it would stay at 7.
    QCOMPARE(g.view.focusedRow(), std::min(row + 1, g.view.displayRowCount() - 1));
}

void TestGridView::deletingAGroupKeepsTheOtherGroupsOpen_data()
{
    QTest::addColumn<QString>("focus");  // "record N" or "group VALUE LEVEL"
    QTest::addColumn<QString>("screen");
    // Delete on the ACME group removes all three ACME records, and BETA and ZETA stay open.
    QTest::newRow("a company") << "group ACME 0"
                               << "BETA- SALES- VERDI GIALLI ZETA- ''- NERI";
    QTest::newRow("a department") << "group ADMIN 1"
                                  << "ACME- SALES- ROSSI ALBERTI BETA- SALES- VERDI GIALLI "
                                     "ZETA- ''- NERI";
    // Record 2 is BIANCHI, ADMIN's only record, so deleting it gives the same screen as deleting
    // the ADMIN group.
    QTest::newRow("a data row") << "record 2"
                                << "ACME- SALES- ROSSI ALBERTI BETA- SALES- VERDI GIALLI "
                                   "ZETA- ''- NERI";
}

void TestGridView::deletingAGroupKeepsTheOtherGroupsOpen()
{
    QFETCH(QString, focus);
    QFETCH(QString, screen);
    Grid g;
    // Every group is opened so the test can see that none of them closed.
    g.view.expandAll();
    const QStringList parts = focus.split(QLatin1Char(' '));
    g.view.setFocusedRow(parts[0] == QLatin1String("record")
                             ? g.rowOfRecord(parts[1].toUInt())
                             : g.rowOfGroup(parts[1], parts[2].toInt()));
    QTest::keyClick(&g.view, Qt::Key_Delete);
    // ZETA's empty department prints as nothing before its "-", so " -" is rewritten as " ''-" to
    // match the expected strings; for example, "ZETA- - NERI" becomes "ZETA- ''- NERI".
    QCOMPARE(g.screen().replace(QStringLiteral(" -"), QStringLiteral(" ''-")), screen);
}

void TestGridView::keyboardDeletion_data()
{
    QTest::addColumn<QString>("focus");  // "record N" or "group VALUE LEVEL"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("current");

    const int none = Qt::NoModifier;
    // In every row the new current record is the one that now holds the lowest deleted table
    // position, or the new last record when the last was deleted. Deleting ROSSI (row 1) leaves
    // BIANCHI at row 1.
    QTest::newRow("Delete on a data row")
        << "record 1" << int(Qt::Key_Delete) << none << "VERDI BIANCHI ALBERTI GIALLI NERI"
        << "BIANCHI";
    // Ctrl+Delete deletes just as Delete does: GIALLI (row 4) goes and NERI moves up into row 4.
    QTest::newRow("Ctrl+Delete on a data row")
        << "record 4" << int(Qt::Key_Delete) << int(Qt::ControlModifier)
        << "VERDI ROSSI BIANCHI ALBERTI NERI"
        << "NERI";
    // ALBERTI shares K1 with VERDI. VERDI must survive, which shows that the row's own record is
    // deleted.
    QTest::newRow("a shared key deletes the row's own record")
        << "record 3" << int(Qt::Key_Delete) << none << "VERDI ROSSI BIANCHI GIALLI NERI"
        << "GIALLI";
    // A company row deletes its three records, rows 1 to 3, and GIALLI moves up to row 1.
    QTest::newRow("Delete on a company row")
        << "group ACME 0" << int(Qt::Key_Delete) << none << "VERDI GIALLI NERI"
        << "GIALLI";
    // Only ACME is open, so the first SALES at level 1 is ACME's. ROSSI and ALBERTI go, and BETA's
    // records stay.
    QTest::newRow("Delete on a department row")
        << "group SALES 1" << int(Qt::Key_Delete) << none << "VERDI BIANCHI GIALLI NERI"
        << "BIANCHI";
    // NERI is the last row, so the new last record, GIALLI, becomes current.
    QTest::newRow("Delete on the last record")
        << "record 5" << int(Qt::Key_Delete) << none << "VERDI ROSSI BIANCHI ALBERTI GIALLI"
        << "GIALLI";
    // Shift+Delete, Alt+Delete and plain Insert leave the table and the current record (ROSSI)
    // untouched.
    QTest::newRow("Shift+Delete does nothing")
        << "record 1" << int(Qt::Key_Delete) << int(Qt::ShiftModifier)
        << "VERDI ROSSI BIANCHI ALBERTI GIALLI NERI"
        << "ROSSI";
    QTest::newRow("Alt+Delete does nothing")
        << "record 1" << int(Qt::Key_Delete) << int(Qt::AltModifier)
        << "VERDI ROSSI BIANCHI ALBERTI GIALLI NERI"
        << "ROSSI";
    QTest::newRow("Insert does nothing")
        << "record 1" << int(Qt::Key_Insert) << none << "VERDI ROSSI BIANCHI ALBERTI GIALLI NERI"
        << "ROSSI";
}

void TestGridView::keyboardDeletion()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, remaining);
    QFETCH(QString, current);

    Grid g;
    const QStringList parts = focus.split(QLatin1Char(' '));
    if (parts[0] == QLatin1String("record")) {
        g.view.setFocusedRow(g.rowOfRecord(parts[1].toUInt()));
    } else {
        // Department rows appear only under an open company, so ACME is opened first whenever the
        // target is at level 1.
        if (parts[2] == QLatin1String("1"))
            g.view.setRowExpanded(g.rowOfGroup(QStringLiteral("ACME"), 0), true);
        g.view.setFocusedRow(g.rowOfGroup(parts[1], parts[2].toInt()));
    }
    QTest::keyClick(&g.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(g.names(), remaining);
    QCOMPARE(g.currentName(), current);
    // The grid shows what is left and focuses the current record.
    QCOMPARE(g.view.dataRowCount(), g.fixture.table.recordCount());
    QCOMPARE(g.view.focusedTableRow(), g.fixture.table.currentRow());
    // The focus lands on a data row even when a group row was deleted.
    QCOMPARE(g.view.displayRow(g.view.focusedRow()).kind, kit::GridRowKind::Data);
}

void TestGridView::copy_data()
{
    QTest::addColumn<bool>("groupRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    // Only Nome and Chiave head the copy: the grouping columns and the hidden recid are left out.
    // Cells are tab-separated and each line ends in CRLF.
    QTest::newRow("Ctrl+C on a data row")
        << false << int(Qt::Key_C) << "Nome\tChiave\r\nROSSI\tK2\r\n";
    QTest::newRow("Ctrl+Insert on a data row")
        << false << int(Qt::Key_Insert) << "Nome\tChiave\r\nROSSI\tK2\r\n";
    // A group row gives the same header line, followed by the group's value alone.
    QTest::newRow("a group row copies its value")
        << true << int(Qt::Key_C) << "Nome\tChiave\r\nACME\r\n";
}

void TestGridView::copy()
{
    QFETCH(bool, groupRow);
    QFETCH(int, key);
    QFETCH(QString, expected);
    Grid g;
    // Record 1 is ROSSI, whose key is K2.
    g.view.setFocusedRow(groupRow ? g.rowOfGroup(QStringLiteral("ACME"), 0) : g.rowOfRecord(1));
    // The clipboard is cleared first, so text left from an earlier data row cannot make the
    // comparison pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(&g.view, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    // copyText must produce the same text without going through the clipboard.
    QCOMPARE(g.view.copyText(), expected);
}

void TestGridView::expandKeys()
{
    Grid g;
    g.view.collapseAll();
    g.view.setFocusedRow(g.rowOfGroup(QStringLiteral("ACME"), 0));
    // Right opens ACME by one level; its departments stay closed.
    QTest::keyClick(&g.view, Qt::Key_Right);
    QCOMPARE(g.screen(), "ACME- ADMIN+ SALES+ BETA+ ZETA+");
    // Left closes ACME again.
    QTest::keyClick(&g.view, Qt::Key_Left);
    QCOMPARE(g.screen(), "ACME+ BETA+ ZETA+");
    // Keypad * opens every level under the focused group only, so BETA and ZETA stay closed.
    QTest::keyClick(&g.view, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(g.screen(), "ACME- ADMIN- BIANCHI SALES- ROSSI ALBERTI BETA+ ZETA+");
    // Down moves from ACME (row 0) to ADMIN at row 1, and ADMIN's first record becomes current.
    QTest::keyClick(&g.view, Qt::Key_Down);
    QCOMPARE(g.view.focusedRow(), std::size_t(1));
    QCOMPARE(g.currentName(), "BIANCHI");  // the department's first entry
}

void TestGridView::headerClicks_data()
{
    // Each click: "N" (Nome) or "C" (Chiave), prefixed by "+" for Shift or "-" for Ctrl.
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("expected");  // sort columns with "<" ascending, ">" descending
    QTest::newRow("a click sorts ascending") << "N"
                                             << "N<";
    QTest::newRow("a second click reverses") << "N N"
                                             << "N>";
    QTest::newRow("a third click reverses again") << "N N N"
                                                  << "N<";
    // A plain click on another column drops the previous sort.
    QTest::newRow("another column replaces the sort") << "N C"
                                                      << "C<";
    QTest::newRow("Shift adds") << "N +C"
                                << "N< C<";
    // Shift on a column that is already in the sort reverses it in place and keeps its rank.
    QTest::newRow("Shift reverses within the sort") << "N +C +C"
                                                    << "N< C>";
    // Ctrl takes one column out of the sort and leaves the rest.
    QTest::newRow("Ctrl removes") << "N +C -N"
                                  << "C<";
    // Ctrl on a column that is not in the sort leaves the sort empty.
    QTest::newRow("Ctrl on an unsorted column") << "-N"
                                                << "";
}

void TestGridView::headerClicks()
{
    QFETCH(QString, clicks);
    QFETCH(QString, expected);
    Grid g;
    for (const QString &click : clicks.split(QLatin1Char(' '))) {
        Qt::KeyboardModifiers mods;
        if (click.startsWith(QLatin1Char('+')))
            mods = Qt::ShiftModifier;
        if (click.startsWith(QLatin1Char('-')))
            mods = Qt::ControlModifier;
        // Any click that does not end in N goes to Chiave.
        const int column = click.endsWith(QLatin1Char('N')) ? NameColumn : KeyColumn;
        QTest::mouseClick(g.view.header(), Qt::LeftButton, mods, sectionCenter(g.view, column));
    }
    QStringList got;
    // sortingColumns lists the columns in sort priority order.
    for (int c : g.view.sortingColumns())
        got << (c == NameColumn ? QStringLiteral("N") : QStringLiteral("C")) +
                   (g.view.columnSortOrder(c) == kit::SortOrder::Ascending ? QStringLiteral("<")
                                                                           : QStringLiteral(">"));
    QCOMPARE(got.join(QLatin1Char(' ')), expected);
    // Header clicks change only the sorting; the grouping stays company then department.
    QCOMPARE(g.view.groupingColumns(), (std::vector<int>{CompanyColumn, DeptColumn}));
}

void TestGridView::groupByBoxClickReversesLevel()
{
    Grid g;
    g.view.sortByColumn(NameColumn, kit::SortOrder::Ascending);
    // Item 0 of the group-by box is the company level.
    QTest::mouseClick(g.view.groupByBox(), Qt::LeftButton, {},
                      g.view.groupByBox()->itemRect(0).center());
    // QString::left returns the whole string when it is shorter than 20 characters. The check
    // therefore holds only if the screen is exactly these 17 characters: three closed companies in
    // reverse order.
    QCOMPARE(g.screen().left(20), "ZETA+ BETA+ ACME+");
    // The click reverses the level without adding a sort column, and the department level keeps
    // its ascending order.
    QCOMPARE(g.view.sortingColumns(), std::vector<int>{NameColumn});
    QCOMPARE(g.view.columnSortOrder(DeptColumn), kit::SortOrder::Ascending);
}

// A real drag with the mouse: the department out of the box onto the header row, then the
// company from the box to behind... and back into the box from the header row.
void TestGridView::dragHeaderOutOfAndIntoGroupByBox()
{
    Grid g;
    kit::GroupByBox *box = g.view.groupByBox();
    kit::GridHeader *header = g.view.header();
    // Every event goes to the source widget, so the drop point is mapped from the target's
    // coordinates, through global ones, into the source's.
    const auto drag = [](QWidget *from, QPoint start, QWidget *to, QPoint end) {
        const QPoint target = from->mapFromGlobal(to->mapToGlobal(end));
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        // A short move off the press point comes first, then the jump to the target.
        QTest::mouseMove(from, start + QPoint(20, 0));
        QTest::mouseMove(from, target);
        QTest::mouseRelease(from, Qt::LeftButton, {}, target);
    };

    // Out: "Reparto" lands between Nome and Chiave, at its own width.
    drag(box, box->itemRect(1).center(), header,
         header->sectionRect(KeyColumn).topLeft() + QPoint(5, 5));
    // Only the company level remains grouped.
    QCOMPARE(g.view.groupingColumns(), std::vector<int>{CompanyColumn});
    QCOMPARE(g.view.visibleColumns(), (std::vector<int>{NameColumn, DeptColumn, KeyColumn}));
    QCOMPARE(g.view.headerWidth(DeptColumn), 110);
    // With one level left, the screen shows the three companies, all closed.
    QCOMPARE(g.screen(), "ACME+ BETA+ ZETA+");

    // In: "Chiave" dropped in front of "Ditta" becomes the outer level and leaves the headers.
    drag(header, sectionCenter(g.view, KeyColumn), box, box->itemRect(0).topLeft() + QPoint(2, 2));
    QCOMPARE(g.view.groupingColumns(), (std::vector<int>{KeyColumn, CompanyColumn}));
    QCOMPARE(g.view.visibleColumns(), (std::vector<int>{NameColumn, DeptColumn}));
    // Six records carry five keys, since K1 is shared, so there are five closed groups.
    QCOMPARE(g.screen(), "K1+ K2+ K3+ K5+ K6+");

    // Within the box: "Chiave" moved behind "Ditta".
    drag(box, box->itemRect(0).center(), box, box->itemRect(1).bottomRight() + QPoint(8, 0));
    QCOMPARE(g.view.groupingColumns(), (std::vector<int>{CompanyColumn, KeyColumn}));
}

void TestGridView::firstHeaderSpansGroupIndents()
{
    Grid g;
    // The first visible column gains one indent per grouping level. Together with the total 100 +
    // 32 + 80 below, this gives 2 × kGroupIndent = 32, so the indent is 16 pixels.
    QCOMPARE(g.view.headerWidth(NameColumn), 100 + 2 * kit::GridView::kGroupIndent);
    QCOMPARE(g.view.headerWidth(KeyColumn), 80);
    QCOMPARE(g.view.visibleColumnsWidth(), 100 + 32 + 80);
    // Moving Chiave to the front moves the indent with it: Chiave becomes 80 + 32 and Nome drops
    // back to 100.
    g.view.moveColumn(KeyColumn, 0);
    QCOMPARE(g.view.headerWidth(KeyColumn), 80 + 32);
    QCOMPARE(g.view.headerWidth(NameColumn), 100);
    g.view.setColumnGroupIndex(CompanyColumn, -1);
    g.view.setColumnGroupIndex(DeptColumn, -1);
    // With no grouping levels left there is no indent.
    QCOMPARE(g.view.headerWidth(KeyColumn), 80);
    // Ungrouped columns come back at their own places in the column order.
    QCOMPARE(g.view.visibleColumns(),
             (std::vector<int>{CompanyColumn, DeptColumn, KeyColumn, NameColumn}));
}

void TestGridView::filterHookLeavesTableAlone()
{
    Grid g;
    g.fixture.table.moveTo(1);
    QSignalSpy rebuilt(&g.view, &kit::GridView::rowsRebuilt);
    // A filter that rejects everything rebuilds once and empties the display, but it only hides
    // rows: the table's current row stays 1 and all six records remain.
    g.view.setRowFilter([](std::size_t) { return false; });
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(g.view.displayRowCount(), std::size_t(0));
    QCOMPARE(g.view.focusedRow(), kit::GridView::npos);
    QCOMPARE(g.fixture.table.currentRow(), std::size_t(1));
    QCOMPARE(g.fixture.table.recordCount(), std::size_t(6));
    // Rejecting row 0 leaves 5 data rows, and clearing the filter gives back all 6.
    g.view.setRowFilter([](std::size_t row) { return row != 0; });
    QCOMPARE(g.view.dataRowCount(), std::size_t(5));
    g.view.setRowFilter({});
    QCOMPARE(g.view.dataRowCount(), std::size_t(6));
}

void TestGridView::filterButtonSignal()
{
    Grid g;
    QSignalSpy clicked(&g.view, &kit::GridView::filterButtonClicked);
    const QRect button = g.view.header()->filterButtonRect(KeyColumn);
    QTest::mouseClick(g.view.header(), Qt::LeftButton, {}, button.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toInt(), int(KeyColumn));
    // The signal carries the column and the button's rectangle in global coordinates, and that
    // rectangle must match filterButtonGlobalRect.
    QCOMPARE(clicked[0][1].toRect(), g.view.filterButtonGlobalRect(KeyColumn));
    // The click lands inside the header section, yet it must not sort.
    QVERIFY(g.view.sortingColumns().empty());  // the button does not sort
}

void TestGridView::emptyGridText()
{
    Grid g({});
    QCOMPARE(g.view.displayRowCount(), std::size_t(0));
    QCOMPARE(kit::GridView::emptyText(), "<No data to display>");
    // Both levels are ungrouped, which leaves the group-by box empty.
    g.view.setColumnGroupIndex(CompanyColumn, -1);
    g.view.setColumnGroupIndex(DeptColumn, -1);
    QVERIFY(g.view.groupingColumns().empty());
    QCOMPARE(kit::GridView::groupByBoxHint(), "Drag a column header here to group by that column");
    // Delete on an empty grid deletes nothing and leaves no focused record.
    QTest::keyClick(&g.view, Qt::Key_Delete);  // nothing to delete, nothing breaks
    QCOMPARE(g.view.focusedTableRow(), kit::GridView::npos);
}

void TestGridView::groupByBoxHintIsReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("the desktop's palette") << QApplication::palette();
    // Only the listed roles are set; the rest keep the colours of a default-constructed QPalette.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Dark, QColor(35, 35, 35));
    dark.setColor(QPalette::Light, QColor(90, 90, 90));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    QTest::newRow("a dark palette") << dark;
}

// The hint as painted: its darkest or lightest pixel against the box's background reaches the
// contrast that ordinary text needs (4.5 : 1).
void TestGridView::groupByBoxHintIsReadable()
{
    QFETCH(QPalette, palette);
    Grid g;
    // Both levels are ungrouped so the box has no items and paints the hint.
    g.view.setColumnGroupIndex(CompanyColumn, -1);
    g.view.setColumnGroupIndex(DeptColumn, -1);
    kit::GroupByBox *box = g.view.groupByBox();
    box->setPalette(palette);
    const QImage image = box->grab().toImage();
    // Pixel (1, 1) is taken as the box's background.
    const QColor background = image.pixelColor(1, 1);
    // best starts at 1, so an image with no pixel that contrasts with the background ends below
    // 4.5 and fails.
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, kit::GroupByBox::contrast(image.pixelColor(x, y), background));
    // On failure the best contrast found is printed.
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
    // Black against white must give exactly 21, the top of the scale on which the 4.5 threshold is
    // measured.
    QCOMPARE(kit::GroupByBox::contrast(Qt::black, Qt::white), 21.0);
}

// Closing the table empties the grid and leaves nothing pointing at the old records; reopened and
// refilled, the grid shows the new records.
void TestGridView::closingAndReopeningTheTable()
{
    Grid g;
    g.view.expandAll();
    // A current record at row 2 and open groups give the closed table something to leave behind in
    // the grid.
    g.fixture.table.moveTo(2);
    g.fixture.table.close();
    QCOMPARE(g.view.displayRowCount(), std::size_t(0));
    QCOMPARE(g.view.focusedTableRow(), kit::GridView::npos);
    // Down, Delete and a repaint on the emptied grid must run without reaching the closed table's
    // old records.
    QTest::keyClick(&g.view, Qt::Key_Down);
    QTest::keyClick(&g.view, Qt::Key_Delete);
    g.view.repaint();

    // The table is reopened and then refilled with a single record, which the grid must show once
    // its groups are opened.
    g.fixture.table.open();
    g.fixture.load({{"ACME", "SALES", "ROSSI", "K2"}});
    g.view.expandAll();
    QCOMPARE(g.screen(), "ACME- SALES- ROSSI");
}

QTEST_MAIN(TestGridView)
#include "tst_grid_view.moc"
