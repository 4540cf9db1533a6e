/*
 * Tests kit::ReportPreview through the Previewed helper, which builds a fixture table with a given
 * record count, a report defined by the fixture and bound to that table, and an 800×600 preview
 * over the report. Each test calls start() to generate pages and then reads the preview's state
 * through child objects found by object name ("progressBar", "pageLabel" and the action names), so
 * renaming those objects breaks these tests. Paging keys, zoom modes, page generation that keeps
 * running after start() returns, saving and loading report files, printing from the table's
 * current contents and the blocking PreviewReport call are each checked against the page counts
 * the fixture yields.
 */
#include "kit/report/report_document.h"
#include "kit/report/report_preview.h"
#include "report_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// The members are destroyed in reverse order of declaration, so the preview goes first, then the
// report it refers to, then the table the report reads.
struct Previewed {
    std::unique_ptr<kit::MemTable> table;
    std::unique_ptr<kit::Report> report;
    std::unique_ptr<kit::ReportPreview> preview;

    // With the fixture's layout, 1 or 2 records make one page, 8 records make 3 pages and 39999
    // records make 10,000 pages, as the tests below expect.
    explicit Previewed(int records)
        : table(fixture::table(records))
        , report(std::make_unique<kit::Report>())
    {
        fixture::define(*report);
        report->setTable(table.get());
        // Built last because it takes the report by reference, and the report must already be
        // defined and bound to the table.
        preview = std::make_unique<kit::ReportPreview>(*report);
        preview->resize(800, 600);
    }

    // The status bar as read: the progress bar (shown only while generating), then the page.
    QString status() const
    {
        // isVisibleTo(preview) rather than isVisible(), so the status reads the same in tests that
        // never show the window.
        const auto *bar = preview->findChild<QProgressBar *>(QStringLiteral("progressBar"));
        return (bar->isVisibleTo(preview.get()) ? bar->text() + QLatin1Char(' ') : QString()) +
               preview->findChild<QLabel *>(QStringLiteral("pageLabel"))->text();
    }
    // Gives null when no action has that object name; callers use the result directly.
    QAction *action(const char *name) const
    {
        return preview->findChild<QAction *>(QLatin1String(name));
    }
};

}  // namespace

class ReportPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheFirstPageAtPageWidth();
    void keysPageThroughAndEscCloses_data();
    void keysPageThroughAndEscCloses();
    void zoomModes();
    void pagesAppearWhileGeneratingAndPrintingWaitsForTheEnd();
    void loadShowsASavedReportAndABadFileChangesNothing();
    void printRegeneratesFromTheTableAsItIsNow();
    void previewReportWaitsUntilClosedOrQuitting();
};

// Eight records make 3 pages; the preview opens on page 1, so only the actions that go backwards
// are disabled.
void ReportPreviewTest::opensOnTheFirstPageAtPageWidth()
{
    Previewed p(8);
    p.preview->start();
    p.preview->show();
    QCOMPARE(p.preview->windowTitle(), QStringLiteral("Test report"));
    QVERIFY(!p.preview->isGenerating());
    QCOMPARE(p.status(), QStringLiteral("Page 1 of 3"));
    QCOMPARE(p.preview->zoom(), kit::ReportPreview::Zoom::PageWidth);
    QVERIFY(!p.action("firstPage")->isEnabled());
    QVERIFY(p.action("lastPage")->isEnabled());
    QVERIFY(p.action("print")->isEnabled());
    // Collects the tooltips in toolbar order, leaving out separators, untipped actions and
    // zoom100, so the comparison below also fixes the order of the buttons.
    const QStringList hints = [&] {
        QStringList list;
        for (QAction *a : p.preview->findChild<QToolBar *>()->actions())
            if (!a->isSeparator() && !a->toolTip().isEmpty() && a->objectName() != "zoom100")
                list << a->toolTip();
        return list;
    }();
    QCOMPARE(hints, (QStringList{"Zoom to fit", "Zoom to width", "First page", "Previous page",
                                 "Next page", "Last page", "Printer setup", "Print", "Save Report",
                                 "Load Report"}));
    QCOMPARE(p.preview->findChild<QPushButton *>(QStringLiteral("closeButton"))->text(),
             QStringLiteral("&Close"));
}

// Each row gives the keys sent to the scroll area and the page expected afterwards. With 8 records
// there are 3 pages, so paging stops at 1 and 3.
void ReportPreviewTest::keysPageThroughAndEscCloses_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<int>("page");
    using K = QKeyCombination;
    const K down(Qt::Key_PageDown), up(Qt::Key_PageUp);
    QTest::newRow("Page Down") << QList<K>{down} << 2;
    QTest::newRow("Page Down past the end stays on the last")
        << QList<K>{down, down, down, down} << 3;
    QTest::newRow("Page Up on the first page stays") << QList<K>{up} << 1;
    QTest::newRow("Page Down then Page Up") << QList<K>{down, down, up} << 2;
    QTest::newRow("End") << QList<K>{K(Qt::Key_End)} << 3;
    QTest::newRow("End then Home") << QList<K>{K(Qt::Key_End), K(Qt::Key_Home)} << 1;
    // Ctrl+Page Down jumps to the last page as End does, and Ctrl+Page Up jumps to the first after
    // End.
    QTest::newRow("Ctrl+Page Down") << QList<K>{K(Qt::ControlModifier, Qt::Key_PageDown)} << 3;
    QTest::newRow("Ctrl+Page Up") << QList<K>{K(Qt::Key_End),
                                              K(Qt::ControlModifier, Qt::Key_PageUp)}
                                  << 1;
}

void ReportPreviewTest::keysPageThroughAndEscCloses()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, page);
    Previewed p(8);
    p.preview->start();
    p.preview->show();
    // Key clicks reach a widget only in the active window, so the test activates the preview and
    // waits for it to become active.
    QApplication::setActiveWindow(p.preview.get());
    QVERIFY(QTest::qWaitForWindowActive(p.preview.get()));
    for (QKeyCombination key : keys)
        QTest::keyClick(p.preview->findChild<QScrollArea *>(), key.key(), key.keyboardModifiers());
    QCOMPARE(p.preview->currentPage(), page);
    QCOMPARE(p.status(), QStringLiteral("Page %1 of 3").arg(page));
    QSignalSpy closed(p.preview.get(), &kit::ReportPreview::closed);
    // Escape is sent to the preview itself; it must emit closed exactly once and hide the window.
    QTest::keyClick(p.preview.get(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!p.preview->isVisible());
}

// One record gives a single page, so every zoom works on the same page widget.
void ReportPreviewTest::zoomModes()
{
    Previewed p(1);
    p.preview->start();
    p.preview->show();
    // Waits for the window to be exposed so the viewport has its real size before the fit and
    // width zooms measure it.
    QVERIFY(QTest::qWaitForWindowExposed(p.preview.get()));
    auto *area = p.preview->findChild<QScrollArea *>();
    QWidget *page = area->widget();
    p.action("zoomFit")->trigger();
    QVERIFY(page->height() <= area->viewport()->height());
    QVERIFY(page->width() <= area->viewport()->width());
    // The scale after "fit" is the baseline; zooming to the page width must enlarge it while still
    // fitting the width, filling more than 80% of the viewport.
    const qreal whole = p.preview->pixelsPerMillimetre();
    p.action("zoomWidth")->trigger();
    QVERIFY(p.preview->pixelsPerMillimetre() > whole);
    QVERIFY(page->width() <= area->viewport()->width());
    QVERIFY(page->width() > area->viewport()->width() * 0.8);
    p.action("zoom100")->trigger();
    // 100% means real size: logical DPI divided by 25.4 mm per inch, so 96 dpi gives about 3.78
    // pixels per millimetre.
    QCOMPARE(p.preview->pixelsPerMillimetre(), p.preview->logicalDpiX() / 25.4);
}

void ReportPreviewTest::pagesAppearWhileGeneratingAndPrintingWaitsForTheEnd()
{
    Previewed p(39999);  // 3 + 9,999 × 4 records: 10,000 pages
    QSignalSpy finished(p.preview.get(), &kit::ReportPreview::generationFinished);
    // With a zero-millisecond slice, start() returns while pages are still being generated, which
    // the checks below rely on.
    p.preview->setSliceMilliseconds(0);
    p.preview->start();
    p.preview->show();
    QVERIFY(p.preview->isGenerating());
    QCOMPARE(p.preview->currentPage(), 1);
    // Some pages are already on hand while generation runs, so the user can page forward.
    QVERIFY(p.preview->pageCount() >= 2);
    // Printing and printer setup stay disabled until generation has finished.
    QVERIFY(!p.action("print")->isEnabled());
    QVERIFY(!p.action("printerSetup")->isEnabled());
    QVERIFY(p.action("nextPage")->isEnabled());
    // The progress reads as an operation, not as a zoom of "N%".
    QVERIFY(p.status().startsWith(QStringLiteral("Generating ")));
    QVERIFY(p.status().contains(QStringLiteral("% Page 1 of ")));
    // No label may end in '%', so the progress cannot be read as a zoom percentage.
    for (const QLabel *label : p.preview->findChildren<QLabel *>())
        QVERIFY2(!label->text().endsWith(QLatin1Char('%')), qPrintable(label->text()));
    // Generation must finish within 20 seconds.
    QVERIFY(finished.wait(20000));
    QCOMPARE(p.preview->pageCount(), 10000);
    QCOMPARE(p.status(), QStringLiteral("Page 1 of 10000"));
    QVERIFY(p.action("print")->isEnabled());
    // After generating, the table's cursor is left on its last record, row 39998 of 39999.
    QCOMPARE(p.table->currentRow(), std::size_t(39998));
}

// The source preview saves an 8-record report (3 pages) inside its own scope, so it is destroyed
// before the file is loaded.
void ReportPreviewTest::loadShowsASavedReportAndABadFileChangesNothing()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.krp"));
    {
        Previewed source(8);
        source.preview->start();
        source.preview->saveReport(saved);
    }
    Previewed p(2);
    p.preview->start();
    const QString bad = dir.filePath(QStringLiteral("bad.krp"));
    {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a report");
    }
    // A file that is not a report throws ReportFileError and leaves the 1-page document that was
    // already shown.
    QVERIFY_THROWS_EXCEPTION(kit::ReportFileError, p.preview->loadReport(bad));
    QCOMPARE(p.preview->pageCount(), 1);
    QCOMPARE(p.status(), QStringLiteral("Page 1 of 1"));

    p.preview->loadReport(saved);
    QCOMPARE(p.preview->pageCount(), 3);
    // The loaded document must equal the one read directly from the same file.
    QVERIFY(p.preview->document() == kit::ReportDocument::loadFromFile(saved));
    QCOMPARE(p.status(), QStringLiteral("Page 1 of 3"));
}

// Deleting the last of 8 records leaves 7, which make 2 pages; print() must rebuild from the table
// as it is now, while the screen keeps its 3 pages.
void ReportPreviewTest::printRegeneratesFromTheTableAsItIsNow()
{
    Previewed p(8);
    p.preview->start();
    QCOMPARE(p.preview->pageCount(), 3);
    p.table->moveTo(7);
    p.table->deleteCurrent();  // 7 records: 2 pages
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("now.pdf"));
    // PDF output to a file lets print() run without a real printer.
    p.preview->printer().setOutputFormat(QPrinter::PdfFormat);
    p.preview->printer().setOutputFileName(pdf);
    QVERIFY(p.preview->print());
    QCOMPARE(fixture::pdfPages(pdf), 2);
    QCOMPARE(p.preview->pageCount(), 3);  // the pages on screen stay as they were
}

void ReportPreviewTest::previewReportWaitsUntilClosedOrQuitting()
{
    auto table = fixture::table(5);
    kit::Report report;
    fixture::define(report);
    report.setTable(table.get());
    // Returns the visible top-level ReportPreview, or null when there is none.
    auto topPreview = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *preview = qobject_cast<kit::ReportPreview *>(w); preview && w->isVisible())
                return preview;
        return static_cast<kit::ReportPreview *>(nullptr);
    };

    bool returned = false;
    Qt::WindowStates state;
    // PreviewReport blocks, so the check runs from a zero-delay timer inside the event loop that
    // PreviewReport waits in. There it finds the window maximized and not modal, and closes it.
    QTimer::singleShot(0, [&] {
        kit::ReportPreview *preview = topPreview();
        QVERIFY(preview);
        state = preview->windowState();
        QVERIFY(!preview->isModal());
        preview->close();
    });
    // Returns only after the window has been closed.
    kit::PreviewReport(report);
    returned = true;
    QVERIFY(returned);
    QVERIFY(state.testFlag(Qt::WindowMaximized));
    QVERIFY(!topPreview());

    // Quitting the application ends the wait too; it runs inside the application's own loop.
    bool quitWhileWaiting = false;
    // Here PreviewReport is called from inside the application's own loop, and 50 ms later exit(0)
    // ends that loop. PreviewReport must return then, so the lambda finishes before exec()
    // returns.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
        kit::PreviewReport(report);
        quitWhileWaiting = true;
    });
    QCoreApplication::exec();
    QVERIFY(quitWhileWaiting);
    // No preview window is left visible after quitting.
    QVERIFY(!topPreview());
}

QTEST_MAIN(ReportPreviewTest)
#include "tst_report_preview.moc"
