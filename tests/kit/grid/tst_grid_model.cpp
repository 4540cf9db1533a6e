// The grid's rows: grouping, sorting, filtering and collation, checked as whole trees.
#include "grid_fixture.h"

#include "kit/grid/collation.h"

#include <QSignalSpy>
#include <QTest>

using namespace gridtest;
using Key = kit::GroupModel::Key;
using Keys = std::vector<Key>;
using Filter = std::function<bool(std::size_t)>;

// QTest data columns and QFETCH can only carry types known to Qt's meta-type system, so the key
// lists and row filters used by the data-driven tests are declared here.
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(Filter)

namespace {

// Rows in table order; the names say where each should land.
const std::initializer_list<Record> kStaff = {
    {"BETA", "SALES", "VERDI", nullptr},   {"ACME", "SALES", "ROSSI", nullptr},
    {"ACME", "ADMIN", "BIANCHI", nullptr}, {"acme", "SALES", "NERI", nullptr},
    {"ACME", "SALES", "ALBERTI", nullptr}, {"", "X", "VUOTO", nullptr},
    {"BETA", "SALES", "GIALLI", nullptr},
};

// Shared setup for the two-level tree: company is the outer level and department the inner one,
// both ascending. In these keys false means ascending, as the "company descending" row of
// tree_data pairs true with a descending order. No rebuild is called, and the tests read rows
// straight after. The comparison models use the same helper, so both sides get identical columns,
// source and grouping.
void groupByCompanyAndDepartment(kit::GroupModel &model, Fixture &fixture)
{
    model.setColumns(Fixture::columns());
    model.setDataSource(&fixture.source);
    model.setGrouping({{CompanyColumn, false}, {DeptColumn, false}});
}

}  // namespace

// QTest runs each private slot as a test. A slot with a _data twin runs once per newRow and reads
// that row's values with QFETCH.
class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void tree_data();
    void tree();
    void collation_data();
    void collation();
    void resortKeepsGroupsAndExpansion();
    void resortAgreesWithAFreshBuild_data();
    void resortAgreesWithAFreshBuild();
    void deletion_data();
    void deletion();
    void followsAppendAndUpdate();
    void filterOnAndOffAroundDeletions_data();
    void filterOnAndOffAroundDeletions();
    void deletionOfMany_data();
    void deletionOfMany();
    void expandToOpensTheGroupsOfARecord();
    void manyRowsAreOrderedAsAFewAre();
};

// Expected trees are written as treeString prints them for the name column: a group value, then
// its members in brackets, with '' for an empty value and data rows by name. kStaff's table rows
// are 0 VERDI, 1 ROSSI, 2 BIANCHI, 3 NERI, 4 ALBERTI, 5 VUOTO and 6 GIALLI.
void TestGridModel::tree_data()
{
    QTest::addColumn<Keys>("grouping");
    QTest::addColumn<Keys>("sorting");
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QString>("expected");

    const Keys twoLevels{{CompanyColumn, false}, {DeptColumn, false}};
    QTest::newRow("flat table order")
        << Keys{} << Keys{} << Filter{} << "[VERDI ROSSI BIANCHI NERI ALBERTI VUOTO GIALLI]";
    // Groups come out as '', ACME, acme, BETA. ACME precedes acme because the case-folded values
    // tie and the bytes then put upper case first (see collation_data). Inside ACME's SALES, ROSSI
    // (row 1) precedes ALBERTI (row 4) because no sort is set.
    QTest::newRow("two levels, table order within groups")
        << twoLevels << Keys{} << Filter{}
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[VERDI GIALLI]]]";
    // Only the group order is reversed. Records inside each company stay in table order, so ACME
    // keeps rows 1, 2, 4 as ROSSI BIANCHI ALBERTI.
    QTest::newRow("company descending")
        << Keys{{CompanyColumn, true}} << Keys{} << Filter{}
        << "[BETA[VERDI GIALLI] acme[NERI] ACME[ROSSI BIANCHI ALBERTI] ''[VUOTO]]";
    // The grouping order follows the key list, so department is now the outer level (ADMIN, SALES,
    // X) with the companies nested beneath.
    QTest::newRow("department then company")
        << Keys{{DeptColumn, false}, {CompanyColumn, false}} << Keys{} << Filter{}
        << "[ADMIN[ACME[BIANCHI]] SALES[ACME[ROSSI ALBERTI] acme[NERI] BETA[VERDI GIALLI]] "
           "X[''[VUOTO]]]";
    QTest::newRow("sorted by name within groups")
        << Keys{{CompanyColumn, false}} << Keys{{NameColumn, false}} << Filter{}
        << "[''[VUOTO] ACME[ALBERTI BIANCHI ROSSI] acme[NERI] BETA[GIALLI VERDI]]";
    QTest::newRow("flat, name descending") << Keys{} << Keys{{NameColumn, true}} << Filter{}
                                           << "[VUOTO VERDI ROSSI NERI GIALLI BIANCHI ALBERTI]";
    // Sorting by department alone leaves five SALES records tied. They keep table order 0, 1, 3,
    // 4, 6, which shows the sort is stable.
    QTest::newRow("sort ties keep table order")
        << Keys{} << Keys{{DeptColumn, false}} << Filter{}
        << "[BIANCHI VERDI ROSSI NERI ALBERTI GIALLI VUOTO]";
    // Descending reverses the key comparison but not the ties. X comes first and ADMIN last, while
    // the SALES records still read in table order rather than backwards.
    QTest::newRow("descending ties keep table order too")
        << Keys{} << Keys{{DeptColumn, true}} << Filter{}
        << "[VUOTO VERDI ROSSI NERI ALBERTI GIALLI BIANCHI]";
    // The second key only orders records that the first key ties: inside SALES the names rise from
    // ALBERTI to VERDI, and X and ADMIN hold one record each.
    QTest::newRow("two sort keys") << Keys{} << Keys{{DeptColumn, true}, {NameColumn, false}}
                                   << Filter{} << "[VUOTO ALBERTI GIALLI NERI ROSSI VERDI BIANCHI]";
    // Descending on this column gives table rows 6, 5, 4 and so on down to 0, exactly the reverse
    // of table order.
    QTest::newRow("sort by the record number") << Keys{} << Keys{{RecIdColumn, true}} << Filter{}
                                               << "[GIALLI VUOTO ALBERTI NERI BIANCHI ROSSI VERDI]";
    // The filter receives table rows and keeps 0, 2, 4 and 6 (VERDI, BIANCHI, ALBERTI, GIALLI).
    // Groups left without any passing record, here '' and acme, get no node at all.
    QTest::newRow("filter before grouping")
        << twoLevels << Keys{} << Filter([](std::size_t row) { return row % 2 == 0; })
        << "[ACME[ADMIN[BIANCHI] SALES[ALBERTI]] BETA[SALES[VERDI GIALLI]]]";
    // With every row rejected there is no group node either, so the tree prints as an empty
    // bracket pair.
    QTest::newRow("filter that lets nothing through")
        << twoLevels << Keys{} << Filter([](std::size_t) { return false; }) << "[]";
}

void TestGridModel::tree()
{
    QFETCH(Keys, grouping);
    QFETCH(Keys, sorting);
    QFETCH(Filter, filter);
    QFETCH(QString, expected);

    Fixture fixture(kStaff);
    kit::GroupModel model;
    model.setColumns(Fixture::columns());
    model.setDataSource(&fixture.source);
    // The model is built before grouping, sorting and filter are set, so each setter has to
    // reshape rows that already exist. resortAgreesWithAFreshBuild builds in the opposite order,
    // with everything set before the data source.
    model.rebuild();
    model.setGrouping(grouping);
    model.setSorting(sorting);
    model.setRowFilter(filter);
    QCOMPARE(treeString(model, NameColumn), expected);
}

// sign is the expected sign of compare(a, b). collation() also checks that compare(b, a) has the
// opposite sign and that a grid sort agrees.
void TestGridModel::collation_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("sign");
    // Once case is folded, "Rossi" and "ROSSI" are equal. The raw bytes then decide, and a
    // lower-case ASCII letter has a higher code than its capital, so a is the greater.
    QTest::newRow("case folded first, bytes break the tie")
        << QByteArray("Rossi") << QByteArray("ROSSI") << 1;
    // Letters are compared before case. c against D decides at the third character, so a
    // difference in case never outweighs a different letter.
    QTest::newRow("case does not beat the letters") << QByteArray("abc") << QByteArray("ABD") << -1;
    QTest::newRow("accent folded: e-grave between d and f")
        << QByteArray("\xE8tna") << QByteArray("fanta") << -1;
    QTest::newRow("accent folded: after plain e at the tie")
        << QByteArray("citt\xE0") << QByteArray("citta") << 1;
    // These rows fix the order of character classes and lengths: a blank sorts before a digit, a
    // digit before a letter, a string before any longer string it is a prefix of, and the empty
    // string before everything.
    QTest::newRow("digits before letters") << QByteArray("9") << QByteArray("A") << -1;
    QTest::newRow("blank before digits") << QByteArray(" 1") << QByteArray("0") << -1;
    QTest::newRow("prefix first") << QByteArray("ROSS") << QByteArray("ROSSI") << -1;
    QTest::newRow("empty first") << QByteArray("") << QByteArray(" ") << -1;
    // Identical bytes compare as 0 both ways, since -0 is 0. The grid sort then keeps table row 0
    // first.
    QTest::newRow("equal bytes") << QByteArray("\xC0nna") << QByteArray("\xC0nna") << 0;
    // The first bytes that differ differ only in case, 'S' against 's', yet the result is 1. Once
    // folded, the two strings tie up to the last letter, where B beats a. So a letter difference
    // anywhere wins over a case difference earlier on.
    QTest::newRow("long common prefix") << QByteArray("SOCIETA COOPERATIVA AGRICOLA B")
                                        << QByteArray("societa cooperativa agricola a") << 1;
}

void TestGridModel::collation()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, sign);
    // The view is built from constData() and size(), so it spans exactly the array's bytes without
    // searching for a terminator.
    const auto sv = [](const QByteArray &x) { return std::string_view(x.constData(), x.size()); };
    const int c = kit::collation::compare(sv(a), sv(b));
    // The expression reduces whatever compare returns to its sign. For example, c = 7 gives 1 - 0
    // = 1, and c = -3 gives 0 - 1 = -1.
    QCOMPARE((c > 0) - (c < 0), sign);
    const int r = kit::collation::compare(sv(b), sv(a));
    QCOMPARE((r > 0) - (r < 0), -sign);

    // The same order through the grid: a sort of the two values.
    Fixture fixture({{a.constData(), "", "", nullptr}, {b.constData(), "", "", nullptr}});
    kit::GroupModel model;
    model.setColumns(Fixture::columns());
    model.setDataSource(&fixture.source);
    // a and b are the company of table rows 0 and 1. The sort is set with no grouping and no
    // rebuild call, and the model still orders the rows.
    model.setSorting({{CompanyColumn, false}});
    const std::size_t first = model.tableRowAt(0);
    // The grid must agree with compare. When a is greater, row 1 (b) is shown first; when a is
    // equal or smaller, row 0 stays first, ties being kept in table order.
    QCOMPARE(first, sign > 0 ? std::size_t(1) : std::size_t(0));
}

// A new sort moves records only within their groups: the group nodes stay as they were, open
// groups stay open, and each record moves to its place within its group.
void TestGridModel::resortKeepsGroupsAndExpansion()
{
    Fixture fixture(kStaff);
    kit::GroupModel model;
    model.setColumns(Fixture::columns());
    model.setDataSource(&fixture.source);
    model.setGrouping({{CompanyColumn, false}});
    // Group indexes follow group order; with '' at index 0, index 1 is ACME.
    model.setGroupExpanded(1, true);  // ACME
    // In displayString a group shows + when closed and - when open, and its records appear only
    // when it is open. The leading "+ " is the closed '' group.
    QCOMPARE(displayString(model, NameColumn), "+ ACME- ROSSI BIANCHI ALBERTI acme+ BETA+");
    const std::vector<kit::GroupModel::Group> before = model.groups();
    // positionOf gives a table row's place in the shown order, and a group's begin is the place of
    // its first record. The difference is therefore ROSSI's offset inside ACME, which is 0 in
    // table order.
    QCOMPARE(model.positionOf(1) - before[1].begin, std::size_t(0));  // ROSSI

    // The spies are attached just before the resort, so they count only its signals: one
    // rowsRebuilt and one displayChanged for a single setSorting.
    QSignalSpy rebuilt(&model, &kit::GroupModel::rowsRebuilt);
    QSignalSpy display(&model, &kit::GroupModel::displayChanged);
    model.setSorting({{NameColumn, false}});
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(display.count(), 1);
    QCOMPARE(displayString(model, NameColumn), "+ ACME- ALBERTI BIANCHI ROSSI acme+ BETA+");
    // Every group keeps its begin, end and open flag, so the sort only permuted records inside
    // each [begin, end) range.
    QCOMPARE(model.groups().size(), before.size());
    for (std::size_t g = 0; g < before.size(); ++g) {
        QCOMPARE(model.groups()[g].begin, before[g].begin);
        QCOMPARE(model.groups()[g].end, before[g].end);
        QCOMPARE(model.groups()[g].expanded, before[g].expanded);
    }
    // Sorted by name, ACME reads ALBERTI BIANCHI ROSSI, so ROSSI's offset in the group moves from
    // 0 to 2.
    QCOMPARE(model.positionOf(1) - model.groups()[1].begin, std::size_t(2));
}

void TestGridModel::resortAgreesWithAFreshBuild_data()
{
    QTest::addColumn<Keys>("grouping");
    QTest::addColumn<Keys>("sorting");
    // The department level is descending here, so the fresh build must also agree on a grouping
    // with mixed directions.
    const Keys twoLevels{{CompanyColumn, false}, {DeptColumn, true}};
    QTest::newRow("two levels, name descending") << twoLevels << Keys{{NameColumn, true}};
    QTest::newRow("two levels, two keys")
        << twoLevels << Keys{{KeyColumn, true}, {NameColumn, false}};
    QTest::newRow("a grouping column among the keys")
        << twoLevels << Keys{{CompanyColumn, true}, {NameColumn, false}};
    QTest::newRow("flat, department") << Keys{} << Keys{{DeptColumn, false}};
    // An empty key list must put each group back in table order.
    QTest::newRow("back to no sort") << twoLevels << Keys{};
}

// Sorting the rows already built gives what building them with that sort gives, with a filter
// on, after a deletion, and once the filter is off again.
void TestGridModel::resortAgreesWithAFreshBuild()
{
    QFETCH(Keys, grouping);
    QFETCH(Keys, sorting);

    Fixture fixture(kStaff);
    // Two more records become table rows 7 and 8. ZETA is the only one of them with a fourth field
    // set.
    fixture.load({{"ACME", "SALES", "ZETA", "3"}, {"BETA", "ADMIN", "ALFA", nullptr}});
    // The filter reads field 3 of whatever row it is asked about, and it holds the fixture by
    // reference. After the deletion shifts rows down, it still hides ROSSI rather than a fixed row
    // number.
    const Filter notRossi = [&fixture](std::size_t row) {
        return fixture.table.value(row, 3) != "ROSSI";
    };
    kit::GroupModel model;
    model.setColumns(Fixture::columns());
    model.setDataSource(&fixture.source);
    model.setGrouping(grouping);
    // A first sort, the filter and a deletion all reach the model before the sort under test.
    // setSorting therefore works on rows that were already sorted, filtered and updated in place.
    model.setSorting({{NameColumn, false}});
    model.setRowFilter(notRossi);
    fixture.table.moveTo(0);
    // Deleting table row 0 (VERDI) shifts every later row down by one while the filter is on.
    fixture.table.deleteCurrent();
    model.setSorting(sorting);

    // The reference model gets its grouping, sort and filter before its data source, then an
    // explicit rebuild: the opposite order to the model under test.
    const auto fresh = [&](const Filter &filter) {
        auto built = std::make_unique<kit::GroupModel>();
        built->setColumns(Fixture::columns());
        built->setGrouping(grouping);
        built->setSorting(sorting);
        built->setRowFilter(filter);
        built->setDataSource(&fixture.source);
        built->rebuild();
        return treeString(*built, NameColumn);
    };
    QCOMPARE(treeString(model, NameColumn), fresh(notRossi));
    // Clearing the filter brings ROSSI back, and he must land where a fresh unfiltered build under
    // the new sort puts him.
    model.setRowFilter({});
    QCOMPARE(treeString(model, NameColumn), fresh({}));
}

// groupsGone counts every group node that empties, at the company and department levels alike.
void TestGridModel::deletion_data()
{
    QTest::addColumn<int>("tableRow");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("groupsGone");
    QTest::newRow("one of several in its group")
        << 1
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[VERDI GIALLI]]]"
        << 0;
    // Table row 2 is BIANCHI, the only ADMIN record of ACME, so ACME's ADMIN node goes: 1.
    QTest::newRow("the last of a department")
        << 2
        << "[''[X[VUOTO]] ACME[SALES[ROSSI ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[VERDI GIALLI]]]"
        << 1;
    // Row 3 is NERI, alone in acme, so both acme and its SALES empty: 2.
    QTest::newRow("the last of a company")
        << 3
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] "
           "BETA[SALES[VERDI GIALLI]]]"
        << 2;
    // Row 6 is the last table row, so no later record shifts. BETA's SALES keeps VERDI.
    QTest::newRow("the last record of the table")
        << 6
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[VERDI]]]"
        << 0;
}

// A deletion touches the record's groups and shifts the table positions after it; open groups
// stay open.
void TestGridModel::deletion()
{
    QFETCH(int, tableRow);
    QFETCH(QString, expected);
    QFETCH(int, groupsGone);

    Fixture fixture(kStaff);
    kit::GroupModel model;
    groupByCompanyAndDepartment(model, fixture);
    // Every group is opened first, so the later check can see whether a deletion left any group
    // closed.
    model.setAllExpanded(true);
    const std::size_t groupsBefore = model.groups().size();
    QSignalSpy display(&model, &kit::GroupModel::displayChanged);
    QSignalSpy rebuilt(&model, &kit::GroupModel::rowsRebuilt);

    // The deletion goes through the table only. The model changes through its data source without
    // any call on it.
    fixture.table.moveTo(std::size_t(tableRow));
    fixture.table.deleteCurrent();
    QCOMPARE(treeString(model, NameColumn), expected);
    // Only the groups that emptied went; the others kept their nodes.
    QCOMPARE(model.groups().size(), groupsBefore - std::size_t(groupsGone));
    QCOMPARE(display.count(), 1);
    QCOMPARE(rebuilt.count(), 0);  // no new sort
    // Each display row must be an open group or a data row, so no group was closed as a side
    // effect.
    for (std::size_t i = 0; i < model.displayRowCount(); ++i)
        QVERIFY(model.displayRow(i).expanded || model.displayRow(i).kind == kit::GridRowKind::Data);
    // Every shown record still names its own table row.
    for (std::size_t p = 0; p < model.recordCount(); ++p)
        QCOMPARE(model.positionOf(model.tableRowAt(p)), p);
}

void TestGridModel::filterOnAndOffAroundDeletions_data()
{
    QTest::addColumn<int>("tableRow");
    QTest::addColumn<QString>("expected");
    const QString all = QStringLiteral("[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] "
                                       "acme[SALES[NERI]] BETA[SALES[VERDI GIALLI]]]");
    // -1 skips the deletion, so switching the filter off on its own must bring back the full tree.
    QTest::newRow("nothing deleted") << -1 << all;
    // ROSSI opens ACME's SALES: ALBERTI must open it once ROSSI is gone.
    QTest::newRow("first of a department, hidden by the filter")
        << 1
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[VERDI GIALLI]]]";
    // VERDI is row 0. The even-row filter shows it, and it is first in BETA's SALES.
    QTest::newRow("first of a company, shown by the filter")
        << 0
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[GIALLI]]]";
    // VUOTO is row 5. The filter hides it, and it is the only record of '', the group that sorts
    // first.
    QTest::newRow("first of all, hidden by the filter")
        << 5
        << "[ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] acme[SALES[NERI]] "
           "BETA[SALES[VERDI GIALLI]]]";
    // Row 3, NERI, is acme's only record, so a whole company disappears while the filter is on.
    QTest::newRow("a whole company") << 3
                                     << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ROSSI "
                                        "ALBERTI]] BETA[SALES[VERDI GIALLI]]]";
}

// A filter switched on and off again reuses the order of all records, which must follow the
// deletions made in the meantime.
void TestGridModel::filterOnAndOffAroundDeletions()
{
    QFETCH(int, tableRow);
    QFETCH(QString, expected);

    Fixture fixture(kStaff);
    kit::GroupModel model;
    groupByCompanyAndDepartment(model, fixture);
    // The filter goes by row number, so after a deletion it picks different records. That is why
    // the checks below compare against a fresh model under the same filter.
    const auto evenRows = [](std::size_t row) { return row % 2 == 0; };
    model.setRowFilter(evenRows);
    // The even rows 0, 2, 4 and 6 are VERDI, BIANCHI, ALBERTI and GIALLI, so '' and acme have no
    // node.
    QCOMPARE(treeString(model, NameColumn),
             "[ACME[ADMIN[BIANCHI] SALES[ALBERTI]] BETA[SALES[VERDI GIALLI]]]");
    if (tableRow >= 0) {
        fixture.table.moveTo(std::size_t(tableRow));
        fixture.table.deleteCurrent();
    }
    model.setRowFilter({});
    QCOMPARE(treeString(model, NameColumn), expected);

    // The same rows as a model built afresh over what is left.
    kit::GroupModel fresh;
    groupByCompanyAndDepartment(fresh, fixture);
    QCOMPARE(treeString(model, NameColumn), treeString(fresh, NameColumn));
    // With the filter back on, both models apply it to the shifted rows and must still agree.
    model.setRowFilter(evenRows);
    fresh.setRowFilter(evenRows);
    QCOMPARE(treeString(model, NameColumn), treeString(fresh, NameColumn));
}

void TestGridModel::deletionOfMany_data()
{
    QTest::addColumn<std::vector<std::size_t>>("tableRows");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("expected");
    // Rows 4 and 1 are ALBERTI and ROSSI, all of ACME's SALES, and they are given out of order.
    QTest::newRow("a whole department")
        << std::vector<std::size_t>{4, 1} << false
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI]] acme[SALES[NERI]] BETA[SALES[VERDI GIALLI]]]";
    // Rows 0 and 6 are BETA's VERDI and GIALLI. With ROSSI and NERI hidden, acme shows nothing
    // either, which leaves '' and ACME.
    QTest::newRow("a whole company, filtered")
        << std::vector<std::size_t>{0, 6} << true
        << "[''[X[VUOTO]] ACME[ADMIN[BIANCHI] SALES[ALBERTI]]]";
    // Rows 5 and 6 hold the first record shown (VUOTO in '') and the last (GIALLI at the end of
    // BETA).
    QTest::newRow("the first and the last shown")
        << std::vector<std::size_t>{5, 6} << false
        << "[ACME[ADMIN[BIANCHI] SALES[ROSSI ALBERTI]] acme[SALES[NERI]] BETA[SALES[VERDI]]]";
    // Rows 1 to 3 are ROSSI, BIANCHI and NERI. Two of them are already hidden, and ACME's ADMIN
    // empties.
    QTest::newRow("some hidden by the filter")
        << std::vector<std::size_t>{1, 2, 3} << true
        << "[''[X[VUOTO]] ACME[SALES[ALBERTI]] BETA[SALES[VERDI GIALLI]]]";
    // Deleting every row leaves no group at all.
    QTest::newRow("every record") << std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6} << false << "[]";
}

// Records deleted together leave the same rows as a model built afresh over what is left, with
// or without a filter, and with the open groups still open; nothing is sorted again.
void TestGridModel::deletionOfMany()
{
    QFETCH(std::vector<std::size_t>, tableRows);
    QFETCH(bool, filtered);
    QFETCH(QString, expected);

    Fixture fixture(kStaff);
    kit::GroupModel model;
    groupByCompanyAndDepartment(model, fixture);
    // By value, as the grid's filters are, so that it keeps the same records after a deletion.
    const Filter hidesRossiAndNeri = [&fixture](std::size_t row) {
        const std::string_view name = fixture.table.value(row, 3);
        return name != "ROSSI" && name != "NERI";
    };
    if (filtered)
        model.setRowFilter(hidesRossiAndNeri);
    model.setAllExpanded(true);
    QSignalSpy rebuilt(&model, &kit::GroupModel::rowsRebuilt);

    // One call deletes every listed row, each index naming a row as numbered before the deletion.
    // For example, {5, 6} cannot mean row 5 and then the new row 6, since after deleting row 5
    // only rows 0 to 5 would remain.
    fixture.table.deleteRows(tableRows);
    QCOMPARE(treeString(model, NameColumn), expected);
    // No rowsRebuilt is emitted: the deletion is applied without sorting again.
    QCOMPARE(rebuilt.count(), 0);
    for (std::size_t i = 0; i < model.displayRowCount(); ++i)
        QVERIFY(model.displayRow(i).expanded || model.displayRow(i).kind == kit::GridRowKind::Data);
    for (std::size_t p = 0; p < model.recordCount(); ++p)
        QCOMPARE(model.positionOf(model.tableRowAt(p)), p);

    kit::GroupModel fresh;
    groupByCompanyAndDepartment(fresh, fixture);
    if (filtered)
        fresh.setRowFilter(hidesRossiAndNeri);
    fresh.setAllExpanded(true);
    QCOMPARE(treeString(model, NameColumn), treeString(fresh, NameColumn));
    // The order of all records kept for the filter followed the deletion too.
    model.setRowFilter({});
    fresh.setRowFilter({});
    QCOMPARE(treeString(model, NameColumn), treeString(fresh, NameColumn));
}

void TestGridModel::followsAppendAndUpdate()
{
    Fixture fixture(kStaff);
    kit::GroupModel model;
    model.setColumns(Fixture::columns());
    model.setDataSource(&fixture.source);
    model.setGrouping({{CompanyColumn, false}});
    // Index 2 is acme, after '' and ACME.
    model.setGroupExpanded(2, true);  // acme

    // The new record becomes table row 7, ULTIMO of ACME. With no sort it joins ACME last, and
    // because ACME is closed it does not appear on screen.
    fixture.table.append();
    fixture.table.setCurrentValue(CompanyField, "ACME");
    fixture.table.setCurrentValue(NameField, "ULTIMO");
    fixture.table.post();
    QCOMPARE(treeString(model, NameColumn),
             "[''[VUOTO] ACME[ROSSI BIANCHI ALBERTI ULTIMO] acme[NERI] BETA[VERDI GIALLI]]");

    // Row 0 is VERDI. Changing its company moves it from BETA into acme, ahead of NERI, because
    // table row 0 precedes row 3.
    fixture.table.moveTo(0);
    fixture.table.edit();
    fixture.table.setCurrentValue(CompanyField, "acme");
    fixture.table.post();
    QCOMPARE(treeString(model, NameColumn),
             "[''[VUOTO] ACME[ROSSI BIANCHI ALBERTI ULTIMO] acme[VERDI NERI] BETA[GIALLI]]");
    // acme stays open through the move and now shows both of its records, while ACME and BETA stay
    // closed.
    QCOMPARE(displayString(model, NameColumn), "+ ACME+ acme- VERDI NERI BETA+");
}

void TestGridModel::expandToOpensTheGroupsOfARecord()
{
    Fixture fixture(kStaff);
    kit::GroupModel model;
    groupByCompanyAndDepartment(model, fixture);
    // Setting a grouping leaves every group closed at first.
    QCOMPARE(displayString(model, NameColumn), "+ ACME+ acme+ BETA+");
    // alberti is a position in shown order, not a table row.
    const std::size_t alberti = model.positionOf(4);
    // expandTo opens the closed groups above that position, ACME and its SALES but not ADMIN. It
    // returns true because it opened something.
    QVERIFY(model.expandTo(alberti));
    QCOMPARE(displayString(model, NameColumn), "+ ACME- ADMIN+ SALES- ROSSI ALBERTI acme+ BETA+");
    // Counting display rows gives 0 '', 1 ACME, 2 ADMIN, 3 SALES, 4 ROSSI, 5 ALBERTI.
    QCOMPARE(model.displayRowOfPosition(alberti), std::size_t(5));
    // VERDI sits in the closed BETA group, so it has no display row.
    QCOMPARE(model.displayRowOfPosition(model.positionOf(0)), kit::GroupModel::npos);  // hidden
    // Both groups are already open, so a second call opens nothing and returns false.
    QVERIFY(!model.expandTo(alberti));
}

// Tens of thousands of rows are ranked in two halves at once, whose values are then merged:
// values found in one half only, in both, and those that differ only in case or accents (the
// bytes break the tie) come out in the order a plain stable sort gives them, under a filter too.
void TestGridModel::manyRowsAreOrderedAsAFewAre()
{
    Fixture fixture({});
    // There are eight companies, indexed 0 to 7, and several differ only in case or in their first
    // byte.
    const char *companies[] = {"ACME",
                               "acme",
                               "\xC0"
                               "cme",
                               "BETA",
                               "",
                               "ZETA",
                               "Acme",
                               "beta"};
    const char *departments[] = {"SALES", "ADMIN", "sales", ""};
    const std::size_t count = 150000;
    {
        const kit::NotificationPause pause(fixture.table);
        for (std::size_t r = 0; r < count; ++r) {
            // The first half never holds "ZETA" nor "Acme", the second never "beta".
            std::size_t c = (r * 7 + r / 1000) % 8;
            // Excluded indexes are remapped with (c + 1) % 5. In the first half 5 becomes 1 and 6
            // becomes 2; in the second half 7 becomes 3. Every result is an allowed index for its
            // half.
            if ((r < count / 2 && (c == 5 || c == 6)) || (r >= count / 2 && c == 7))
                c = (c + 1) % 5;
            // (r * 7919) % 1000 repeats names, which gives many name ties for the stable order to
            // settle.
            const std::string name = "N" + std::to_string((r * 7919) % 1000);
            const std::string key = std::to_string(r + 1);
            // (r / 3) % 4 gives runs of three rows per department, cycling through all four.
            const std::string_view values[] = {companies[c], departments[(r / 3) % 4], name, key};
            fixture.table.appendStored(values);
        }
    }
    const auto text = [&](std::size_t row, int field) { return fixture.table.value(row, field); };
    // The reference order is the shown table rows, stably sorted by company ascending, department
    // ascending and then name descending: the grouping keys followed by the sort key. Full ties
    // keep table order.
    const auto expected = [&](const Filter &shown) {
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < count; ++r)
            if (!shown || shown(r))
                rows.push_back(r);
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
            for (const int field : {CompanyField, DeptField, NameField})
                if (const int c = kit::collation::compare(text(a, field), text(b, field)))
                    return field == NameField ? c > 0 : c < 0;
            return false;
        });
        return rows;
    };
    // The lambda reads the table rows position by position.
    const auto shownOrder = [](const kit::GroupModel &model) {
        std::vector<std::size_t> rows;
        for (std::size_t p = 0; p < model.recordCount(); ++p)
            rows.push_back(model.tableRowAt(p));
        return rows;
    };

    kit::GroupModel model;
    groupByCompanyAndDepartment(model, fixture);
    model.setSorting({{NameColumn, true}});
    QVERIFY(shownOrder(model) == expected({}));
    // 8 company groups plus 8 × 4 department groups make 40, so each company value must turn up
    // with each of the four departments.
    QCOMPARE(model.groups().size(), std::size_t(8 + 8 * 4));

    // The odd-row filter keeps half the rows, and their shown order must still match a stable sort
    // of just those rows.
    const Filter odd = [](std::size_t row) { return row % 2 == 1; };
    model.setRowFilter(odd);
    QVERIFY(shownOrder(model) == expected(odd));
}

QTEST_MAIN(TestGridModel)
#include "tst_grid_model.moc"
