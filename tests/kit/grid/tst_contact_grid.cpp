// The contact grid as designed: names, columns, grouping, styles and what its rows read.
#include "ui/main/contact_grid.h"

#include "kit/dataset/data_source.h"
#include "kit/dataset/mem_table.h"
#include "kit/dataset/notification_pause.h"
#include "kit/grid/filter_controller.h"
#include "kit/grid/filter_drop_down.h"
#include "kit/grid/grid_header.h"
#include "kit/grid/grid_view.h"
#include "store/UDM1.h"

#include <QListView>
#include <QTest>

#include <array>

namespace {

// Three contact records over the contact field definitions, keyed by "NumScad" with record numbers
// in "RecId", wrapped in the data source the grid is built on. One record has a company and
// department, one has both blank, and one has a company and department but no phone.
struct ContactTable {
    ContactTable()
        : table(ContactFieldDefs(), "NumScad", "RecId")
        , source(&table)
    {
        // The table is opened before anything is appended, and the pause lasts until the
        // constructor returns, so all three appends happen under it.
        table.open();
        const kit::NotificationPause pause(table);
        // Added first, this record gets record number 1, yet its company sorts last of the three,
        // which is why rows() finds it on display row 8 with RecId "1".
        add("ZETA & C.", "VENDITE", "ROSSI MARIO", "0511234");
        add("", "", "SENZA DITTA", "");
        add("ACME", "AMMINISTRAZIONE", "BIANCHI ANNA", "");
    }
    void add(const char *ditta, const char *reparto, const char *nome, const char *tel)
    {
        // Unset fields stay empty. Index 5 is the field the grid shows in its telefono1 column, as
        // rows() reads back, and index 16 gets the same fixed text for every record.
        std::array<std::string_view, 17> values{};
        values[0] = ditta;
        values[1] = reparto;
        values[2] = nome;
        values[5] = tel;
        values[16] = "240305140709";
        table.appendStored(values);
    }
    kit::MemTable table;
    kit::DataSource source;
};

}  // namespace

class TestContactGrid : public QObject {
    Q_OBJECT
private slots:
    void designObjectsCarryTheirNames();
    void columns();
    void styles();
    void rows();
    void filtersFromTheHeader();
};

// The grid, its level and its table view carry their designed object names, and each column object
// is named after the table view followed by its field.
void TestContactGrid::designObjectsCarryTheirNames()
{
    ContactTable t;
    QWidget parent;
    kit::GridView *grid = CreateContactGrid(&parent, &t.source);
    QCOMPARE(parent.findChild<kit::GridView *>(QStringLiteral("cxGrid1")), grid);
    QVERIFY(grid->findChild<QObject *>(QStringLiteral("cxGrid1Level1")));
    QVERIFY(grid->findChild<QObject *>(QStringLiteral("cxGrid1DBTableView1")));
    for (const char *field : {"ditta", "reparto", "nome", "e_mail", "pm_aore", "RecId", "NumScad"})
        QVERIFY2(grid->findChild<QObject *>(QStringLiteral("cxGrid1DBTableView1") +
                                            QLatin1String(field)),
                 field);
    // The grid keeps the table's key field and reaches the same table through the source.
    QCOMPARE(grid->keyField(), "NumScad");
    QCOMPARE(grid->table(), &t.table);
}

// Of 18 columns, 14 are visible, and the grouped Ditta and Reparto are among those left out. Their
// widths are therefore not part of the 1619 total.
void TestContactGrid::columns()
{
    ContactTable t;
    QWidget parent;
    kit::GridView *grid = CreateContactGrid(&parent, &t.source);
    QCOMPARE(grid->columnCount(), 18);
    QStringList captions;
    int width = 0;
    for (int c : grid->visibleColumns()) {
        captions << grid->column(c).caption;
        width += grid->column(c).width;
    }
    QCOMPARE(captions.join(QLatin1Char('|')),
             "NOMINATIVO|Cell. 1|Tel. 1|Fax 1|e-mail|PR|Localita|Cell. 2|Tel. 2|Fax 2|"
             "Da Ore (AM)|A Ore (AM)|Da Ore (PM)|A Ore (PM)");
    QCOMPARE(width, 1619);
    const int nome = grid->columnByName(QStringLiteral("cxGrid1DBTableView1nome"));
    // With two grouping levels, the first visible column, NOMINATIVO, has a header that spans one
    // indent per level: 197 plus 2 indents.
    QCOMPARE(grid->headerWidth(nome), 197 + 2 * kit::GridView::kGroupIndent);
    std::vector<QString> grouping;
    for (int c : grid->groupingColumns())
        grouping.push_back(grid->column(c).caption);
    QCOMPARE(grouping, (std::vector<QString>{QStringLiteral("Ditta"), QStringLiteral("Reparto")}));

    // Out of the grouping, "Reparto" shows at its designed width.
    const int reparto = grid->columnByName(QStringLiteral("cxGrid1DBTableView1reparto"));
    // A group index of -1 takes the column out of the grouping, leaving only Ditta.
    grid->setColumnGroupIndex(reparto, -1);
    QCOMPARE(grid->groupingColumns().size(), std::size_t(1));
    // It returns in front of "NOMINATIVO", so its header also spans the one indent left.
    QCOMPARE(grid->column(reparto).width, 228);
    QCOMPARE(grid->visibleColumns().front(), reparto);
    QCOMPARE(grid->headerWidth(reparto), 228 + kit::GridView::kGroupIndent);
    // With one level left, the single indent now belongs to Reparto's header, so NOMINATIVO's
    // header falls back to its own 197.
    QCOMPARE(grid->headerWidth(nome), 197);
    const std::vector<int> shown = grid->visibleColumns();
    QVERIFY(std::find(shown.begin(), shown.end(), reparto) != shown.end());
    // 15 is the 14 visible before, plus Reparto.
    QCOMPARE(int(shown.size()), 15);
}

// Backgrounds are compared with the style set itself. The e-mail column's font, charset, colour
// and size, the header fonts, and the indicator and group-row styles are checked by value.
void TestContactGrid::styles()
{
    ContactTable t;
    QWidget parent;
    kit::GridView *grid = CreateContactGrid(&parent, &t.source);
    const int nome = grid->columnByName(QStringLiteral("cxGrid1DBTableView1nome"));
    const int mail = grid->columnByName(QStringLiteral("cxGrid1DBTableView1e_mail"));
    const int recId = grid->columnByName(QStringLiteral("cxGrid1DBTableView1RecId"));
    const TContactGridStyles s = ContactGridStyles();
    QCOMPARE(grid->contentStyle(nome).background, s.cxStyle14.background);
    QCOMPARE(grid->contentStyle(mail).background, s.cxStyle10.background);
    QCOMPARE(grid->contentStyle(mail).fontFaceName, "HE_TERMINAL");
    QCOMPARE(grid->contentStyle(mail).charset, 0);
    QCOMPARE(grid->contentStyle(mail).textColor, QColor(0, 0, 138));
    QCOMPARE(grid->contentStyle(mail).font.pointSize(), 9);
    QCOMPARE(grid->headerStyle(mail).fontFaceName, "Tahoma");
    QVERIFY(grid->headerStyle(mail).font.bold());
    QCOMPARE(grid->headerStyle(recId).fontFaceName, "MS Sans Serif");
    QCOMPARE(grid->indicatorStyle().fontFaceName, "MS Sans Serif");
    QCOMPARE(grid->groupRowStyle().fontFaceName, "MS Sans Serif");
    QCOMPARE(grid->groupRowStyle().charset, 1);
    QCOMPARE(grid->groupRowStyle().font.pointSize(), 8);
    QVERIFY(grid->isIndicatorVisible());
    QVERIFY(grid->hideSelection());
}

// Grouped by Ditta then Reparto, each of the three companies holds one department with one record.
void TestContactGrid::rows()
{
    ContactTable t;
    QWidget parent;
    kit::GridView *grid = CreateContactGrid(&parent, &t.source);
    // Collapsed, only the three company groups show, with the blank company first; a group row
    // reads the caption, " : " and the value.
    grid->collapseAll();
    QCOMPARE(grid->displayRowCount(), std::size_t(3));
    QCOMPARE(grid->groupRowText(0), "Ditta : ");
    QCOMPARE(grid->groupRowText(1), "Ditta : ACME");
    QCOMPARE(grid->groupRowText(2), "Ditta : ZETA & C.");
    grid->expandAll();
    // Expanded, each company adds a department row and a record row: 3 times 3 gives 9, and row 1
    // is the blank department under the blank company.
    QCOMPARE(grid->displayRowCount(), std::size_t(9));
    QCOMPARE(grid->groupRowText(1), "Reparto : ");
    const int tel = grid->columnByName(QStringLiteral("cxGrid1DBTableView1telefono1"));
    // Row 8 is the last row: the record under ZETA & C., which was added first and so is numbered
    // 1.
    QCOMPARE(grid->cellText(8, tel), "0511234");
    const int recId = grid->columnByName(QStringLiteral("cxGrid1DBTableView1RecId"));
    QCOMPARE(grid->cellText(8, recId), "1");
}

// The user filters the grid through a column header's button and the drop-down under it.
void TestContactGrid::filtersFromTheHeader()
{
    ContactTable t;
    QWidget parent;
    parent.resize(1200, 500);
    kit::GridView *grid = CreateContactGrid(&parent, &t.source);
    grid->resize(parent.size());
    // The window is shown and exposed before any click, so the header has real on-screen geometry
    // for the filter button's rectangle.
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto *controller = grid->findChild<kit::GridFilterController *>();
    QVERIFY(controller);

    const int nome = grid->columnByName(QStringLiteral("cxGrid1DBTableView1nome"));
    QWidget *header = grid->header();
    // The button's rectangle comes in global coordinates and is mapped into the header's own
    // before the click.
    QTest::mouseClick(header, Qt::LeftButton, {},
                      header->mapFromGlobal(grid->filterButtonGlobalRect(nome).center()));
    kit::FilterDropDown *dropDown = controller->dropDown();
    QVERIFY(dropDown->isVisible());
    QListView *list = dropDown->list();
    // The drop-down lists the column's values, and exactly one item must read "ROSSI MARIO";
    // clicking it filters the grid to that name.
    const QModelIndexList rossi =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "ROSSI MARIO");
    QCOMPARE(rossi.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rossi[0]).center());

    grid->expandAll();
    QCOMPARE(grid->displayRowCount(), std::size_t(3));  // ZETA & C., VENDITE, ROSSI MARIO
    QCOMPARE(grid->groupRowText(0), "Ditta : ZETA & C.");
    // The filter hides rows in the grid only; the table still holds all three records.
    QCOMPARE(t.table.recordCount(), std::size_t(3));
}

// QTEST_MAIN builds a full application, which these widget tests need.
QTEST_MAIN(TestContactGrid)
#include "tst_contact_grid.moc"
