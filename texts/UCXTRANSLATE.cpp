/*
 * Holds the Italian texts for the grid and a translator that serves them. Both tables are loaded
 * into one hash keyed by the case-folded English text. The translator answers only the grid's
 * context. InstallGridTexts creates the translator as a child of the running application and
 * installs it once per application object. Any text the translator does not answer is left to Qt's
 * other translators or to the source text.
 */
#include "texts/UCXTRANSLATE.h"

#include "kit/grid/filter_operator.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <span>

namespace {

using Op = kit::FilterOperator;

// The operators are named as the grid names them, from its table of operators.
constexpr const char *name(Op op) noexcept
{
    return kit::filterOperatorName(op);
}

}  // namespace

// Order does not matter for lookup, but two English texts that fold to the same key keep only the
// pair added last, since QHash::insert replaces.
const std::array<GridTextPair, 53> GridTextTable = {{
    // filter builder and its dialog
    {"Filter", "Filtra"},
    {"Add &Condition", "Aggiungi una &Condizione"},
    {"Add &Group", "Aggiungi &Gruppo"},
    {"&Remove Row", "&Rimuovi Riga"},
    {"Clear &All", "Azzera tutto"},
    {"press the button to add a new condition", "premi qui per aggiungere una nuova condizione"},
    {"applies to the following conditions", "<Sottogruppo>"},
    {"<root>", "<Gruppo principale>"},
    {"<empty>", "<vuoto>"},
    {"Invalid value", "Valore non valido"},
    {"Filter builder", "Generazione filtro"},
    {"Open an existing filter", "Apri un filtro esistente"},
    {"Save the active filter to file", "Salva in un file il filtro attivo"},
    {"&Save As...", "&Salva come..."},
    {"&Open...", "A&pri..."},
    {"&Apply", "&Applica"},
    {"Cancel", "Annulla"},
    {"Filters (*.flt)|*.flt", "Filters ( *.flt )|*.flt"},
    // custom filter dialog
    {"Show rows where:", "Mostra le righe dove:"},
    {"Use", "Usa"},
    {"to represent any single character", "per rappresentare ogni singolo carattere"},
    {"to represent any series of characters", "per rappresentare qualsiasi serie di caratteri"},
    // filter operators and the words of a filter's description
    {name(Op::Equal), "e' uguale a"},
    {name(Op::NotEqual), "e' diverso da"},
    {name(Op::Less), "e' minore di"},
    {name(Op::LessEqual), "e' minore o uguale a"},
    {name(Op::Greater), "e' maggiore di"},
    {name(Op::GreaterEqual), "e' maggiore o uguale a"},
    {name(Op::Between), "nel range tra"},
    {name(Op::NotBetween), "fuori dal range tra"},
    {name(Op::In), "incluso"},
    {name(Op::NotIn), "non incluso"},
    {name(Op::Yesterday), "e' ieri"},
    {name(Op::Today), "e' oggi"},
    {name(Op::Tomorrow), "e' domani"},
    {"and", "AND"},
    {"or", "OR"},
    {name(Op::Blank), "e' vuoto"},
    {name(Op::NotBlank), "non e' vuoto"},
    {name(Op::BeginsWith), "comincia con"},
    {name(Op::NotBeginsWith), "non comincia con"},
    {name(Op::EndsWith), "finisce con"},
    {name(Op::NotEndsWith), "non finisce con"},
    {name(Op::Contains), "contiene"},
    {name(Op::NotContains), "non contiene"},
    {"(All)", "(Tutti)"},
    {"(Custom...)", "(Personalizza...)"},
    {"(Blanks)", "(Vuoti)"},
    {"(NonBlanks)", "(NonVuoti)"},
    // grid
    {"<No data to display>", "<Nessuna riga da mostrare>"},
    {"<Filter is Empty>", "<Nessun filtro>"},
    {"Drag a column header here to group by that column",
     "Per raggruppare per una colonna trascinarla qui.."},
    {"Customize...", "Filtra..."},
}};

// Added after GridTextTable, so on a clash of English texts these pairs win.
const std::array<GridTextPair, 5> ScreenReaderTextTable = {{
    {"Remove filter", "Rimuovi filtro"},
    {"Enable filter", "Attiva filtro"},
    {"Recent filters", "Filtri recenti"},
    {"sorted ascending", "ordinamento crescente"},
    {"sorted descending", "ordinamento decrescente"},
}};

namespace {

// Compared byte for byte with qstrcmp, unlike the source texts, so a context differing only in
// letter case gets no translation.
constexpr const char *kGridContext = "kit::Grid";

// Answers the grid's context alone, from the table, whole texts compared without regard to case.
class GridTextTranslator : public QTranslator {
public:
    explicit GridTextTranslator(QObject *parent)
        : QTranslator(parent)
    {
        add(GridTextTable);
        add(ScreenReaderTextTable);
    }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // Disambiguation and plural count are ignored: each text has one Italian form whatever n
        // is.
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // A null context or text, or any other context, returns a null QString, which
        // QCoreApplication::translate treats as no translation.
        if (!context || qstrcmp(context, kGridContext) != 0 || !sourceText)
            return {};
        // Example: "add &condition" folds to the same key as "Add &Condition" and yields "Aggiungi
        // una &Condizione"; an unknown text gets the hash's default, a null string.
        return texts_.value(QString::fromUtf8(sourceText).toCaseFolded());
    }

    // QCoreApplication::installTranslator skips a translator that says it is empty.
    bool isEmpty() const override { return false; }

private:
    void add(std::span<const GridTextPair> pairs)
    {
        // Only the key is case-folded; the Italian keeps its own case and its access-key "&".
        for (const GridTextPair &pair : pairs)
            texts_.insert(QString::fromUtf8(pair.english).toCaseFolded(),
                          QString::fromUtf8(pair.italian));
    }

    QHash<QString, QString> texts_;
};

}  // namespace

void InstallGridTexts()
{
    // A QPointer reads null once the application deletes its child translator, so a later
    // application object gets a fresh one installed.
    static QPointer<GridTextTranslator> installed;
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object nothing is installed and a later call can still install; once
    // installed, further calls return here.
    if (!app || installed)
        return;
    // The application owns the translator, so it lives exactly as long as the texts are needed
    // (a later application object gets its own).
    installed = new GridTextTranslator(app);
    QCoreApplication::installTranslator(installed);
}
