// What a screen reader finds in the grid, read through QAccessible as an assistive technology
// would: the rows and cells of the tree table, the header row, the group-by box, the filter
// panel, and the events that announce the focused row and a change of the rows.
#include "grid_fixture.h"

#include "kit/grid/filter_panel.h"
#include "kit/grid/grid_header.h"
#include "kit/grid/grid_view.h"
#include "kit/grid/group_by_box.h"

#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

using namespace gridtest;

namespace {

//  company      department  name       key
const std::initializer_list<Record> kStaff = {
    {"ALFA SRL", "VENDITE", "ROSSI", "K1"},
    {"ALFA SRL", "ACQUISTI", "BIANCHI", "K2"},
    {"BETA SPA", "VENDITE", "VERDI", "K3"},
    {"", "", "NERI", "K4"},
};

struct Grid {
    Grid()
        : fixture(kStaff)
    {
        view.resize(640, 400);
        // Each column gets the name "col_" plus its field, the caption that headers and group rows
        // read, and the field that supplies its cells. A groupIndex of -1 leaves the column
        // ungrouped.
        const auto add = [this](const char *caption, const char *field, int group) {
            kit::GridColumn c;
            c.name = QStringLiteral("col_") + QLatin1String(field);
            c.caption = QLatin1String(caption);
            c.fieldName = QLatin1String(field);
            c.width = 100;
            c.groupIndex = group;
            view.addColumn(c);
        };
        add("Ditta", "co", 0);
        add("Reparto", "dept", 1);
        add("Nome", "name", -1);
        add("Chiave", "key", -1);
        // The key field is given by fieldName ("key"), not by the column's name ("col_key").
        view.setKeyField(QStringLiteral("key"));
        view.setDataSource(&fixture.source);
        view.show();
    }

    // Each accessor asks QAccessible again rather than keeping an interface, so it reaches the
    // view's current parts; table() assumes the view's interface offers a table interface.
    QAccessibleInterface *grid() { return QAccessible::queryAccessibleInterface(&view); }
    QAccessibleTableInterface *table() { return grid()->tableInterface(); }
    QAccessibleInterface *header() { return QAccessible::queryAccessibleInterface(view.header()); }
    QAccessibleInterface *box() { return QAccessible::queryAccessibleInterface(view.groupByBox()); }
    // Scans the display rows from the top and returns the first whose group value matches, or
    // npos. It finds only rows being shown, so a nested group is found only once its parent is
    // open. For example, after collapseAll, "ALFA SRL" is found at row 1.
    std::size_t rowOfGroup(const QString &value)
    {
        for (std::size_t i = 0; i < view.displayRowCount(); ++i)
            if (view.groupRowValue(i) == value)
                return i;
        return kit::GridView::npos;
    }
    void takeFocus()
    {
        // The window is made active before setFocus, since a widget in an inactive window gets no
        // focus events; processEvents then delivers the queued focus events, and with them the
        // announcements.
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QCoreApplication::processEvents();
    }

    Fixture fixture;
    kit::GridView view;
};

// One row as read: a group row by its first cell and "+" (closed) or "-" (open), a data row as
// "header=text" per cell.
QString rowText(QAccessibleTableInterface *table, int row)
{
    // The first cell decides the kind of row, because only a group row's leading cell is
    // expandable. Its name already carries the caption, so ALFA SRL when closed reads "Ditta :
    // ALFA SRL+".
    QAccessibleInterface *first = table->cellAt(row, 0);
    if (first->state().expandable)
        return first->text(QAccessible::Name) +
               (first->state().expanded ? QStringLiteral("-") : QStringLiteral("+"));
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) {
        QAccessibleInterface *cell = table->cellAt(row, c);
        const QList<QAccessibleInterface *> headers =
            cell->tableCellInterface()->columnHeaderCells();
        // A cell with no column header still reads "=text", so a row keeps one entry per column.
        cells << (headers.isEmpty() ? QString() : headers.front()->text(QAccessible::Name)) +
                     QLatin1Char('=') + cell->text(QAccessible::Name);
    }
    return cells.join(QLatin1Char(' '));
}

QString tableText(QAccessibleTableInterface *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows << rowText(table, r);
    // Rows are joined with " | ", the separator the expected strings in readsRowsAsShown_data use.
    return rows.join(QStringLiteral(" | "));
}

// Reads the direct children only, in index order, by the chosen text (the name unless stated).
QStringList childNames(QAccessibleInterface *iface, QAccessible::Text text = QAccessible::Name)
{
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        names << iface->child(i)->text(text);
    return names;
}

// Every event sent through QAccessible while a test runs; a focus or text event also records what
// its target reads (and a focus event which table row it is), at the moment it is sent.
struct Sent {
    QAccessible::Event type;
    QObject *object;
    // -1 when the event is about the object itself; for example, the widget's own focus event, as
    // opposed to a row's.
    int child;
    QString name;
    // Stays -1 unless the event's target is a table cell.
    int row;
    QString description;
};
// Shared by all tests. init() empties it, and tests empty it again once the grid is set up, so
// only the events of the steps under check are counted.
std::vector<Sent> sent;

void recordEvent(QAccessibleEvent *event)
{
    // The texts are read here, and not when the test checks them, because a table reset may drop
    // the cell interface that sent the event.
    Sent s{event->type(), event->object(), event->child(), {}, -1, {}};
    const QSet<QAccessible::Event> read = {QAccessible::Focus, QAccessible::NameChanged,
                                           QAccessible::DescriptionChanged};
    if (read.contains(event->type())) {
        if (QAccessibleInterface *iface = event->accessibleInterface()) {
            s.name = iface->text(QAccessible::Name);
            s.description = iface->text(QAccessible::Description);
            if (QAccessibleTableCellInterface *cell = iface->tableCellInterface())
                s.row = cell->rowIndex();
        }
    }
    sent.push_back(s);
}

// The name and description changes sent, "name: description" each, in order.
QStringList textChanges()
{
    // An empty description still leaves the separator, as in "Reparto: ".
    QStringList found;
    for (const Sent &s : sent)
        if (s.type == QAccessible::NameChanged || s.type == QAccessible::DescriptionChanged)
            found << s.name + QStringLiteral(": ") + s.description;
    return found;
}

// Matches by object pointer and event type and keeps the order in which the events were sent.
std::vector<Sent> sentFor(const QObject *object, QAccessible::Event type)
{
    std::vector<Sent> found;
    for (const Sent &s : sent)
        if (s.object == object && s.type == type)
            found.push_back(s);
    return found;
}

// The announced rows, "name@row" each.
QStringList focusAnnouncements(const QObject *view)
{
    // Events with child < 0 are the widget's own focus and are skipped, so only row announcements
    // remain; for example, "BIANCHI@3".
    QStringList found;
    for (const Sent &s : sentFor(view, QAccessible::Focus))
        if (s.child >= 0)
            found << s.name + QLatin1Char('@') + QString::number(s.row);
    return found;
}

// Runs the steps of a case: "collapse", "open VALUE", "ungroup [COLUMN]", "group COLUMN",
// "reverse COLUMN" (a grouping level), "sort COLUMN desc", "move COLUMN POSITION", "hide NAME"
// (a filter).
void apply(Grid &g, const QString &steps)
{
    // Returns the column's model index (its place in column(c)), not its shown position, or -1 for
    // an unknown caption.
    const auto columnNamed = [&](const QString &caption) {
        for (int c = 0; c < g.view.columnCount(); ++c)
            if (g.view.column(c).caption == caption)
                return c;
        return -1;
    };
    // Steps are separated by ';', and empty pieces are skipped. Each step is trimmed, then split
    // on single spaces, so a value with spaces, such as "ALFA SRL", spans several words.
    for (const QString &step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = step.trimmed().split(QLatin1Char(' '));
        if (w[0] == QLatin1String("collapse")) {
            g.view.collapseAll();
        } else if (w[0] == QLatin1String("open")) {
            // The words after "open" are joined back to make the group value. The group must be
            // shown at that moment, or rowOfGroup returns npos.
            g.view.setRowExpanded(g.rowOfGroup(w.mid(1).join(QLatin1Char(' '))), true);
        } else if (w[0] == QLatin1String("ungroup") && w.size() > 1) {
            g.view.setColumnGroupIndex(columnNamed(w[1]), -1);
        } else if (w[0] == QLatin1String("ungroup")) {
            // A bare "ungroup" clears both grouped columns by their fixed indices, whatever levels
            // they hold.
            g.view.setColumnGroupIndex(CompanyColumn, -1);
            g.view.setColumnGroupIndex(DeptColumn, -1);
        } else if (w[0] == QLatin1String("reverse")) {
            g.view.toggleGroupOrder(columnNamed(w[1]));
        } else if (w[0] == QLatin1String("group")) {
            // The new column becomes the next, innermost level. With Ditta and Reparto grouped,
            // "group Nome" gives Nome level 2, and the box reads "Ditta, Reparto, Nome".
            g.view.setColumnGroupIndex(columnNamed(w[1]), int(g.view.groupingColumns().size()));
        } else if (w[0] == QLatin1String("sort")) {
            // The order is always descending; the word after the caption is not read.
            g.view.sortByColumn(columnNamed(w[1]), kit::SortOrder::Descending);
        } else if (w[0] == QLatin1String("move")) {
            // w[2] is the shown position the column moves to.
            g.view.moveColumn(columnNamed(w[1]), w[2].toInt());
        } else if (w[0] == QLatin1String("hide")) {
            // The name is copied into the filter, while the table is held by reference. The view
            // that keeps the filter is destroyed before the fixture that owns the table. A row is
            // kept only while its name differs, so "hide BIANCHI" drops record K2.
            const std::string name = w[1].toStdString();
            kit::MemTable &t = g.fixture.table;
            g.view.setRowFilter(
                [&t, name](std::size_t row) { return t.value(row, NameField) != name; });
        } else {
            // QFAIL returns from apply, so the steps after an unknown one are not run.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

}  // namespace

// Each test builds its own Grid, so no view state passes from one test to the next; only the
// global event list is shared, and init() resets it.
class TestGridAccessible : public QObject {
    Q_OBJECT
private slots:
    // Events reach an update handler only while the platform says that an assistive technology
    // listens, as Qt's own accessibility tests arrange it.
    void initTestCase()
    {
        // QAccessible stays inactive in a test run unless the platform is told that an assistive
        // technology is present; without that, no update handler would be called.
        QPlatformAccessibility *platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
    }
    void init()
    {
        sent.clear();
        // cleanup() removes the handler, so events sent while one test's view is being torn down
        // never reach the list that the next test reads.
        QAccessible::installUpdateHandler(&recordEvent);
    }
    void cleanup() { QAccessible::installUpdateHandler(nullptr); }

    void readsRowsAsShown_data();
    void readsRowsAsShown();
    void treeIsConsistent();
    void headerReadsCaptionsAndSortOrder();
    void groupByBoxReadsGroupingOrHint();
    void filterPanelReadsFilterAndNamesItsButtons();
    void focusedRowIsAnnounced_data();
    void focusedRowIsAnnounced();
    void focusFollowsTheWidgetAndStaysQuietWithoutIt();
    void changedRowsResetTheTable();
    void changedTextsAreTold_data();
    void changedTextsAreTold();
    void cellActions();
};

void TestGridAccessible::readsRowsAsShown_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");
    // NERI's record has an empty company, so its group sorts ahead of "ALFA SRL" and reads with an
    // empty value, "Ditta : +".
    QTest::newRow("companies closed, the blank one first")
        << "collapse"
        << "Ditta : + | Ditta : ALFA SRL+ | Ditta : BETA SPA+";
    QTest::newRow("a company and a department open")
        << "collapse; open ALFA SRL; open VENDITE"
        << "Ditta : + | Ditta : ALFA SRL- | Reparto : ACQUISTI+ | Reparto : VENDITE- | "
           "Nome=ROSSI Chiave=K1 | Ditta : BETA SPA+";
    QTest::newRow("no grouping: every column is a cell")
        << "ungroup"
        << "Ditta=ALFA SRL Reparto=VENDITE Nome=ROSSI Chiave=K1 | "
           "Ditta=ALFA SRL Reparto=ACQUISTI Nome=BIANCHI Chiave=K2 | "
           "Ditta=BETA SPA Reparto=VENDITE Nome=VERDI Chiave=K3 | "
           "Ditta= Reparto= Nome=NERI Chiave=K4";
    QTest::newRow("a moved column reads in its new place")
        << "ungroup; move Chiave 0; move Reparto 3"
        << "Chiave=K1 Ditta=ALFA SRL Nome=ROSSI Reparto=VENDITE | "
           "Chiave=K2 Ditta=ALFA SRL Nome=BIANCHI Reparto=ACQUISTI | "
           "Chiave=K3 Ditta=BETA SPA Nome=VERDI Reparto=VENDITE | "
           "Chiave=K4 Ditta= Nome=NERI Reparto=";
    QTest::newRow("a sorted and filtered grid reads as shown")
        << "ungroup; group Reparto; sort Nome desc; hide BIANCHI; open VENDITE"
        << "Reparto : + | Reparto : VENDITE- | Ditta=BETA SPA Nome=VERDI Chiave=K3 | "
           "Ditta=ALFA SRL Nome=ROSSI Chiave=K1";
    // With all four columns grouped, no column is left visible, yet the table keeps one column
    // (max(1, 0) = 1), so each group row reads its single cell.
    QTest::newRow("every column grouped: the group rows keep one column")
        << "group Nome; group Chiave; collapse; open BETA SPA"
        << "Ditta : + | Ditta : ALFA SRL+ | Ditta : BETA SPA- | Reparto : VENDITE+";
}

void TestGridAccessible::readsRowsAsShown()
{
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    Grid g;
    apply(g, steps);
    // The view presents itself as a tree: a table whose group rows can open and close.
    QCOMPARE(g.grid()->role(), QAccessible::Tree);
    QAccessibleTableInterface *table = g.table();
    QVERIFY(table);
    // The accessible rows follow the display rows: closed groups hide their children, and filtered
    // records are absent.
    QCOMPARE(table->rowCount(), int(g.view.displayRowCount()));
    QCOMPARE(table->columnCount(), std::max(1, int(g.view.visibleColumns().size())));
    QCOMPARE(tableText(table), expected);
}

// Every child names its parent, and the parent finds it at the index it was taken from; each
// cell is where the table says it is and is the part the screen shows at its centre.
void TestGridAccessible::treeIsConsistent()
{
    Grid g;
    // The filter panel is added so that its text and controls are part of the tree being walked.
    g.view.setFilterPanel(new kit::FilterPanel);
    g.view.collapseAll();
    g.view.setRowExpanded(g.rowOfGroup(QStringLiteral("ALFA SRL")), true);
    g.view.setRowExpanded(g.rowOfGroup(QStringLiteral("VENDITE")), true);
    // Waiting for exposure gives the cells real screen rectangles, which the childAt hit tests
    // below need.
    QVERIFY(QTest::qWaitForWindowExposed(&g.view));

    QSet<QAccessible::Role> roles;
    int cells = 0;
    // A std::function is used so that the lambda can call itself on each child.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        roles << node->role();
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            // A failed check returns only from this call of walk, but the test is still marked as
            // failed.
            QVERIFY2(child, qPrintable(QString::number(i)));
            QVERIFY(child->isValid());
            QCOMPARE(child->parent(), node);
            QCOMPARE(node->indexOfChild(child), i);
            if (QAccessibleTableCellInterface *cell = child->tableCellInterface()) {
                ++cells;
                QCOMPARE(cell->table(), node);
                QCOMPARE(node->tableInterface()->cellAt(cell->rowIndex(), cell->columnIndex()),
                         child);
                const bool leading = cell->columnIndex() == 0;
                // Only the leading cell of a group row is hit-tested; the other cells of that row
                // are not required to be found at their centres.
                const bool groupRow =
                    node->tableInterface()->cellAt(cell->rowIndex(), 0)->state().expandable;
                if (leading || !groupRow) {
                    const QPoint centre = child->rect().center();
                    QCOMPARE(node->childAt(centre.x(), centre.y()), child);
                }
            }
            walk(child);
        }
    };
    walk(g.grid());
    // Every cell met in the walk is counted, so the count must be exactly rows × columns: no cell
    // is missing or seen twice.
    QCOMPARE(cells, g.table()->rowCount() * g.table()->columnCount());
    for (QAccessible::Role role :
         {QAccessible::Tree, QAccessible::TreeItem, QAccessible::Row, QAccessible::ColumnHeader,
          QAccessible::Grouping, QAccessible::Button, QAccessible::CheckBox,
          QAccessible::StaticText})
        QVERIFY2(roles.contains(role), qAccessibleRoleString(role));
}

void TestGridAccessible::headerReadsCaptionsAndSortOrder()
{
    Grid g;
    QAccessibleInterface *header = g.header();
    // Ditta and Reparto are grouped, so they appear in the group-by box and not in the header.
    QCOMPARE(childNames(header), QStringList({"Nome", "Chiave"}));
    QCOMPARE(childNames(header, QAccessible::Description), QStringList({"", ""}));

    g.view.sortByColumn(KeyColumn, kit::SortOrder::Descending);
    // The passing true keeps Chiave's descending sort next to Nome's new ascending one, so both
    // sections describe their order.
    g.view.sortByColumn(NameColumn, kit::SortOrder::Ascending, true);
    QCOMPARE(childNames(header, QAccessible::Description),
             QStringList({"sorted ascending", "sorted descending"}));

    // The header follows the columns shown: a column dragged out of the group-by box joins it.
    g.view.setColumnGroupIndex(DeptColumn, -1);
    // Ungrouping alone puts Reparto back among the columns; the move then places it first.
    g.view.moveColumn(DeptColumn, 0);
    QCOMPARE(childNames(header), QStringList({"Reparto", "Nome", "Chiave"}));
    QCOMPARE(g.table()->columnDescription(0), "Reparto");
    const QRect section = header->child(0)->rect();
    const QRect cell = g.table()->cellAt(0, 1)->rect();  // under "Nome"
    // The header section for Nome lines up with the cells of its column, and the Reparto section
    // lies wholly to its left.
    QCOMPARE(header->child(1)->rect().left(), cell.left());
    QCOMPARE(header->child(1)->rect().width(), cell.width());
    QVERIFY(section.right() < cell.left());
}

void TestGridAccessible::groupByBoxReadsGroupingOrHint()
{
    Grid g;
    g.view.collapseAll();
    QAccessibleInterface *box = g.box();
    QCOMPARE(box->role(), QAccessible::Grouping);
    // The box's name joins the grouped captions with ", ", from the outer level to the inner one.
    QCOMPARE(box->text(QAccessible::Name), "Ditta, Reparto");
    QCOMPARE(childNames(box), QStringList({"Ditta", "Reparto"}));
    QCOMPARE(childNames(box, QAccessible::Description),
             QStringList({"sorted ascending", "sorted ascending"}));

    // Pressing an item reverses its level, as a click does.
    QAccessibleActionInterface *press = box->child(0)->actionInterface();
    QVERIFY(press);
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(box->child(0)->text(QAccessible::Description), "sorted descending");
    // With the company level descending, BETA SPA comes first, and the blank company moves from
    // the top.
    QCOMPARE(rowText(g.table(), 0), "Ditta : BETA SPA+");

    g.view.setColumnGroupIndex(CompanyColumn, -1);
    QCOMPARE(box->text(QAccessible::Name), "Reparto");
    g.view.setColumnGroupIndex(DeptColumn, -1);
    // With nothing grouped, the box reads its hint and has no items left.
    QCOMPARE(box->text(QAccessible::Name), kit::GridView::groupByBoxHint());
    QCOMPARE(box->childCount(), 0);
}

void TestGridAccessible::filterPanelReadsFilterAndNamesItsButtons()
{
    Grid g;
    auto *panel = new kit::FilterPanel;
    g.view.setFilterPanel(panel);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(panel);
    QCOMPARE(iface->parent(), g.grid());
    // An empty panel reads this placeholder as its name.
    QCOMPARE(iface->text(QAccessible::Name), "<Filter is Empty>");
    panel->setFilterText(QStringLiteral("Nome equals ROSSI"));
    QCOMPARE(iface->text(QAccessible::Name), "Nome equals ROSSI");

    // Every control reads a word, also the ones that show a sign or nothing.
    QStringList controls;
    bool textShown = false;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (child->role() == QAccessible::StaticText)
            textShown = textShown || child->text(QAccessible::Name) == "Nome equals ROSSI";
        else
            controls << child->text(QAccessible::Name);
    }
    QVERIFY(textShown);
    QCOMPARE(controls,
             QStringList({"Remove filter", "Enable filter", "Recent filters", "Customize..."}));
}

void TestGridAccessible::focusedRowIsAnnounced_data()
{
    // From the blank company's row, each key in turn; every key announces the row it lands on.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("announced");
    // From row 0, the blank company, Down reaches ALFA SRL at row 1.
    QTest::newRow("down to a company") << "Down" << QStringList{"Ditta : ALFA SRL@1"};
    // Right opens the focused group without moving the focus, yet the row is announced again; the
    // trace goes ALFA at 1, ALFA opened, ACQUISTI at 2, ACQUISTI opened, and BIANCHI at 3.
    QTest::newRow("into an opened company")
        << "Down Right Down Right Down"
        << QStringList{"Ditta : ALFA SRL@1", "Ditta : ALFA SRL@1", "Reparto : ACQUISTI@2",
                       "Reparto : ACQUISTI@2", "BIANCHI@3"};
    QTest::newRow("to the end and back")
        << "End Up" << QStringList{"Ditta : BETA SPA@2", "Ditta : ALFA SRL@1"};
    // Up at row 0 and Home at row 0 leave the focus where it is, so nothing is announced.
    QTest::newRow("a key that moves nothing says nothing") << "Up Home" << QStringList{};
}

void TestGridAccessible::focusedRowIsAnnounced()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, announced);
    Grid g;
    g.view.collapseAll();
    // The start row is set before the grid takes focus, and the events of taking focus are
    // cleared, so only the announcements caused by the keys are compared.
    g.view.setFocusedRow(0);
    QAccessibleInterface *grid = g.grid();
    g.takeFocus();
    sent.clear();
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        // Any word other than the four named keys maps to Home.
        const Qt::Key k = key == QLatin1String("Down")    ? Qt::Key_Down
                          : key == QLatin1String("Up")    ? Qt::Key_Up
                          : key == QLatin1String("Right") ? Qt::Key_Right
                          : key == QLatin1String("End")   ? Qt::Key_End
                                                          : Qt::Key_Home;
        QTest::keyClick(&g.view, k);
        QCoreApplication::processEvents();
    }
    QCOMPARE(focusAnnouncements(&g.view), announced);
    // The announced cell is the one that says it has the focus.
    QAccessibleInterface *focused = grid->focusChild();
    QVERIFY(focused);
    QVERIFY(focused->state().focused);
    QCOMPARE(focused->tableCellInterface()->rowIndex(), int(g.view.focusedRow()));
    // The focused row is also the one selected row.
    QCOMPARE(g.table()->selectedRows(), QList<int>{int(g.view.focusedRow())});
}

// Taking the focus announces the grid, then its focused row; a row focused while the grid has
// no keyboard focus (the table moved by another window) is not announced, but is selected.
void TestGridAccessible::focusFollowsTheWidgetAndStaysQuietWithoutIt()
{
    Grid g;
    QWidget other;
    // Another window is shown so that the grid has no keyboard focus when its table moves.
    other.show();
    QAccessibleInterface *grid = g.grid();
    // Moving the table's current record to K2 makes the grid focus BIANCHI's row without any focus
    // event; the later check finds that row at 3.
    g.fixture.table.moveTo(1);
    QCoreApplication::processEvents();
    QVERIFY(focusAnnouncements(&g.view).isEmpty());
    QVERIFY(grid->tableInterface()->isRowSelected(int(g.view.focusedRow())));
    QVERIFY(!grid->tableInterface()->cellAt(int(g.view.focusedRow()), 0)->state().focused);

    g.takeFocus();
    const std::vector<Sent> focus = sentFor(&g.view, QAccessible::Focus);
    // Qt sends the widget's own focus event first, and the grid then announces its row, so there
    // are at least two focus events.
    QVERIFY(focus.size() >= 2);
    QCOMPARE(focus.front().child, -1);  // the widget, sent by Qt
    QCOMPARE(focusAnnouncements(&g.view), QStringList{"BIANCHI@3"});
    QCOMPARE(focus.back().name, "BIANCHI");  // the row comes last
    QCOMPARE(focus.back().row, int(g.view.focusedRow()));
}

// New rows or a new column order reset the table: the old cells are dropped and the new ones read
// the new rows; the focused row is announced again. A new width alone resets nothing.
void TestGridAccessible::changedRowsResetTheTable()
{
    Grid g;
    g.view.collapseAll();
    // After collapseAll, row 1 is the ALFA SRL group row.
    g.view.setFocusedRow(1);
    g.takeFocus();
    QAccessibleTableInterface *table = g.table();
    // The id of a cell taken before any change must stop resolving once a reset drops the old
    // cells.
    const QAccessible::Id old = QAccessible::uniqueId(table->cellAt(2, 0));
    sent.clear();

    // Delivers pending events, counts the table resets sent for the view, then clears the list, so
    // each call counts only what followed the previous one.
    const auto resets = [&] {
        QCoreApplication::processEvents();
        const std::size_t n = sentFor(&g.view, QAccessible::TableModelChanged).size();
        sent.clear();
        return n;
    };

    // Ungrouping Reparto leaves three visible columns (Reparto, Nome, Chiave), and row 2 is still
    // BETA SPA.
    g.view.setColumnGroupIndex(DeptColumn, -1);  // regrouping
    QCOMPARE(resets(), std::size_t(1));
    QCOMPARE(QAccessible::accessibleInterface(old), nullptr);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(rowText(table, 2), "Ditta : BETA SPA+");

    // Opening ALFA announces its row again and resets the table; row 2 then becomes ALFA's first
    // data row.
    g.view.setRowExpanded(1, true);
    QCoreApplication::processEvents();
    QCOMPARE(focusAnnouncements(&g.view), QStringList{"Ditta : ALFA SRL@1"});
    QCOMPARE(resets(), std::size_t(1));
    QCOMPARE(rowText(table, 2), "Reparto=VENDITE Nome=ROSSI Chiave=K1");

    // A width change alone sends no reset, while the move that follows sends exactly one.
    g.view.setColumnWidth(NameColumn, 150);
    QCOMPARE(resets(), std::size_t(0));
    g.view.moveColumn(KeyColumn, 0);
    QCOMPARE(resets(), std::size_t(1));
    QCOMPARE(rowText(table, 2), "Chiave=K1 Reparto=VENDITE Nome=ROSSI");

    // A filter that rejects every row empties the table. The grid's description then reads the
    // view's empty text, and no cell exists at (0, 0).
    g.view.setRowFilter([](std::size_t) { return false; });  // filtering
    QCOMPARE(resets(), std::size_t(1));
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(g.grid()->text(QAccessible::Description), kit::GridView::emptyText());
    QCOMPARE(table->cellAt(0, 0), nullptr);

    // An empty function removes the filter, and the description is empty again.
    g.view.setRowFilter({});
    QCOMPARE(resets(), std::size_t(1));
    QVERIFY(g.grid()->text(QAccessible::Description).isEmpty());

    g.fixture.table.moveTo(0);
    // Deleting record K1 in the table, not in the view, still resets the table once, and the row
    // count follows the display.
    g.fixture.table.deleteCurrent();  // a record deleted elsewhere
    QCOMPARE(resets(), std::size_t(1));
    QCOMPARE(table->rowCount(), int(g.view.displayRowCount()));
}

// A part that stays while it reads otherwise tells so, since screen readers keep what they read;
// the cells need not, the table's reset replaces them.
void TestGridAccessible::changedTextsAreTold_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("a sorted column") << "sort Nome desc" << QStringList{"Nome: sorted descending"};
    QTest::newRow("a reversed level") << "reverse Ditta" << QStringList{"Ditta: sorted descending"};
    // Ungrouping the outer level sends two text changes, in this order; the first has an empty
    // description.
    QTest::newRow("the outer level ungrouped")
        << "ungroup Ditta" << QStringList{"Reparto: ", "Reparto: sorted ascending"};
    // With no level left, the box's name turns into the hint.
    QTest::newRow("every level ungrouped")
        << "ungroup" << QStringList{kit::GridView::groupByBoxHint() + QStringLiteral(": ")};
    QTest::newRow("a new grouping column") << "group Nome" << QStringList{"Ditta, Reparto, Nome: "};
    // Moving a column changes no header or box text, so nothing is told.
    QTest::newRow("a moved column is no change") << "move Chiave 0" << QStringList{};
}

void TestGridAccessible::changedTextsAreTold()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, told);
    Grid g;
    // The grid's interface is created before the steps, and the events of that creation are
    // cleared, so only the steps' changes remain.
    g.grid();
    QCoreApplication::processEvents();
    sent.clear();
    apply(g, steps);
    QCoreApplication::processEvents();
    QCOMPARE(textChanges(), told);

    // The filter panel reads the filter it shows.
    auto *panel = new kit::FilterPanel;
    g.view.setFilterPanel(panel);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(panel);
    sent.clear();
    panel->setFilterText(QStringLiteral("Nome equals ROSSI"));
    // Setting the filter text sends exactly one name change for the panel.
    QCOMPARE(sentFor(panel, QAccessible::NameChanged).size(), std::size_t(1));
    QCOMPARE(iface->text(QAccessible::Name), "Nome equals ROSSI");
}

// What an assistive technology can do with a cell: focus its row, as a click does, or open and
// close a group.
void TestGridAccessible::cellActions()
{
    Grid g;
    g.view.collapseAll();
    QAccessibleTableInterface *table = g.table();
    // After collapseAll, cell (1, 0) is the closed ALFA SRL group cell, which offers a toggle
    // action.
    QAccessibleActionInterface *company = table->cellAt(1, 0)->actionInterface();
    QVERIFY(company->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    company->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(rowText(table, 1), "Ditta : ALFA SRL-");
    // Toggling opens ALFA, and its first department, ACQUISTI, moves into row 2, still closed.
    QCOMPARE(rowText(table, 2), "Reparto : ACQUISTI+");

    g.view.expandAll();
    int bianchi = 0;
    // Once every group is open, the display rows are scanned until the one whose Nome cell reads
    // BIANCHI.
    while (g.view.cellText(std::size_t(bianchi), NameColumn) != QLatin1String("BIANCHI"))
        ++bianchi;
    QAccessibleActionInterface *data = table->cellAt(bianchi, 1)->actionInterface();
    // A data cell offers no toggle; setting the focus on it focuses its row.
    QVERIFY(!data->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    data->doAction(QAccessibleActionInterface::setFocusAction());
    QCOMPARE(g.view.focusedRow(), std::size_t(bianchi));
    // Focusing the row also moves the table's current record to index 1, BIANCHI's record (K2) in
    // kStaff.
    QCOMPARE(g.fixture.table.currentRow(), std::size_t(1));
}

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot as a test.
QTEST_MAIN(TestGridAccessible)
#include "tst_grid_accessible.moc"
