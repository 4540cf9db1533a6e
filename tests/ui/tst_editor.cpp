/*
 * Drives the entry dialog FMFSCAD through the main window's commands and checks what reaches the
 * table, the messages shown and where the focus lands. Each test builds a UiFixture, usually from
 * a DataFile. It registers a whenModal callback that acts on the dialog while it is shown, then
 * calls the command that opens it (BBInserisciClick, BBModificaClick or OpenForModify). The test
 * inspects record counts, table state and stored values once that call returns. Typing goes
 * through type(), which posts one key press per character to a DBEdit, and fillRequired supplies
 * the three fields that validation demands. Each data-driven slot takes its rows from the matching
 * _data slot.
 */
#include "kit/dbctrls/db_edit.h"
#include "kit/forms/bevel_panel.h"
#include "kit/grid/grid_view.h"
#include "kit/text/codec.h"
#include "windows_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Shared by several tests. A table built from it holds 2 records, so a refused insert leaves the
// count at 2 and a stored one raises it to 3.
const std::string kTwoEntries = DataFile(
    {{"ALFA SRL", "VENDITE", "ROSSI", "", "", "011 1"}, {"BETA SPA", "ACQUISTI", "VERDI"}});

QString focusName()
{
    // When the dialog has no focus widget this yields an empty name, so a comparison against a
    // field name then fails instead of dereferencing null.
    QWidget *w = FMFSCAD->focusWidget();
    return w ? w->objectName() : QString();
}

// Key presses that carry any character, not only those on a US keyboard.
void type(kit::DBEdit *edit, const QString &text)
{
    edit->setFocus();
    for (const QChar c : text) {
        // The character travels only as the event text with Qt::Key_unknown, so accented input
        // such as "forlì" reaches the field without needing a key code. sendEvent delivers
        // synchronously, so the text is in the field when type() returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

// Fills Ditta, Reparto and Nome in that order, the three fields the validation rows check from top
// to bottom.
void fillRequired(const QString &ditta, const QString &reparto, const QString &nome)
{
    type(FMFSCAD->EDITDitta, ditta);
    type(FMFSCAD->EDITREPARTO, reparto);
    type(FMFSCAD->EDITNome, nome);
}

}  // namespace

class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void validationNamesTheTopmostEmptyField_data();
    void validationNamesTheTopmostEmptyField();
    void insertStoresEachEntryAndStartsAnotherUntilEsci();
    void insertOnAnEmptyTable();
    void insertKeyConfirmsOnlyFromTheThirteenFields_data();
    void insertKeyConfirmsOnlyFromTheThirteenFields();
    void insertKeyThatConfirmedGoesNoFurther_data();
    void insertKeyThatConfirmedGoesNoFurther();
    void modifyEnds_data();
    void modifyEnds();
    void modifyOnAnUnavailableRecordSaysSoAndStaysOpen();
    void caseAndMaximumLength_data();
    void caseAndMaximumLength();
    void escapeRestoresAndEnterDoesNothing();
    void tabVisitsTheFieldsThenTheButtons();
    void labelsKeepTheirDesignedPlaces();
};

// Each row gives the three typed values, the one message expected (empty for none) and the field
// expected to hold the focus. In "blanks are empty" three spaces in Reparto count as empty. In
// "all filled" no message appears and the focus is back in EDITDitta because the stored entry is
// followed by a new one.
void TestEditor::validationNamesTheTopmostEmptyField_data()
{
    QTest::addColumn<QString>("ditta");
    QTest::addColumn<QString>("reparto");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "Ditta richiesta !"
                               << "EDITDitta";
    QTest::newRow("only ditta") << "acme"
                                << ""
                                << ""
                                << "Reparto richiesto !"
                                << "EDITREPARTO";
    QTest::newRow("nome missing") << "acme"
                                  << "vendite"
                                  << ""
                                  << "Nominativo richiesto !"
                                  << "EDITNome";
    QTest::newRow("ditta missing") << ""
                                   << "vendite"
                                   << "rossi"
                                   << "Ditta richiesta !"
                                   << "EDITDitta";
    QTest::newRow("blanks are empty") << "acme"
                                      << "   "
                                      << "rossi"
                                      << "Reparto richiesto !"
                                      << "EDITREPARTO";
    QTest::newRow("all filled") << "acme"
                                << "vendite"
                                << "rossi"
                                << ""
                                << "EDITDitta";
}

void TestEditor::validationNamesTheTopmostEmptyField()
{
    QFETCH(QString, ditta);
    QFETCH(QString, reparto);
    QFETCH(QString, nome);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    UiFixture f(kTwoEntries);
    QStringList seen;
    // The callback runs while the dialog opened by BBInserisciClick below is shown, so its checks
    // see the dialog's live state.
    UiFixture::whenModal([&] {
        fillRequired(ditta, reparto, nome);
        // The focus is moved to a field outside the three, so the focus seen afterwards comes from
        // the validation and not from the last typed field.
        FMFSCAD->EDITEmail->setFocus();
        QTest::mouseClick(FMFSCAD->BBInserisci, Qt::LeftButton);
        // The snapshot is taken with the dialog still open. The visibility is "1" in every row, so
        // Conferma leaves the dialog open whether it refused or stored.
        seen << QString::number(f.table().recordCount()) << focusName()
             << QString::number(FMFSCAD->isVisible());
        FMFSCAD->Button2Click();
    });
    FFMAIN->BBInserisciClick();
    QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // Worked case: kTwoEntries holds 2 records, so a refused Conferma keeps "2" and an accepted
    // one gives "3".
    const QString stored = message.isEmpty() ? "3" : "2";
    QCOMPARE(seen, (QStringList{stored, focus, "1"}));
    // Checked again after the dialog has closed, so closing neither drops the stored entry nor
    // adds the pending empty one.
    QCOMPARE(f.table().recordCount(), stored.toULongLong());
}

void TestEditor::insertStoresEachEntryAndStartsAnotherUntilEsci()
{
    UiFixture f(kTwoEntries);
    f.table().moveTo(1);
    QStringList seen;
    UiFixture::whenModal([&] {
        QCOMPARE(f.table().state(), kit::DataSetState::Insert);
        QCOMPARE(focusName(), QStringLiteral("EDITDitta"));
        // The leading spaces are kept and the text is upper-cased, giving "  GAMMA SNC" in row 2.
        fillRequired("  gamma snc", "magazzino", "bruno");
        QTest::mouseClick(FMFSCAD->BBInserisci, Qt::LeftButton);
        // Stored; a new empty entry is pending with the focus back in "Ditta".
        seen << QString::number(f.table().recordCount()) << focusName()
             << FMFSCAD->EDITDitta->text() << QString::number(int(f.table().state()));
        fillRequired("delta", "uffici", "neri");
        type(FMFSCAD->EditTelefono1, "02 55");
        // The Insert key in a telephone field confirms the second entry, as Conferma did, raising
        // the count from 3 to 4.
        QTest::keyClick(FMFSCAD->EditTelefono1, Qt::Key_Insert);
        seen << QString::number(f.table().recordCount());
        // Esci ends the session with a third, empty entry pending, and that entry is not stored.
        QTest::mouseClick(FMFSCAD->BBEsci, Qt::LeftButton);
    });
    FFMAIN->BBInserisciClick();
    QCOMPARE(seen, (QStringList{"3", "EDITDitta", "",
                                QString::number(int(kit::DataSetState::Insert)), "4"}));
    // Two entries stored, the empty third one discarded, the earlier entry current again.
    QCOMPARE(f.table().recordCount(), 4u);
    QCOMPARE(f.table().state(), kit::DataSetState::Browse);
    QCOMPARE(f.table().currentRow(), 1u);
    QCOMPARE(f.value(2, "ditta"), "  GAMMA SNC");  // trimmed only for the test
    QCOMPARE(f.value(2, "nome"), "BRUNO");
    QCOMPARE(f.value(3, "ditta"), "DELTA");
    QCOMPARE(f.value(3, "telefono1"), "02 55");
    // Each newly stored row, 2 and 3, must get a NumScad of exactly 12 decimal digits.
    for (std::size_t row : {2u, 3u}) {
        const std::string key = f.value(row, "NumScad");
        QCOMPARE(key.size(), 12u);
        QVERIFY(key.find_first_not_of("0123456789") == std::string::npos);
    }
}

void TestEditor::insertOnAnEmptyTable()
{
    // A fixture without data starts from an empty table, so the first stored entry lands in row 0.
    UiFixture f;
    UiFixture::whenModal([&] {
        fillRequired("acme", "vendite", "rossi");
        FMFSCAD->Button1Click();
        // Closing the window itself rather than using a button must still leave the table in
        // Browse with the entry that Button1Click stored.
        FMFSCAD->close();  // through the frame
    });
    FFMAIN->BBInserisciClick();
    QCOMPARE(f.table().recordCount(), 1u);
    QCOMPARE(f.table().state(), kit::DataSetState::Browse);
    QCOMPARE(f.value(0, "ditta"), "ACME");
}

// The Insert key confirms from the fields after Ditta, Reparto and Nome in tab order, with or
// without Ctrl, Shift or Alt. In those three first fields it never confirms, even with Shift.
void TestEditor::insertKeyConfirmsOnlyFromTheThirteenFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("confirms");
    QTest::newRow("first telephone") << "EditTelefono1" << Qt::KeyboardModifiers() << true;
    QTest::newRow("e-mail with Ctrl")
        << "EDITEmail" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("last hour with Shift")
        << "EDITPMaore" << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("province with Alt")
        << "EDITProvincia" << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    QTest::newRow("ditta") << "EDITDitta" << Qt::KeyboardModifiers() << false;
    QTest::newRow("reparto") << "EDITREPARTO" << Qt::KeyboardModifiers() << false;
    QTest::newRow("nome with Shift")
        << "EDITNome" << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
}

void TestEditor::insertKeyConfirmsOnlyFromTheThirteenFields()
{
    QFETCH(QString, field);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, confirms);
    UiFixture f;
    UiFixture::whenModal([&] {
        fillRequired("acme", "vendite", "rossi");
        auto *edit = FMFSCAD->findChild<kit::DBEdit *>(field);
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Insert, modifiers);
        // Button2Click ends the dialog, so on the empty table the count is 1 only if the Insert
        // key itself stored the entry.
        FMFSCAD->Button2Click();
    });
    FFMAIN->BBInserisciClick();
    QCOMPARE(f.table().recordCount(), confirms ? 1u : 0u);
}

void TestEditor::insertKeyThatConfirmedGoesNoFurther_data()
{
    QTest::addColumn<bool>("modify");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("modify, Shift+Insert") << true << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("modify, Insert") << true << Qt::KeyboardModifiers();
    QTest::newRow("insert, Shift+Insert") << false << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("insert, Insert") << false << Qt::KeyboardModifiers();
}

// Shift+Insert is also the paste key: once it has confirmed, the clipboard must land neither in
// the entry just stored (modify: the closed dialog's field would post it on the way back) nor in
// the next new entry (insert).
void TestEditor::insertKeyThatConfirmedGoesNoFurther()
{
    // The modify rows edit record 1 through BBModificaClick, and the insert rows add a new entry
    // through BBInserisciClick.
    QFETCH(bool, modify);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    UiFixture f(kTwoEntries);
    f.table().moveTo(1);
    // The clipboard holds a distinctive text, so any paste triggered by Shift+Insert would show up
    // in a field or a stored value.
    QApplication::clipboard()->setText(QStringLiteral("INCOLLATO"));
    QString nextEntry;
    UiFixture::whenModal([&] {
        // Only an insert needs the required fields. A modify starts from the complete stored
        // record.
        if (!modify)
            fillRequired("gamma", "magazzino", "bruno");
        type(FMFSCAD->EDITFax1, "06 1");
        QTest::keyClick(FMFSCAD->EDITFax1, Qt::Key_Insert, modifiers);
        if (!modify) {
            // The texts of every field of the fresh entry are concatenated. An empty result means
            // none of them received the pasted text.
            for (kit::DBEdit *edit : FMFSCAD->findChildren<kit::DBEdit *>())
                nextEntry += edit->text();
            // Only the insert session needs an explicit end here. In modify the confirming Insert
            // key already ended the dialog.
            FMFSCAD->Button2Click();
        }
    });
    if (modify)
        FFMAIN->BBModificaClick();
    else
        FFMAIN->BBInserisciClick();
    // Modify keeps the count at 2, while insert adds one record, giving 3, with the fax in row 2.
    QCOMPARE(f.table().recordCount(), modify ? 2u : 3u);
    QCOMPARE(f.value(modify ? 1 : 2, "fax1"), "06 1");
    QCOMPARE(nextEntry, QString());
    // After a modify the closed dialog's field still shows the stored "06 1" and not the clipboard
    // text. After an insert it has been emptied for the next entry.
    QCOMPARE(FMFSCAD->EDITFax1->text(), modify ? QStringLiteral("06 1") : QString());
    QCOMPARE(f.table().state(), kit::DataSetState::Browse);
}

// The column "how" names the way the dialog is ended, "stored" says whether the edit reaches row
// 1, and "result" is the value OpenForModify must return. In "Conferma blank" Ditta is cleared, so
// the confirm is refused and the dialog is then closed.
void TestEditor::modifyEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("result");
    QTest::newRow("Conferma") << "Conferma" << true << true;
    QTest::newRow("Insert key") << "Insert" << true << true;
    QTest::newRow("Enter on Conferma") << "Enter BBInserisci" << true << true;
    QTest::newRow("keypad Enter on Conferma") << "keypad BBInserisci" << true << true;
    QTest::newRow("Enter on Esci") << "Enter BBEsci" << false << false;
    QTest::newRow("Esci") << "Esci" << false << false;
    QTest::newRow("frame close") << "close" << false << false;
    QTest::newRow("Conferma refused") << "Conferma blank" << false << false;
}

void TestEditor::modifyEnds()
{
    QFETCH(QString, how);
    QFETCH(bool, stored);
    QFETCH(bool, result);
    UiFixture f(kTwoEntries);
    f.table().moveTo(1);
    UiFixture::whenModal([&] {
        // OpenForModify puts the table in Edit on current row 1, the VERDI record.
        QCOMPARE(f.table().state(), kit::DataSetState::Edit);
        QCOMPARE(FMFSCAD->EDITNome->text(), QStringLiteral("VERDI"));
        // The typed text is appended to the existing name and upper-cased, giving "VERDI LUCA"
        // when the edit is stored.
        type(FMFSCAD->EDITNome, " luca");
        type(FMFSCAD->EDITFax1, "06 1");
        if (how == QLatin1String("Conferma")) {
            QTest::mouseClick(FMFSCAD->BBInserisci, Qt::LeftButton);
        } else if (how == QLatin1String("Insert")) {
            QTest::keyClick(FMFSCAD->EDITFax1, Qt::Key_Insert);
        } else if (how.startsWith(QLatin1String("Enter")) ||
                   how.startsWith(QLatin1String("keypad"))) {
            // A focused button takes Enter as it takes Space.
            auto *button = FMFSCAD->findChild<QPushButton *>(how.section(QLatin1Char(' '), 1));
            button->setFocus();
            if (how.startsWith(QLatin1String("keypad")))
                QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
            else
                QTest::keyClick(button, Qt::Key_Return);
        } else if (how == QLatin1String("Esci")) {
            QTest::mouseClick(FMFSCAD->BBEsci, Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            FMFSCAD->close();
        } else {
            // This branch serves only "Conferma blank": with Ditta empty, Button1Click is refused
            // and the dialog stays visible until it is closed.
            FMFSCAD->EDITDitta->clear();
            FMFSCAD->Button1Click();
            QVERIFY(FMFSCAD->isVisible());
            FMFSCAD->close();
        }
    });
    // The dialog is opened directly here, and the return value is true only for the endings that
    // stored the edit.
    QCOMPARE(FMFSCAD->OpenForModify(), result);
    // EditorMode must read 2 after every ending, stored or not.
    QCOMPARE(FMFSCAD->EditorMode, 2);
    QCOMPARE(f.table().state(), kit::DataSetState::Browse);
    QCOMPARE(f.table().recordCount(), 2u);
    QCOMPARE(f.value(1, "nome"), stored ? "VERDI LUCA" : "VERDI");
    QCOMPARE(f.value(1, "fax1"), stored ? "06 1" : "");
    // Row 0 must be untouched whichever way the dialog ended.
    QCOMPARE(f.value(0, "nome"), "ROSSI");
}

void TestEditor::modifyOnAnUnavailableRecordSaysSoAndStaysOpen()
{
    UiFixture f(kTwoEntries);
    // With the grid detached, the only failure that can occur comes from the closed table.
    FFMAIN->cxGrid1->setDataSource(nullptr);  // the grid is not what this is about
    f.table().close();                        // every operation on the table now fails
    bool open = false;
    UiFixture::whenModal([&] {
        // The dialog is still shown for the unavailable row, and the callback records that before
        // ending it.
        open = FMFSCAD->isVisible();
        FMFSCAD->Button2Click();
    });
    QCOMPARE(FMFSCAD->OpenForModify(), false);
    QVERIFY(open);
    // Exactly one message is expected, reporting the unavailable row.
    QCOMPARE(f.messages, QStringList{QStringLiteral("Riga non disponibile !")});
}

// Worked limits: 40 nines become 35, 70 X become 60 lower-case x, 55 a become 50 A, "torino" keeps
// 2 letters as "TO", and "08:30:00" keeps 5 characters as "08:30". Localita is upper-cased and
// e-mail lower-cased.
void TestEditor::caseAndMaximumLength_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::newRow("upper") << "EDITLocalita" << QString::fromUtf8("forlì") << "localita"
                           << QString::fromUtf8("FORLÌ");
    QTest::newRow("e-mail lower") << "EDITEmail"
                                  << "Mario.Rossi@ACME.it"
                                  << "e_mail"
                                  << "mario.rossi@acme.it";
    QTest::newRow("province 2") << "EDITProvincia"
                                << "torino"
                                << "provincia"
                                << "TO";
    QTest::newRow("hour 5") << "EDITAMDaOre"
                            << "08:30:00"
                            << "am_daore"
                            << "08:30";
    QTest::newRow("phone 35") << "EDITCellulare2" << QString(40, QLatin1Char('9')) << "cellulare2"
                              << QString(35, QLatin1Char('9'));
    QTest::newRow("e-mail 60") << "EDITEmail" << QString(70, QLatin1Char('X')) << "e_mail"
                               << QString(60, QLatin1Char('x'));
    QTest::newRow("ditta 50") << "EDITDitta" << QString(55, QLatin1Char('a')) << "ditta"
                              << QString(50, QLatin1Char('A'));
}

void TestEditor::caseAndMaximumLength()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    UiFixture f;
    UiFixture::whenModal([&] {
        fillRequired("acme", "vendite", "rossi");
        // The field is cleared first because fillRequired has already filled it in the "ditta 50"
        // row, and otherwise the typed text would be added to that value.
        FMFSCAD->findChild<kit::DBEdit *>(field)->clear();
        type(FMFSCAD->findChild<kit::DBEdit *>(field), typed);
        // Button1Click stores the entry, and Button2Click then ends the session without storing
        // the empty entry that follows.
        FMFSCAD->Button1Click();
        FMFSCAD->Button2Click();
    });
    FFMAIN->BBInserisciClick();
    QCOMPARE(f.table().recordCount(), 1u);
    // Stored bytes are decoded as CP1252 so that "FORLÌ" compares as text. The column name is
    // converted to Latin-1 for the fixture's lookup.
    QCOMPARE(kit::fromCp1252(f.value(0, column.toLatin1().constData())), stored);
}

void TestEditor::escapeRestoresAndEnterDoesNothing()
{
    // With no row moved to, Modifica edits record 0 (ALFA SRL / ROSSI).
    UiFixture f(kTwoEntries);
    UiFixture::whenModal([&] {
        type(FMFSCAD->EDITNome, "xyz");
        // Escape reverts the field to its stored value and leaves that value selected.
        QTest::keyClick(FMFSCAD->EDITNome, Qt::Key_Escape);
        QCOMPARE(FMFSCAD->EDITNome->text(), QStringLiteral("ROSSI"));
        QCOMPARE(FMFSCAD->EDITNome->selectedText(), QStringLiteral("ROSSI"));
        // Entering a field selects its text, so typing would replace it.
        QCOMPARE(FMFSCAD->EDITDitta->selectedText(), QStringLiteral("ALFA SRL"));
        // End drops the selection, so the "!" that follows is appended instead of replacing "ALFA
        // SRL".
        QTest::keyClick(FMFSCAD->EDITDitta, Qt::Key_End);
        type(FMFSCAD->EDITDitta, "!");
        // Return in a field neither confirms nor closes, so the table is still in Edit afterwards.
        QTest::keyClick(FMFSCAD->EDITDitta, Qt::Key_Return);
        QTest::keyClick(FMFSCAD->BBInserisci, Qt::Key_Escape);  // no cancel button either
        QVERIFY(FMFSCAD->isVisible());
        QCOMPARE(f.table().state(), kit::DataSetState::Edit);
        FMFSCAD->Button1Click();
    });
    FFMAIN->BBModificaClick();
    // No message appears because the edited record still has all three required fields.
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.value(0, "ditta"), "ALFA SRL!");
    QCOMPARE(f.value(0, "nome"), "ROSSI");
}

void TestEditor::tabVisitsTheFieldsThenTheButtons()
{
    UiFixture f;
    QStringList order;
    QWidget *w = FMFSCAD->EDITDitta;
    // The focus chain is walked once round from EDITDitta, keeping only named widgets that accept
    // Tab. The expected 16 fields end with the two buttons.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != FMFSCAD->EDITDitta);
    QCOMPARE(order,
             (QStringList{"EDITDitta", "EDITREPARTO", "EDITNome", "EditTelefono1", "EDITTelefono2",
                          "EDITFax1", "EDITFax2", "EDITCellulare1", "EDITCellulare2", "EDITEmail",
                          "EDITLocalita", "EDITProvincia", "EDITAMDaOre", "EDITAMaore",
                          "EDITPMDaore", "EDITPMaore", "BBInserisci", "BBEsci"}));
}

// Each caption keeps its designed box whatever face stands in for the designed one, and its
// text fits in that box, so neighbouring captions never run into each other.
void TestEditor::labelsKeepTheirDesignedPlaces()
{
    UiFixture f;
    FMFSCAD->ensurePolished();
    // Each rectangle is x, y, width and height in Panel2's coordinates, for example Ditta at (8,
    // 24) with a box 35 by 15.
    const std::vector<std::pair<QString, QRect>> designed = {
        {"Ditta", {8, 24, 35, 15}},
        {"Reparto", {8, 48, 49, 15}},
        {"Cognome/Nome", {8, 80, 84, 15}},
        {QString::fromUtf8("1°/2° Telefono"), {8, 120, 98, 15}},
        {QString::fromUtf8("1°/2° Fax"), {8, 144, 63, 15}},
        {QString::fromUtf8("1°/2° Cellulare"), {8, 168, 105, 15}},
        {"E-mail", {8, 196, 42, 15}},
        {QString::fromUtf8("Località/Prov."), {8, 244, 98, 15}},
        {"Orari", {440, 244, 35, 15}},
        {"____ AM ____", {479, 220, 84, 15}},
        {"____ PM ____", {567, 220, 84, 15}},
    };
    const QList<QLabel *> labels = FMFSCAD->Panel2->findChildren<QLabel *>();
    // The counts must match (11), so Panel2 may hold no caption beyond those listed.
    QCOMPARE(labels.size(), qsizetype(designed.size()));
    for (const auto &[caption, rect] : designed) {
        QLabel *label = nullptr;
        // When several labels share a caption, the last one found is the one checked.
        for (QLabel *l : labels)
            if (l->text() == caption)
                label = l;
        QVERIFY2(label, qPrintable(caption));
        QCOMPARE(label->geometry(), rect);
        const QFontMetrics metrics(label->font());
        // The caption's advance and the font's height must fit inside the designed box.
        QVERIFY2(metrics.horizontalAdvance(caption) <= rect.width(), qPrintable(caption));
        QVERIFY2(metrics.height() <= rect.height(), qPrintable(caption));
    }
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
