/*
 * Exercises the main window FFMAIN: initial focus and tab order, Cancella and Modifica acting on
 * the entry the grid or table made current, the print and HTML commands, the Stampa drop-down, the
 * documentation buttons with their fallback FFINFO window, the links and Esci. Each test builds a
 * UiFixture, optionally from a DataFile, and uses whenModal to act on a dialog or preview while it
 * is shown. The fixture records messages, errors, the answer given to confirmations, what the
 * desktop was asked to open and the files in the application directory, and the tests compare
 * these afterwards.
 */
#include "kit/forms/link_field.h"
#include "kit/forms/split_button.h"
#include "kit/grid/grid_view.h"
#include "kit/report/report_document.h"
#include "kit/report/report_preview.h"
#include "store/app_dir.h"
#include "windows_fixture.h"

#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace {

// Three entries whose companies run ALFA SRL, BETA SPA and GAMMA SNC, with BETA SPA in row 1.
const std::string kThreeEntries = DataFile({{"ALFA SRL", "VENDITE", "ROSSI"},
                                            {"BETA SPA", "ACQUISTI", "VERDI"},
                                            {"GAMMA SNC", "MAGAZZINO", "BRUNO"}});

QString appDir()
{
    // AppDir is converted once so the expected desktop entries can be built with QString::arg.
    return QString::fromStdString(AppDir);
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheFocusOnInserisciAndEnterOpensTheEditor();
    void tabCyclesTheGridAndTheCommandButtons();
    void cancella_data();
    void cancella();
    void cancellaDeletesWhatTheGridMadeCurrent();
    void rowsSharingAKeyActOnTheirOwnEntry_data();
    void rowsSharingAKeyActOnTheirOwnEntry();
    void modificaRestoresTheCurrentEntryAndDoesNothingOnAnEmptyTable();
    void printCommandsDoNothingOnAnEmptyTable();
    void stampaTotalePreviewsTheWholeDirectory();
    void htmlCommandHandsThePageToTheDesktop();
    void stampaMenuAndHiddenDocumentationButtons();
    void documentationButtons_data();
    void documentationButtons();
    void informationWindowKeepsWhatWasTyped();
    void linksOpenTheMakersPages();
    void esciClosesTheWindow();
};

void TestMainWindow::startsWithTheFocusOnInserisciAndEnterOpensTheEditor()
{
    UiFixture f(kThreeEntries);
    // The window is shown and exposed, so the focus checked afterwards is the real initial focus.
    FFMAIN->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFMAIN));
    QCOMPARE(FFMAIN->focusWidget(), FFMAIN->BBInserisci);
    bool opened = false;
    UiFixture::whenModal([&] {
        opened = FMFSCAD->isVisible() && FMFSCAD->EditorMode == TFMFSCAD::InsertMode;
        FMFSCAD->Button2Click();
    });
    // Return on the focused BBInserisci opens the editor in InsertMode. Button2Click ends it
    // without storing, so the count stays 3.
    QTest::keyClick(FFMAIN->BBInserisci, Qt::Key_Return);
    QVERIFY(opened);
    QCOMPARE(f.table().recordCount(), 3u);
}

void TestMainWindow::tabCyclesTheGridAndTheCommandButtons()
{
    UiFixture f;
    FFMAIN->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFMAIN));
    QStringList order;
    // Seven steps cover the six stops and return to the first one, which proves the Tab cycle
    // closes.
    for (int i = 0; i < 7; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The grid may focus an inner part of itself.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        order << focus->objectName();
        // Tab goes to the widget that actually has the focus, which may be an inner part of the
        // grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"BBInserisci", "BBModifica", "BBCancella", "BBStampa", "BBEsci",
                                 "cxGrid1", "BBInserisci"}));
}

// On an empty table no confirmation is asked, so no message is recorded. Otherwise the recorded
// answer decides whether BETA SPA, the current row, goes.
void TestMainWindow::cancella_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("empty table: no box") << true << true << QStringList{};
    QTest::newRow("Yes deletes the current entry")
        << false << true << QStringList{"ALFA SRL", "GAMMA SNC"};
    QTest::newRow("No keeps it") << false << false
                                 << QStringList{"ALFA SRL", "BETA SPA", "GAMMA SNC"};
}

void TestMainWindow::cancella()
{
    QFETCH(bool, empty);
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    // An empty string gives a fixture with an empty table.
    UiFixture f(empty ? std::string() : kThreeEntries);
    if (!empty)
        f.table().moveTo(1);
    // The fixture gives this reply to the confirmation question.
    f.answer = answer;
    FFMAIN->BBCancellaClick();
    QCOMPARE(f.messages, empty
                             ? QStringList()
                             : QStringList{QStringLiteral("Confermi cancellazione nominativo ?")});
    QStringList companies;
    for (std::size_t row = 0; row < f.table().recordCount(); ++row)
        companies << QString::fromStdString(f.value(row, "ditta"));
    QCOMPARE(companies, left);
    // The data file still matches kThreeEntries after a deletion.
    if (!empty)  // nothing is written before the program ends
        QCOMPARE(f.dir.read(DataFileName), kThreeEntries);
}

// A focused group row makes its first entry current, and a filter that hides every row still
// leaves the table's current entry to delete.
void TestMainWindow::cancellaDeletesWhatTheGridMadeCurrent()
{
    // Each row has 17 columns, and the last one holds the key, here 1 to 3.
    UiFixture f(DataFile(
        {{"BETA SPA", "VENDITE", "ROSSI", "", "", "", "", "", "", "", "", "", "", "", "", "", "1"},
         {"ALFA SRL", "VENDITE", "VERDI", "", "", "", "", "", "", "", "", "", "", "", "", "", "2"},
         {"ALFA SRL", "ACQUISTI", "NERI", "", "", "", "", "", "", "", "", "", "", "", "", "",
          "3"}}));
    kit::GridView *grid = FFMAIN->cxGrid1;
    // Row 0 of the grid's order is the ALFA SRL group row, and focusing it makes its first entry,
    // NERI, current.
    grid->setFocusedRow(0);  // the group row of ALFA SRL, first in the grid's order
    QCOMPARE(grid->displayRow(0).kind, kit::GridRowKind::Group);
    FFMAIN->BBCancellaClick();
    QCOMPARE(f.table().recordCount(), 2u);
    QCOMPARE(f.value(0, "nome"), "ROSSI");
    QCOMPARE(f.value(1, "nome"), "VERDI");  // NERI went: ACQUISTI comes before VENDITE

    // The filter hides every row, so the grid cannot supply a current entry and the table's own
    // one applies.
    grid->setRowFilter([](std::size_t) { return false; });
    // Row 0 (ROSSI) becomes current, so it is deleted and VERDI remains.
    f.table().moveTo(0);
    FFMAIN->BBCancellaClick();
    // Each BBCancellaClick asks once, so two deletions leave two messages.
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(f.table().recordCount(), 1u);
    QCOMPARE(f.value(0, "nome"), "VERDI");
}

namespace {

// Display row of the data row whose NOMINATIVO reads `name`, every group open.
std::size_t gridRowOf(kit::GridView *grid, const QString &name)
{
    // Groups are expanded so that every data row has a display row to search. When no row reads
    // the name the result is npos.
    grid->expandAll();
    const int column = grid->columnByName(QStringLiteral("cxGrid1DBTableView1nome"));
    for (std::size_t row = 0; row < grid->displayRowCount(); ++row)
        if (grid->cellText(row, column) == name)
            return row;
    return kit::GridView::npos;
}

QStringList namesInTable(UiFixture &f)
{
    QStringList names;
    for (std::size_t row = 0; row < f.table().recordCount(); ++row)
        names << QString::fromStdString(f.value(row, "nome"));
    return names;
}

}  // namespace

void TestMainWindow::rowsSharingAKeyActOnTheirOwnEntry_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("same key, other company, later in the table") << "VERDI";
    QTest::newRow("same key, first in the table") << "ROSSI";
    QTest::newRow("empty key, later in the table") << "BRUNO";
}

// Entries added in the same second, or read from a file with an empty key column, share one
// NumScad: the row the user clicked is the entry that "Modifica" edits and "Cancella" deletes.
void TestMainWindow::rowsSharingAKeyActOnTheirOwnEntry()
{
    QFETCH(QString, focused);
    // Builds a 17-column row: column 0 is the company, 1 the department, 2 the name and 16 the
    // key, with the rest empty.
    const auto entry = [](const char *ditta, const char *nome, const char *key) {
        std::vector<std::string> e(17);
        e[0] = ditta;
        e[1] = "UFFICIO";
        e[2] = nome;
        e[16] = key;
        return e;
    };
    // ROSSI and VERDI share one 12-digit key, while NERI and BRUNO both have an empty key.
    UiFixture f(DataFile({entry("ZETA SPA", "ROSSI", "240301101010"),
                          entry("ALFA SRL", "VERDI", "240301101010"), entry("BETA SNC", "NERI", ""),
                          entry("ALFA SRL", "BRUNO", "")}));
    FFMAIN->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFMAIN));
    kit::GridView *grid = FFMAIN->cxGrid1;
    const auto click = [&] {
        const std::size_t row = gridRowOf(grid, focused);
        QVERIFY(row != kit::GridView::npos);
        // The click goes to the centre of the row in the viewport, as a user's click would, and
        // must focus exactly that row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->rowRect(row).center());
        QCOMPARE(grid->focusedRow(), row);
    };
    click();
    // The clicked row has to become the table's current entry, whatever other row shares its key.
    QCOMPARE(QString::fromStdString(f.current("nome")), focused);

    UiFixture::whenModal([&] {
        QCOMPARE(FMFSCAD->EDITNome->text(), focused);
        FMFSCAD->EDITNome->setFocus();
        QTest::keyClicks(FMFSCAD->EDITNome, QStringLiteral(" X"));
        FMFSCAD->Button1Click();
    });
    FFMAIN->BBModificaClick();
    QStringList expected = {"ROSSI", "VERDI", "NERI", "BRUNO"};
    // The anchored pattern matches only the whole name, so for "ROSSI" the list becomes ROSSI X,
    // VERDI, NERI, BRUNO.
    expected.replaceInStrings(QRegularExpression("^" + focused + "$"), focused + " X");
    QCOMPARE(namesInTable(f), expected);
    QCOMPARE(QString::fromStdString(f.current("nome")), focused + " X");

    // From here the grid shows the edited name, so the next click looks for it.
    focused += QStringLiteral(" X");
    click();
    FFMAIN->BBCancellaClick();
    // removeOne drops only the deleted entry, so any row sharing its key must still be in the
    // table.
    expected.removeOne(focused);
    QCOMPARE(namesInTable(f), expected);
}

void TestMainWindow::modificaRestoresTheCurrentEntryAndDoesNothingOnAnEmptyTable()
{
    {
        // The inner scope ends this fixture before the empty-table one is built.
        UiFixture f(kThreeEntries);
        f.table().moveTo(2);
        UiFixture::whenModal([&] {
            QCOMPARE(FMFSCAD->EDITDitta->text(), QStringLiteral("GAMMA SNC"));
            FMFSCAD->Button1Click();
        });
        FFMAIN->BBModificaClick();
        // Confirming the edit keeps row 2 current.
        QCOMPARE(f.table().currentRow(), 2u);
    }
    UiFixture f;
    bool shown = false;
    // A zero-interval timer fires during the pending event processing. If Modifica had opened the
    // editor, the timer would see it and end it, and "shown" would record that.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (FMFSCAD->isVisible()) {
            shown = true;
            FMFSCAD->Button2Click();
        }
    });
    watchdog.start(0);
    FFMAIN->BBModificaClick();
    // Lets the timer fire at least once after Modifica returns.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
}

// With no entries there is nothing to print: no preview, no page, nothing opened.
void TestMainWindow::printCommandsDoNothingOnAnEmptyTable()
{
    UiFixture f;
    FFMAIN->StampaTOTALE1Click();
    FFMAIN->StampaHTMLselezione1Click();
    // Neither command asks the desktop to open anything or writes a file into the application
    // directory.
    QVERIFY(f.desktop.opened.isEmpty());
    QVERIFY(f.dir.entries().empty());
}

// "Stampa TOTALE" from the Stampa menu previews every entry and
// returns once the preview is closed, leaving the table on its last record.
void TestMainWindow::stampaTotalePreviewsTheWholeDirectory()
{
    UiFixture f(kThreeEntries);
    QStringList printed;
    QString title;
    UiFixture::whenModal([&] {
        kit::ReportPreview *preview = nullptr;
        // The preview is found among the visible top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<kit::ReportPreview *>(w); p && p->isVisible())
                preview = p;
        QVERIFY(preview);
        // Pages are read only after generation has finished.
        QTRY_VERIFY(!preview->isGenerating());
        title = preview->windowTitle();
        for (const kit::ReportPage &page : preview->document().pages)
            for (std::size_t t = 0; t < page.textCount(); ++t)
                printed << QString::fromLatin1(page.text(t));
        preview->close();
    });
    // The menu action is triggered directly, and the preview callback has closed the preview
    // before this returns.
    FFMAIN->StampaTOTALE1->trigger();
    QCOMPARE(title, TFFQRSTSCAD::ReportTitle());
    for (const char *company : {"ALFA SRL", "BETA SPA", "GAMMA SNC"})
        QVERIFY2(printed.contains(company), company);
    // The report walk leaves the table on its last record, row 2 here.
    QCOMPARE(f.table().currentRow(), f.table().recordCount() - 1);
    QVERIFY(f.messages.isEmpty());
    QVERIFY(f.errors.isEmpty());
}

void TestMainWindow::htmlCommandHandsThePageToTheDesktop()
{
    UiFixture f(kThreeEntries);
    FFMAIN->StampaHTMLselezione1Click();
    // The desktop receives one request whose '|'-separated parts include the page name and the
    // application directory.
    QCOMPARE(f.desktop.opened, QStringList{QStringLiteral("Te02Lst.html||%1|5").arg(appDir())});
    // The written page contains the entries, checked here by the last company.
    const std::string page = f.dir.read(HtmlFileName);
    QVERIFY(page.find("GAMMA SNC") != std::string::npos);
}

void TestMainWindow::stampaMenuAndHiddenDocumentationButtons()
{
    UiFixture f;
    FFMAIN->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFMAIN));
    QMenu *menu = FFMAIN->BBStampa->dropDownMenu();
    // The drop-down of BBStampa is PopupMenu1, whose two actions are listed below.
    QVERIFY(menu == FFMAIN->PopupMenu1);
    QStringList items;
    for (QAction *action : menu->actions())
        items << action->objectName() + QLatin1Char('=') + action->text();
    QCOMPARE(items, (QStringList{"StampaTOTALE1=Stampa TOTALE",
                                 "StampaHTMLselezione1=Stampa HTML (selezione)"}));
    // A click on the left part of the button, at x 20, does not open the menu.
    QTest::mouseClick(FFMAIN->BBStampa, Qt::LeftButton, {}, QPoint(20, 16));
    QVERIFY(!menu->isVisible());
    // A press on the right part, at x 115, opens it. QTRY waits in case it appears only after
    // events are processed.
    QTest::mousePress(FFMAIN->BBStampa, Qt::LeftButton, {}, QPoint(115, 16));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    // Both documentation buttons exist but stay hidden on the shown window.
    QVERIFY(!FFMAIN->BBHelp->isVisible());
    QVERIFY(!FFMAIN->BBInforma->isVisible());
}

// Each row gives the button pressed, a file or folder created in the application directory, and
// the document expected to open. When that is empty the FFINFO window must appear instead, for
// example when only the other button's document exists or when the name belongs to a folder.
void TestMainWindow::documentationButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("opened");
    QTest::newRow("? with its file") << "BBHelp"
                                     << "vlshelp.pdf"
                                     << ""
                                     << "vlshelp.pdf";
    QTest::newRow("i with only the other file") << "BBInforma"
                                                << "vlshelp.pdf"
                                                << ""
                                                << "";
    QTest::newRow("i with its file") << "BBInforma"
                                     << "vlsinfo.pdf"
                                     << ""
                                     << "vlsinfo.pdf";
    QTest::newRow("? with nothing") << "BBHelp"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("a folder is no document") << "BBInforma"
                                             << ""
                                             << "vlsinfo.pdf"
                                             << "";
}

void TestMainWindow::documentationButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, opened);
    UiFixture f;
    if (!file.isEmpty())
        f.dir.write(file.toStdString(), "%PDF-1.4\n");
    if (!folder.isEmpty())
        QDir(appDir()).mkdir(folder);
    bool infoShown = false;
    // The fallback window is expected only when nothing is opened.
    if (opened.isEmpty()) {
        UiFixture::whenModal([&] {
            infoShown = FFINFO->isVisible();
            FFINFO->close();
        });
    }
    if (button == QLatin1String("BBHelp"))
        FFMAIN->BBHelpClick();
    else
        FFMAIN->BBInformaClick();
    QCOMPARE(infoShown, opened.isEmpty());
    // When a document opens, the desktop gets one request built from its name and the application
    // directory.
    QCOMPARE(f.desktop.opened, opened.isEmpty()
                                   ? QStringList()
                                   : QStringList{QStringLiteral("%1||%2|5").arg(opened, appDir())});
}

void TestMainWindow::informationWindowKeepsWhatWasTyped()
{
    UiFixture f;
    QTextEdit *memo = FFINFO->Memo1;
    // The memo starts with its designed text and stays editable.
    QCOMPARE(memo->toPlainText(), QStringLiteral("La documentazione e le informative relative \n"
                                                 "alle evoluzioni dell'velistra sono residenti\n"
                                                 "nel ns. sito web (causa frequenti\n"
                                                 "evoluzioni del software)."));
    QVERIFY(!memo->isReadOnly());
    UiFixture::whenModal([&] {
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, QStringLiteral(" nota"));
        FFINFO->close();
    });
    // With no documents present, BBHelpClick shows FFINFO, where " nota" is typed at the end.
    FFMAIN->BBHelpClick();
    QString second;
    UiFixture::whenModal([&] {
        second = memo->toPlainText();
        FFINFO->close();
    });
    // BBInformaClick shows the same window, which must still carry the typed text.
    FFMAIN->BBInformaClick();
    QVERIFY(second.endsWith(QStringLiteral("evoluzioni del software). nota")));
}

void TestMainWindow::linksOpenTheMakersPages()
{
    UiFixture f;
    FFMAIN->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFMAIN));
    // The link cannot be reached by Tab.
    QVERIFY(!(FFMAIN->cxHyperLinkEdit3->focusPolicy() & Qt::TabFocus));
    QTest::mouseClick(FFMAIN->cxHyperLinkEdit3, Qt::LeftButton);
    // The information window's link is opened without showing that window. The two desktop
    // requests must arrive in the order the links were used.
    FFINFO->cxHyperLinkEdit1->openLink();
    QCOMPARE(f.desktop.opened,
             (QStringList{"http://www.velistra.it", "http://www.velistra.it/documentazione"}));
}

void TestMainWindow::esciClosesTheWindow()
{
    UiFixture f;
    FFMAIN->show();
    QVERIFY(QTest::qWaitForWindowExposed(FFMAIN));
    // A click on Esci leaves the main window hidden.
    QTest::mouseClick(FFMAIN->BBEsci, Qt::LeftButton);
    QVERIFY(!FFMAIN->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
