// The export of a real grid: a small table shown in a GridView, exported to pages that must match
// the hand-written golden pages byte for byte, and one page read back by a real browser.
#include "kit/dataset/data_source.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/mem_table.h"
#include "kit/grid/grid_view.h"
#include "kit/grid/html_document.h"
#include "kit/grid/html_export.h"
#include "kit/text/codec.h"

#include "html_golden.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

enum Field { Ditta, Reparto, Nome, Telefono, Localita };

// The system colours the golden pages were written with.
QPalette GoldenPalette()
{
    QPalette palette = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Button, QColor(236, 233, 216));
        palette.setColor(group, QPalette::Dark, QColor(172, 168, 153));
        palette.setColor(group, QPalette::ButtonText, QColor(1, 2, 3));
        palette.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        palette.setColor(group, QPalette::Base, QColor(250, 251, 252));
    }
    return palette;
}

kit::GridStyle Style(const QColor &background, const QString &face, bool bold)
{
    QFont font(face);
    font.setPointSize(9);
    font.setBold(bold);
    return kit::GridStyle{background, font, QColor(0, 0, 138), face, 0};
}

// Two companies, one with a department whose name holds "&" and "<", empty fields, and
// letters beyond ASCII; the table's order differs from the grid's.
struct Fixture {
    kit::MemTable table{
        {{"ditta", 50}, {"reparto", 50}, {"nome", 50}, {"telefono1", 35}, {"localita", 50}}};
    kit::DataSource source{&table};
    std::unique_ptr<kit::GridView> grid;

    Fixture()
    {
        table.open();
        add({"CAFF\xC8 BETA", "VENDITE", "NERI", "", "PAVIA"});
        add({"ALFA & FIGLI", "R&D <NORD>", "BIANCHI", "", "TORINO"});
        add({"CAFF\xC8 BETA", "ACQUISTI", "ROSSI MARIO", "02 1234", "FORL\xCC"});
        add({"ALFA & FIGLI", "R&D <NORD>", "VERDI \"GINO\"", "011 99", ""});

        const QPalette palette = QApplication::palette();
        const auto header = Style(palette.color(QPalette::ToolTipBase), "Tahoma", true);
        const auto cells = Style(palette.color(QPalette::Base), "HE_TERMINAL", false);
        const auto nameCells = Style(palette.color(QPalette::ToolTipBase), "HE_TERMINAL", false);
        grid = std::make_unique<kit::GridView>();
        grid->resize(900, 400);
        grid->setDataSource(&source);
        const auto column = [&](const char *name, const char *caption, const char *field, int width,
                                int group, const kit::GridStyle &content) {
            kit::GridColumn c;
            c.name = name;
            c.caption = caption;
            c.fieldName = field;
            c.width = width;
            c.groupIndex = group;
            c.contentStyle = content;
            c.headerStyle = header;
            return grid->addColumn(c);
        };
        column("colDitta", "Ditta", "ditta", 223, 0, cells);
        column("colReparto", "Reparto", "reparto", 228, 1, cells);
        column("colNome", "NOMINATIVO", "nome", 197, -1, nameCells);
        column("colTelefono", "Tel. 1", "telefono1", 100, -1, cells);
        column("colLocalita", "Localita", "localita", 120, -1, cells);
    }

    void add(const std::vector<std::string> &values)
    {
        table.append();
        for (std::size_t f = 0; f < values.size(); ++f)
            table.setCurrentValue(static_cast<int>(f), values[f]);
        table.post();
    }
};

std::string ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool AllGroupsExpanded(const kit::GridView &grid)
{
    for (std::size_t row = 0; row < grid.displayRowCount(); ++row) {
        const kit::GridDisplayRow info = grid.displayRow(row);
        if (info.kind == kit::GridRowKind::Group && !info.expanded)
            return false;
    }
    return true;
}

// A folder for the page whose name holds markup characters, as a Linux folder name may.
struct PageFolder {
    QTemporaryDir temp;
    QString folder;
    explicit PageFolder(const QString &subfolder = "R&D <1>")
    {
        folder = temp.path() + "/" + subfolder;
        QDir().mkpath(folder);
    }
    QString page() const { return folder + "/Te02Lst.html"; }
    std::string pagePath() const { return QFile::encodeName(page()).toStdString(); }
};

}  // namespace

class TestHtmlExport : public QObject {
    Q_OBJECT
private slots:
    // The grid's own font, which its group rows use, is the window's.
    void initTestCase()
    {
        QApplication::setPalette(GoldenPalette());
        QApplication::setFont(QFont("MS Sans Serif", 8));
    }

    void exportMatchesGoldenPage_data();
    void exportMatchesGoldenPage();
    void systemColoursAreReadWhenThePageIsWritten();
    void failureToCreateThePageIsReportedAfterExpanding();
    void fileExtensionIsReplaced_data();
    void fileExtensionIsReplaced();
    void cellsAreEscapedWhereverTheMarkupStands();
    void aWriteThatFailsPartWayKeepsTheOldPage();
    void browserSeesTheRowsAndCells();
};

void TestHtmlExport::exportMatchesGoldenPage_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<int>("grouping");  // 2: company and department, 1: company, 0: none
    QTest::addColumn<bool>("filterAll");
    QTest::newRow("grouped by company and department") << "grouped.html" << 2 << false;
    QTest::newRow("grouped by company only") << "company.html" << 1 << false;
    QTest::newRow("not grouped") << "flat.html" << 0 << false;
    QTest::newRow("filter lets nothing through") << "filtered_out.html" << 2 << true;
}

// Every group is collapsed first: the export opens them all, for the page and for the user, and
// a second export writes the same bytes.
void TestHtmlExport::exportMatchesGoldenPage()
{
    QFETCH(QString, golden);
    QFETCH(int, grouping);
    QFETCH(bool, filterAll);
    Fixture f;
    kit::GridView &grid = *f.grid;
    if (grouping < 2) {
        grid.setColumnGroupIndex(Reparto, -1);
        grid.moveColumn(Reparto, 0);
    }
    if (grouping < 1) {
        grid.setColumnGroupIndex(Ditta, -1);
        grid.moveColumn(Ditta, 0);
    }
    if (filterAll)
        grid.setRowFilter([](std::size_t) { return false; });
    grid.collapseAll();

    PageFolder folder;
    QVERIFY(!folder.temp.path().contains(QRegularExpression("[&<>\"]")));
    const std::string expected = [&] {
        std::string page = html_test::ReadGolden(golden.toStdString());
        const std::string placeholder = "/opt/velistra";
        return page.replace(page.find(placeholder), placeholder.size(),
                            folder.temp.path().toStdString());
    }();

    kit::ExportGridToHtml(grid, folder.pagePath(), "html");
    const std::string first = ReadFile(folder.page());
    const std::string difference = html_test::FirstDifference(expected, first);
    QVERIFY2(difference.empty(), difference.c_str());
    QVERIFY(AllGroupsExpanded(grid));

    kit::ExportGridToHtml(grid, folder.pagePath(), "html");
    QVERIFY(ReadFile(folder.page()) == first);
    QCOMPARE(QDir(folder.folder).entryList(QDir::Files), QStringList{"Te02Lst.html"});
}

void TestHtmlExport::systemColoursAreReadWhenThePageIsWritten()
{
    Fixture f;
    PageFolder folder;
    QPalette changed = GoldenPalette();
    changed.setColor(QPalette::Button, QColor(10, 20, 30));
    changed.setColor(QPalette::Dark, QColor(40, 50, 60));
    changed.setColor(QPalette::ButtonText, QColor(70, 80, 90));
    QApplication::setPalette(changed);
    kit::ExportGridToHtml(*f.grid, folder.pagePath(), "html");
    QApplication::setPalette(GoldenPalette());

    const std::string page = ReadFile(folder.page());
    const std::string expandButton =
        ".Style1 { border-style: solid; padding: 3; border-left-width: 1; border-top-width: 1; "
        "border-right-width: 1; border-bottom-width: 1; border-left-color: rgb(40,50,60); "
        "border-top-color: rgb(40,50,60); border-right-color: rgb(40,50,60); "
        "border-bottom-color: rgb(40,50,60); font-family: 'Tahoma'; mso-font-charset: 0; "
        "font-size: 8pt; color: rgb(70,80,90); background-color: rgb(10,20,30)}\r\n";
    QVERIFY2(page.find(expandButton) != std::string::npos, page.c_str());
    QVERIFY(page.find("rgb(172,168,153)") == std::string::npos);
}

// The groups are opened before the file is created; the error names the full path.
void TestHtmlExport::failureToCreateThePageIsReportedAfterExpanding()
{
    Fixture f;
    f.grid->collapseAll();
    QTemporaryDir temp;
    const std::string path = temp.path().toStdString() + "/missing/Te02Lst.html";
    try {
        kit::ExportGridToHtml(*f.grid, path, "html");
        QFAIL("the export did not fail");
    } catch (const kit::FileError &error) {
        QCOMPARE(QString(error.what()), QString::fromStdString("Cannot create file \"" + path +
                                                               "\". No such file or directory"));
    }
    QVERIFY(AllGroupsExpanded(*f.grid));
    QVERIFY(f.grid->displayRowCount() > 2);
}

void TestHtmlExport::fileExtensionIsReplaced_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("already right") << "/p/Te02Lst.html"
                                   << "html"
                                   << "/p/Te02Lst.html";
    QTest::newRow("other extension") << "/p/Te02Lst.htm"
                                     << "html"
                                     << "/p/Te02Lst.html";
    QTest::newRow("last dot only") << "/p/a.tar.gz"
                                   << "html"
                                   << "/p/a.tar.html";
    QTest::newRow("no extension") << "/p/Te02Lst"
                                  << "html"
                                  << "/p/Te02Lst.html";
    QTest::newRow("dot in a folder name") << "/p.d/Te02Lst"
                                          << "html"
                                          << "/p.d/Te02Lst.html";
    QTest::newRow("empty extension") << "/p/a.txt"
                                     << ""
                                     << "/p/a.txt";
}

void TestHtmlExport::fileExtensionIsReplaced()
{
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(
                 kit::ChangeFileExtension(fileName.toStdString(), extension.toStdString())),
             expected);
}

namespace {

// The text of a serialized DOM fragment as the reader sees it; a no-break space shows as "~".
QString DomText(QString html)
{
    html.replace("&nbsp;", "~");
    html.replace("&lt;", "<");
    html.replace("&gt;", ">");
    html.replace("&quot;", "\"");
    html.replace("&amp;", "&");
    return html;
}

// Each table row as "cell|cell|...", a cell spanning n columns written "[n]text".
QStringList DomRows(const QString &dom)
{
    static const QRegularExpression rowPattern("<tr>(.*?)</tr>",
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellPattern("<td([^>]*)>(.*?)</td>",
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression spanPattern("colspan=\"(\\d+)\"");
    QStringList rows;
    for (const auto &row : rowPattern.globalMatch(dom)) {
        QStringList cells;
        for (const auto &cell : cellPattern.globalMatch(row.captured(1))) {
            const auto span = spanPattern.match(cell.captured(1));
            cells << (span.hasMatch() ? "[" + span.captured(1) + "]" : QString()) +
                         DomText(cell.captured(2));
        }
        rows << cells.join('|');
    }
    return rows;
}

}  // namespace

// Records are read whole and looked at sixteen bytes at a time: markup at every place in a
// record (before, at and after a block boundary, in the last bytes), in values of every length,
// is escaped; values with a line break or a TAB take the slower way and come out alike.
void TestHtmlExport::cellsAreEscapedWhereverTheMarkupStands()
{
    Fixture f;
    std::vector<std::string> values;
    for (std::size_t shift = 0; shift < 20; ++shift) {
        const std::vector<std::string> record = {
            "DITTA " + std::string(shift, 'D'), "REPARTO",
            std::string(shift, 'N') + "A&B" + std::string(19 - shift, 'n'),
            std::string(shift % 3, '0') + "\"", std::string(shift, 'L') + "<X>"};
        f.add(record);
        values.insert(values.end(), record.begin() + 2, record.end());
    }
    const std::vector<std::string> plain = {"NOTHING", "TO ESCAPE", "HERE", "123", "TOWN"};
    const std::vector<std::string> broken = {"A", "B", "RIGA\r\nDUE", "1\t2", "END&"};
    f.add(plain);
    f.add(broken);
    values.insert(values.end(), plain.begin() + 2, plain.end());
    values.insert(values.end(), broken.begin() + 2, broken.end());

    PageFolder folder;
    kit::ExportGridToHtml(*f.grid, folder.pagePath(), "html");
    const std::string page = ReadFile(folder.page());
    for (const std::string &value : values) {
        std::string cell = ">";
        kit::html::AppendEscaped(cell, value);
        cell += "</TD>";
        QVERIFY2(page.find(cell) != std::string::npos, cell.c_str());
    }
    QVERIFY(page.find("RIGA<BR>DUE") != std::string::npos);
}

// The page is written on a second thread; a write that fails there (here beyond a file-size
// limit, while later pieces are still being made) is reported as on the calling thread, and
// the older page stays as it was with no temporary file beside it. Windows has no per-process
// file-size limit to make a write fail part-way.
void TestHtmlExport::aWriteThatFailsPartWayKeepsTheOldPage()
{
#ifdef _WIN32
    QSKIP("no file-size limit on Windows");
#else
    Fixture f;
    f.table.suspendNotifications();
    for (int i = 0; i < 12000; ++i)
        f.add({"DITTA " + std::to_string(i % 40), "REPARTO " + std::to_string(i % 7),
               "NOMINATIVO " + std::to_string(i), "011 " + std::to_string(i), "TORINO"});
    f.table.resumeNotifications();
    PageFolder folder;
    QFile old(folder.page());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the old page");
    old.close();

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString message;
    try {
        kit::ExportGridToHtml(*f.grid, folder.pagePath(), "html");
    } catch (const kit::FileError &error) {
        message = error.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(message, QString("Stream write error"));
    QCOMPARE(ReadFile(folder.page()), std::string("the old page"));
    QCOMPARE(QDir(folder.folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Te02Lst.html"});
#endif
}

// The page as a browser reads it: its rows and cells, a folder path that spells "</TITLE><B>"
// staying text in the title, and the accented capitals of Italian names (and the bytes where
// Windows-1252 differs from Latin-1) read as the letters they are, not as a guessed encoding's.
void TestHtmlExport::browserSeesTheRowsAndCells()
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        QSKIP("chromium is not installed");
    Fixture f;
    f.add({"NICCOL\xD2 & C.", "QUALIT\xC0", "\xC0\xC8\xCC\xD2\xD9 \xE0\xE8\xEC\xF2\xF9", "\x80 5",
           "\x93"
           "CITT\xC0\x94"});
    PageFolder folder("R&D <");
    folder.folder += "/TITLE><B>x";
    QVERIFY(QDir().mkpath(folder.folder));
    kit::ExportGridToHtml(*f.grid, folder.pagePath(), "html");

    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium,
                  {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--no-first-run",
                   "--user-data-dir=" + profile.path(), "--dump-dom",
                   QUrl::fromLocalFile(folder.page()).toString()});
    QVERIFY(browser.waitForStarted(30000));
    QVERIFY(browser.waitForFinished(120000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    QVERIFY2(dom.contains("<table"), qPrintable(dom + browser.readAllStandardError()));

    static const QRegularExpression titlePattern("<title>(.*?)</title>");
    QCOMPARE(DomText(titlePattern.match(dom).captured(1)), folder.page());
    QVERIFY(!dom.contains("<b>"));
    const QStringList expected = {
        "||||",
        "[3]NOMINATIVO|Tel. 1|Localita",
        "-|[4]Ditta : ALFA & FIGLI",
        "~|-|[3]Reparto : R&D <NORD>",
        "~|~|BIANCHI|~|TORINO",
        "~|~|VERDI \"GINO\"|011 99|~",
        "-|[4]Ditta : CAFFÈ BETA",
        "~|-|[3]Reparto : ACQUISTI",
        "~|~|ROSSI MARIO|02 1234|FORLÌ",
        "~|-|[3]Reparto : VENDITE",
        "~|~|NERI|~|PAVIA",
        "-|[4]Ditta : NICCOLÒ & C.",
        "~|-|[3]Reparto : QUALITÀ",
        "~|~|ÀÈÌÒÙ àèìòù|€ 5|“CITTÀ”",
    };
    QCOMPARE(DomRows(dom), expected);
}

QTEST_MAIN(TestHtmlExport)
#include "tst_html_export.moc"
