// The Italian texts installed over the grid's English ones: how the look-up behaves, and each
// place the texts show on the real grid, filter panel, drop-down and dialogs.
#include "texts/UCXTRANSLATE.h"

#include "kit/dataset/data_source.h"
#include "kit/dataset/mem_table.h"
#include "kit/grid/filter_builder.h"
#include "kit/grid/filter_builder_dialog.h"
#include "kit/grid/filter_controller.h"
#include "kit/grid/filter_custom_dialog.h"
#include "kit/grid/filter_description.h"
#include "kit/grid/filter_panel.h"
#include "kit/grid/grid_view.h"
#include "tests/kit/forms/desktop_stub.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

using namespace kit;

// Registers FilterNode as a metatype so QTest data columns can hold it.
Q_DECLARE_METATYPE(kit::FilterNode)
using Op = FilterOperator;

namespace {

// Collects a combo box's item texts in order, for comparing with expected lists.
QStringList itemTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Skips separators, so menus compare by their entries alone.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

// The two columns that the dialogs and descriptions use. FilterNode::condition refers to them by
// index: 0 is Ditta, 1 is PR.
const std::vector<FilterColumn> kColumns = {{"ditta", "Ditta", 1, false},
                                            {"provincia", "PR", 2, false}};

}  // namespace

// Each slot checks one place where the installed texts must show, or must not.
class TestGridTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tableHasNoTwoEqualKeys();
    void lookUp_data();
    void lookUp();
    void qtDialogsKeepTheirTexts();
    void emptyGridAndGroupByBox();
    void columnDropDown();
    void filterPanel();
    void customFilterDialog();
    void filterBuilderDialog();
    void operatorNames();
    void description_data();
    void description();
};

void TestGridTexts::initTestCase()
{
    InstallGridTexts();
    // Calling it twice means every later check also shows that a repeat install leaves the texts
    // intact.
    InstallGridTexts();  // a second call changes nothing
}

// Case-folded keys from both tables go into one set. The set has as many keys as the two tables
// have pairs only if no two English texts differ just by letter case, as the case-insensitive
// look-up needs.
void TestGridTexts::tableHasNoTwoEqualKeys()
{
    QSet<QString> keys;
    for (const GridTextPair &pair : GridTextTable)
        keys.insert(QString::fromUtf8(pair.english).toCaseFolded());
    for (const GridTextPair &pair : ScreenReaderTextTable)
        keys.insert(QString::fromUtf8(pair.english).toCaseFolded());
    QCOMPARE(keys.size(), qsizetype(GridTextTable.size() + ScreenReaderTextTable.size()));
}

// Each row gives a translation context, an English text and the text expected back.
void TestGridTexts::lookUp_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("shown");
    QTest::newRow("exact") << "kit::Grid"
                           << "Cancel"
                           << "Annulla";
    // A key matches whatever the letter case of the text asked for.
    QTest::newRow("other case") << "kit::Grid"
                                << "cLEAR &aLL"
                                << "Azzera tutto";
    // The expected result keeps the English words but puts spaces inside the parentheses.
    QTest::newRow("file types") << "kit::Grid"
                                << "Filters (*.flt)|*.flt"
                                << "Filters ( *.flt )|*.flt";
    QTest::newRow("screen reader: button") << "kit::Grid"
                                           << "Remove filter"
                                           << "Rimuovi filtro";
    QTest::newRow("screen reader: sort order") << "kit::Grid"
                                               << "sorted descending"
                                               << "ordinamento decrescente";
    // Only a whole text matches; a text that merely begins with a key comes back unchanged.
    QTest::newRow("part of a text is no match") << "kit::Grid"
                                                << "Cancel all"
                                                << "Cancel all";
    QTest::newRow("not covered") << "kit::Grid"
                                 << "Custom Filter"
                                 << "Custom Filter";
    QTest::newRow("not covered: not") << "kit::Grid"
                                      << "not"
                                      << "not";
    // The same English text in a context other than kit::Grid is not replaced.
    QTest::newRow("other context") << "QPlatformTheme"
                                   << "Cancel"
                                   << "Cancel";
}

// Goes through QCoreApplication::translate, so each row is checked the way Qt's own look-up sees
// it.
void TestGridTexts::lookUp()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, shown);
    // The byte arrays stay alive while their constData pointers are in use.
    const QByteArray c = context.toUtf8(), e = english.toUtf8();
    QCOMPARE(QCoreApplication::translate(c.constData(), e.constData()), shown);
}

// Qt's own message box keeps its English buttons after the grid texts are installed.
void TestGridTexts::qtDialogsKeepTheirTexts()
{
    QMessageBox box(QMessageBox::Question, "Velistra", "Confermi cancellazione nominativo ?",
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QString("&Yes"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QString("&No"));
}

void TestGridTexts::emptyGridAndGroupByBox()
{
    // Static texts shown on an empty grid and in its group-by box.
    QCOMPARE(GridView::emptyText(), QString("<Nessuna riga da mostrare>"));
    QCOMPARE(GridView::groupByBoxHint(),
             QString("Per raggruppare per una colonna trascinarla qui.."));
}

void TestGridTexts::columnDropDown()
{
    // BETA has a provincia and ACME leaves it empty. The expected lists show the blank and
    // non-blank entries only for column 1, and only MI as a value.
    MemTable table({{"ditta", 50}, {"provincia", 2}}, "", "RecId");
    table.open();
    const std::string_view a[] = {"ACME", ""}, b[] = {"BETA", "MI"};
    table.appendStored(a);
    table.appendStored(b);
    DataSource source(&table);
    GridView view;
    GridColumn ditta;
    ditta.name = "ditta";
    ditta.caption = "Ditta";
    ditta.fieldName = "ditta";
    view.addColumn(ditta);
    GridColumn pr = ditta;
    pr.name = "provincia";
    pr.caption = "PR";
    pr.fieldName = "provincia";
    view.addColumn(pr);
    view.setDataSource(&source);
    // Parented to the view, so Qt deletes it with the view.
    auto *controller = new GridFilterController(&view);
    view.show();

    // Opens the drop-down for a column, reads its entries joined by '|', and hides it again so the
    // next call starts closed.
    auto entries = [&](int column) {
        controller->openColumnDropDown(column, QRect(0, 0, 60, 20));
        QStringList texts;
        const auto *model = controller->dropDown()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            texts << model->index(i, 0).data().toString();
        controller->dropDown()->hide();
        return texts.join('|');
    };
    QCOMPARE(entries(0), QString("(Tutti)|(Personalizza...)|ACME|BETA"));
    QCOMPARE(entries(1), QString("(Tutti)|(Personalizza...)|(Vuoti)|(NonVuoti)|MI"));

    // The panel under the grid, once a filter on two columns is set.
    controller->setFilter(
        FilterNode::group(FilterGroupOperator::And, {FilterNode::condition(0, Op::Equal, {"ACME"}),
                                                     FilterNode::condition(1, Op::Blank)}));
    // Setting a two-column filter fills the panel with its description in the Italian texts.
    QCOMPARE(controller->panel()->filterText(),
             QString("Ditta e' uguale a \"ACME\" AND PR e' vuoto"));
    QCOMPARE(controller->panel()->customizeButton()->text(), QString("Filtra..."));
}

void TestGridTexts::filterPanel()
{
    FilterPanel panel;
    // With no filter set, the panel shows its placeholder text.
    QCOMPARE(panel.filterText(), QString("<Nessun filtro>"));
    QCOMPARE(panel.customizeButton()->text(), QString("Filtra..."));
}

void TestGridTexts::customFilterDialog()
{
    FilterCustomDialog dialog(kColumns, 0);
    // The title stays English because no table entry covers it, as the "not covered" look-up row
    // also shows.
    QCOMPARE(dialog.windowTitle(), QString("Custom Filter"));
    QCOMPARE(dialog.headingLabel()->text(), QString("Mostra le righe dove:"));
    QCOMPARE(dialog.hintLabel(0)->text(),
             QString("Usa _ per rappresentare ogni singolo carattere"));
    QCOMPARE(dialog.hintLabel(1)->text(),
             QString("Usa % per rappresentare qualsiasi serie di caratteri"));
    QCOMPARE(dialog.okButton()->text(), QString("OK"));
    QCOMPARE(dialog.cancelButton()->text(), QString("Annulla"));
    QCOMPARE(dialog.andButton()->text(), QString("AND"));
    QCOMPARE(dialog.orButton()->text(), QString("OR"));
    const QStringList ops = itemTexts(dialog.operatorBox(0));
    QVERIFY(ops.contains("e' uguale a"));
    QVERIFY(ops.contains("non comincia con"));
    // "like" has no table entry, so it stays in English.
    QVERIFY(ops.contains("like"));  // not in the table: stays English
    // Picks the second operator and a value that the dialog is expected to reject, so that its
    // error text shows.
    dialog.operatorBox(0)->setCurrentIndex(1);
    dialog.valueBox(0)->setEditText(QString::fromUtf8("\u4E00"));
    dialog.okButton()->click();
    QCOMPARE(dialog.errorLabel()->text(), QString("Valore non valido"));
}

void TestGridTexts::filterBuilderDialog()
{
    FilterBuilderDialog dialog(kColumns);
    FilterBuilder *builder = dialog.builder();
    // The title carries the default filter file name.
    QCOMPARE(dialog.windowTitle(), QString("Generazione filtro - [untitled.flt]"));
    QCOMPARE(dialog.saveAsButton()->text(), QString("&Salva come..."));
    QCOMPARE(dialog.openButton()->text(), QString("A&pri..."));
    QCOMPARE(dialog.okButton()->text(), QString("OK"));
    QCOMPARE(dialog.cancelButton()->text(), QString("Annulla"));
    QCOMPARE(dialog.applyButton()->text(), QString("&Applica"));
    QCOMPARE(actionTexts(builder->rowMenu(0)),
             QStringList({"Aggiungi una &Condizione", "Aggiungi &Gruppo"}));

    // After one addGroup, the checks expect row 0 to be the root group, row 1 the new subgroup,
    // row 2 a condition inside it and row 3 the line for adding a condition.
    builder->addGroup({});
    QCOMPARE(builder->rowWidget(0)->findChild<QLabel *>("rootCaption")->text(), QString("Filtra"));
    QCOMPARE(builder->rowWidget(0)->findChild<QLabel *>("groupCaption")->text(),
             QString("<Gruppo principale>"));
    QCOMPARE(builder->rowWidget(1)->findChild<QLabel *>("groupCaption")->text(),
             QString("<Sottogruppo>"));
    QCOMPARE(builder->rowWidget(0)->findChild<QToolButton *>("groupOperator")->text(),
             QString("AND"));
    QCOMPARE(actionTexts(builder->rowMenu(0)).back(), QString("Azzera tutto"));
    QCOMPARE(actionTexts(builder->rowMenu(1)).back(), QString("&Rimuovi Riga"));
    QCOMPARE(actionTexts(builder->rowMenu(2)),
             QStringList({"Aggiungi una &Condizione", "Aggiungi &Gruppo", "&Rimuovi Riga"}));
    QCOMPARE(builder->rowWidget(3)->findChild<QLabel *>("addConditionLabel")->text(),
             QString("premi qui per aggiungere una nuova condizione"));
    auto *value = builder->rowWidget(2)->findChild<QLineEdit *>("valueEdit1");
    QCOMPARE(value->placeholderText(), QString("<vuoto>"));
    QCOMPARE(builder->rowWidget(2)->findChild<QComboBox *>("operatorBox")->currentText(),
             QString("e' uguale a"));
    // The same rejected value as in the custom dialog. Here it shows as the field's tooltip and,
    // after OK, in the error label.
    value->setText(QString::fromUtf8("\u4E00"));
    QCOMPARE(value->toolTip(), QString("Valore non valido"));
    dialog.okButton()->click();
    QCOMPARE(dialog.errorLabel()->text(), QString("Valore non valido"));

    QStringList asked;
    // Records the title and the file-type filter of each file dialog it is asked for.
    auto record = [&](QWidget *, const QString &title, const QString &filter, const QString &) {
        asked << title << filter;
        return QString();
    };
    // The stub's openFileNames and saveFileNames hooks stand in for the file dialogs that the
    // buttons open.
    DesktopStub desktop;
    desktop.openFileNames = record;
    desktop.saveFileNames = record;
    dialog.saveAsButton()->click();
    dialog.openButton()->click();
    // Save comes first, then open: the order of the two clicks.
    QCOMPARE(asked, QStringList({"Salva in un file il filtro attivo", "Filters ( *.flt )",
                                 "Apri un filtro esistente", "Filters ( *.flt )"}));
}

void TestGridTexts::operatorNames()
{
    // The expected names in the order allFilterOperators() yields them. The relative-date names
    // from last week onward stay English.
    const QStringList italian = {"e' uguale a",    "e' diverso da",
                                 "e' minore di",   "e' minore o uguale a",
                                 "e' maggiore di", "e' maggiore o uguale a",
                                 "nel range tra",  "fuori dal range tra",
                                 "incluso",        "non incluso",
                                 "like",           "not like",
                                 "comincia con",   "non comincia con",
                                 "finisce con",    "non finisce con",
                                 "contiene",       "non contiene",
                                 "e' vuoto",       "non e' vuoto",
                                 "e' ieri",        "e' oggi",
                                 "e' domani",      "is last week",
                                 "is last month",  "is last year",
                                 "is this week",   "is this month",
                                 "is this year",   "is next week",
                                 "is next month",  "is next year"};
    QStringList shown;
    for (const Op op : allFilterOperators())
        shown << filterOperatorText(op);
    QCOMPARE(shown, italian);
    // The builder's operator list is the same.
    FilterBuilderDialog dialog(kColumns);
    // The new condition is row 1, after the root row.
    dialog.builder()->addCondition({});
    QCOMPARE(itemTexts(dialog.builder()->rowWidget(1)->findChild<QComboBox *>("operatorBox")),
             italian);
}

void TestGridTexts::description_data()
{
    QTest::addColumn<FilterNode>("filter");
    QTest::addColumn<QString>("text");
    const FilterNode acme = FilterNode::condition(0, Op::Equal, {"ACME"});
    // A Like pattern with a leading % is described as "ends with"; %CM% below is described as
    // "contains".
    QTest::newRow("two columns") << FilterNode::group(
                                        FilterGroupOperator::And,
                                        {acme, FilterNode::condition(1, Op::Like, {"%I"})})
                                 << "Ditta e' uguale a \"ACME\" AND PR finisce con \"I\"";
    QTest::newRow("not stays lower case")
        << FilterNode::group(FilterGroupOperator::NotOr,
                             {acme, FilterNode::condition(1, Op::NotLike, {"M%"})})
        << "not (Ditta e' uguale a \"ACME\" OR PR non comincia con \"M\")";
    QTest::newRow("range") << FilterNode::condition(0, Op::NotBetween, {"A", "C"})
                           << "Ditta fuori dal range tra \"A\" AND \"C\"";
    // An empty value is described with the word blank instead of quotes.
    QTest::newRow("blank value") << FilterNode::condition(1, Op::Equal, {""})
                                 << "PR e' uguale a blank";
    QTest::newRow("contains") << FilterNode::condition(0, Op::Like, {"%CM%"})
                              << "Ditta contiene \"CM\"";
}

void TestGridTexts::description()
{
    QFETCH(FilterNode, filter);
    QFETCH(QString, text);
    // describeFilter takes the column captions from kColumns by index.
    QCOMPARE(describeFilter(filter, kColumns), text);
}

// QTEST_MAIN supplies main(). The moc file included after it is needed because the test class is
// declared in this source file.
QTEST_MAIN(TestGridTexts)
#include "tst_grid_texts.moc"
