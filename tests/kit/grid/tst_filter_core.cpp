// The filter tree without widgets: evaluation over a small table, distinct column values, the
// description text and filter files.
#include "bench/generator/directory_generator.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/mem_table.h"
#include "kit/grid/filter_criteria.h"
#include "kit/grid/filter_description.h"
#include "kit/grid/filter_eval.h"
#include "kit/grid/filter_file.h"
#include "kit/text/codec.h"
#include "store/UDM1.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kit;
using Op = FilterOperator;
using GOp = FilterGroupOperator;

// Registering FilterNode lets it serve as a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(kit::FilterNode)

namespace {

// A filter file whose groups nest `depth` deep, the innermost holding one condition.
QByteArray nestedFilterText(int depth)
{
    // For depth 2 the text is the header, two "group or" lines, one "condition blank nome" and two
    // "end" lines. The condition has no "value" line because blank takes no values, as the "one
    // value too many" bad file shows.
    QByteArray text = "velistra-filter 1\n";
    for (int i = 0; i < depth; ++i)
        text += "group or\n";
    text += "condition blank nome\n";
    for (int i = 0; i < depth; ++i)
        text += "end\n";
    return text;
}

// Indexes into columns(), so a condition's column number picks the matching FilterColumn.
enum Col { Nome, Citta, Data, Id, Unbound };

// Row:          nome        citta               data (today is Wednesday 11/03/2026)
const char *const kRows[][3] = {
    {"Rossi", "MILANO", "10/03/2026"},       // 0 yesterday
    {"rossi", "Milano", "11/03/26"},         // 1 today
    {"Bianchi", "", "2026-03-12"},           // 2 tomorrow
    {"\xC0lfa", "ROMA", "05/03/2026"},       // 3 last week ("Àlfa")
    {"R\xD2SSI", "Torino", "16.03.2026"},    // 4 next week ("RÒSSI")
    {"Verdi_1", "Como", "15/02/2026"},       // 5 last month
    {"50%off", "Bari", "2025-12-31"},        // 6 last year
    {"", "Milano Marittima", "31/02/2026"},  // 7 no such day
};
// A fixed today makes the date operators pick the same rows on any run day.
const QDate kToday(2026, 3, 11);

// Rows are appended in kRows order, so row i holds kRows[i]; the key field name is empty and
// records are numbered in "RecId".
std::unique_ptr<MemTable> makeTable()
{
    auto table = std::make_unique<MemTable>(
        std::vector<FieldDef>{{"nome", 50}, {"citta", 50}, {"data", 10}}, "", "RecId");
    table->open();
    for (const auto &row : kRows) {
        const std::string_view values[] = {row[0], row[1], row[2]};
        table->appendStored(values);
    }
    return table;
}

// The third member is the table field index: 1 to 3 are nome, citta and data. 0 is the record
// number, which starts at 1, since Id = 3 matches row 2. -1 binds no field. Citta's caption
// carries an accent, which the descriptions show.
std::vector<FilterColumn> columns()
{
    return {{"nome", "Nome", 1, false},
            {"citta", "Citt\u00E0", 2, false},
            {"data", "Data", 3, false},
            {"id", "Id", 0, false},
            {"unbound", "Unbound", -1, false}};
}

FilterNode cond(int column, Op op, QStringList values = {})
{
    return FilterNode::condition(column, op, std::move(values));
}

FilterNode grp(GOp op, std::vector<FilterNode> children)
{
    return FilterNode::group(op, std::move(children));
}

// Evaluates each row with kToday and joins the matching row indices with commas; no match gives an
// empty string.
QString matchingRows(const MemTable &table, const FilterNode &filter)
{
    const FilterEvaluator evaluator(table, filter, columns(), kToday);
    QStringList rows;
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        if (evaluator.matches(row))
            rows << QString::number(row);
    return rows.join(QLatin1Char(','));
}

// Joins, in list order, the row recorded for each distinct value.
QString rowsOf(const ColumnValues &values)
{
    QStringList rows;
    for (const std::size_t row : values.rows)
        rows << QString::number(row);
    return rows.join(QLatin1Char(','));
}

}  // namespace

class TestFilterCore : public QObject {
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void predicateIsEmptyWhenNothingIsFiltered();
    void distinctValuesOfFixture();
    void distinctValuesAgreeWithFilterEquality_data();
    void distinctValuesAgreeWithFilterEquality();
    void columnFilterEditsKeepOtherColumns();
    void describe_data();
    void describe();
    void fileRoundTrip();
    void fileWordsNameTheSameOperatorsForever();
    void badFile_data();
    void badFile();
    void missingFileIsAFileError();
    void groupsNestUpToTheDepthLimit();
};

// Each row pairs a filter with the comma-separated fixture rows it must match.
void TestFilterCore::evaluate_data()
{
    QTest::addColumn<FilterNode>("filter");
    QTest::addColumn<QString>("rows");
    const QStringList mil{"mil"};

    // Equal is exact: "rossi" matches row 1 but neither "Rossi" (0) nor "RÒSSI" (4).
    QTest::newRow("equals is exact, as the groups are") << cond(Nome, Op::Equal, {"rossi"}) << "1";
    QTest::newRow("equals keeps accents") << cond(Nome, Op::Equal, {"R\u00D2SSI"}) << "4";
    QTest::newRow("equals empty value") << cond(Nome, Op::Equal, {""}) << "7";
    QTest::newRow("does not equal") << cond(Nome, Op::NotEqual, {"rossi"}) << "0,2,3,4,5,6,7";
    // Below "MILANO" come blank (2), Bari (6) and Como (5). "Milano" (1) is not below it, because
    // on an equal folded text capitals sort first.
    QTest::newRow("less, blank first") << cond(Citta, Op::Less, {"MILANO"}) << "2,5,6";
    QTest::newRow("less or equal, capitals first")
        << cond(Citta, Op::LessEqual, {"Milano"}) << "0,1,2,5,6";
    // "milano" sorts after both "MILANO" and "Milano", so only ROMA, Torino and the longer "Milano
    // Marittima" are greater.
    QTest::newRow("greater, longer is greater") << cond(Citta, Op::Greater, {"milano"}) << "3,4,7";
    QTest::newRow("greater or equal") << cond(Citta, Op::GreaterEqual, {"MILANO"}) << "0,1,3,4,7";
    // Àlfa folds to A, so it sorts before "b", as do the digit-led "50%off" and the blank name of
    // row 7.
    QTest::newRow("accent folded in order") << cond(Nome, Op::Less, {"b"}) << "3,6,7";
    QTest::newRow("between inclusive") << cond(Citta, Op::Between, {"Como", "n"}) << "0,1,5,7";
    // With "como" as the low bound, "Como" falls just below it, dropping row 5.
    QTest::newRow("between: a capital sorts before its small letter")
        << cond(Citta, Op::Between, {"como", "n"}) << "0,1,7";
    // Bounds given high to low select the same rows as low to high.
    QTest::newRow("between given high to low")
        << cond(Citta, Op::Between, {"n", "Como"}) << "0,1,5,7";
    QTest::newRow("not between") << cond(Citta, Op::NotBetween, {"Como", "n"}) << "2,3,4,6";
    // "BARI" matches nothing here; In needs an exact equal, so only "Bari" and "ROMA" count.
    QTest::newRow("in") << cond(Citta, Op::In, {"ROMA", "Bari", "BARI"}) << "3,6";
    QTest::newRow("not in") << cond(Citta, Op::NotIn, {"ROMA", "Bari"}) << "0,1,2,4,5,7";
    // Like ignores case, and "_" takes exactly one character, accented or not: it matches Rossi,
    // rossi and RÒSSI.
    QTest::newRow("like: _ is one character") << cond(Nome, Op::Like, {"r_ssi"}) << "0,1,4";
    QTest::newRow("like: _ is not zero characters") << cond(Nome, Op::Like, {"ross_i"}) << "";
    QTest::newRow("like: % in the middle") << cond(Citta, Op::Like, {"m%a"}) << "7";
    QTest::newRow("like: % around") << cond(Citta, Op::Like, {"%ar%"}) << "6,7";
    // "%" alone also matches the blank town of row 2.
    QTest::newRow("like: % alone matches blank")
        << cond(Citta, Op::Like, {"%"}) << "0,1,2,3,4,5,6,7";
    // Only "Milano Marittima" ends in "a" after an earlier "a". Matching it needs the first "%" to
    // give back characters it had first taken.
    QTest::newRow("like: back-tracking") << cond(Citta, Op::Like, {"%a%a"}) << "7";
    QTest::newRow("not like") << cond(Citta, Op::NotLike, {"m%"}) << "2,3,4,5,6";
    QTest::newRow("begins with") << cond(Citta, Op::BeginsWith, mil) << "0,1,7";
    QTest::newRow("does not begin with") << cond(Citta, Op::NotBeginsWith, mil) << "2,3,4,5,6";
    QTest::newRow("ends with") << cond(Citta, Op::EndsWith, {"O"}) << "0,1,4,5";
    QTest::newRow("does not end with") << cond(Citta, Op::NotEndsWith, {"O"}) << "2,3,6,7";
    QTest::newRow("contains") << cond(Citta, Op::Contains, {"ilano m"}) << "7";
    QTest::newRow("does not contain") << cond(Citta, Op::NotContains, {"ilano"}) << "2,3,4,5,6";
    // In contains, "_" is one-character wildcard, so every non-empty name matches and only row 7
    // drops out.
    QTest::newRow("contains: _ is a wildcard")
        << cond(Nome, Op::Contains, {"_"}) << "0,1,2,3,4,5,6";
    // "%" inside begins-with spans "0%o", so "50%off" matches "5%f".
    QTest::newRow("begins with: % is a wildcard") << cond(Nome, Op::BeginsWith, {"5%f"}) << "6";
    QTest::newRow("is blank") << cond(Citta, Op::Blank) << "2";
    QTest::newRow("is not blank") << cond(Nome, Op::NotBlank) << "0,1,2,3,4,5,6";
    // Each date row uses a different written form; row 7's 31 February parses to no date and
    // matches no date operator.
    QTest::newRow("is yesterday") << cond(Data, Op::Yesterday) << "0";
    QTest::newRow("is today (two-digit year)") << cond(Data, Op::Today) << "1";
    QTest::newRow("is tomorrow (year first)") << cond(Data, Op::Tomorrow) << "2";
    QTest::newRow("is last week") << cond(Data, Op::LastWeek) << "3";
    QTest::newRow("is this week") << cond(Data, Op::ThisWeek) << "0,1,2";
    QTest::newRow("is next week (dots)") << cond(Data, Op::NextWeek) << "4";
    QTest::newRow("is last month") << cond(Data, Op::LastMonth) << "5";
    QTest::newRow("is this month") << cond(Data, Op::ThisMonth) << "0,1,2,3,4";
    QTest::newRow("is next month") << cond(Data, Op::NextMonth) << "";
    QTest::newRow("is last year") << cond(Data, Op::LastYear) << "6";
    QTest::newRow("is this year") << cond(Data, Op::ThisYear) << "0,1,2,3,4,5";
    QTest::newRow("is next year") << cond(Data, Op::NextYear) << "";
    // Town names are not dates, so a date operator matches none of them.
    QTest::newRow("date operator on text") << cond(Citta, Op::ThisYear) << "";
    QTest::newRow("record number equals") << cond(Id, Op::Equal, {"3"}) << "2";
    // Record numbers compare as numbers: all of 1 to 8 are below 10, though "2" would sort after
    // "10" as text.
    QTest::newRow("record number less, as numbers")
        << cond(Id, Op::Less, {"10"}) << "0,1,2,3,4,5,6,7";
    QTest::newRow("record number, not a number") << cond(Id, Op::Equal, {"x"}) << "";
    // An unbound column matches nothing, and its negation matches nothing either.
    QTest::newRow("unbound column") << cond(Unbound, Op::Equal, {"x"}) << "";
    QTest::newRow("unbound column, negated") << cond(Unbound, Op::NotEqual, {"x"}) << "";
    QTest::newRow("value no row can hold") << cond(Nome, Op::Equal, {"\u4E00"}) << "";
    // An equal on a value no stored row can hold matches none, so its negation matches all eight
    // rows.
    QTest::newRow("value no row can hold, negated")
        << cond(Nome, Op::NotEqual, {"\u4E00"}) << "0,1,2,3,4,5,6,7";

    const FilterNode milano = cond(Citta, Op::BeginsWith, mil);
    const FilterNode rossi = cond(Nome, Op::Equal, {"rossi"});
    const FilterNode roma = cond(Citta, Op::Equal, {"ROMA"});
    const FilterNode noName = cond(Nome, Op::Blank);
    QTest::newRow("AND") << grp(GOp::And, {milano, rossi}) << "1";
    QTest::newRow("OR") << grp(GOp::Or, {roma, noName}) << "3,7";
    QTest::newRow("NOT AND") << grp(GOp::NotAnd, {milano, rossi}) << "0,2,3,4,5,6,7";
    QTest::newRow("NOT OR") << grp(GOp::NotOr, {roma, noName}) << "0,1,2,4,5,6";
    QTest::newRow("nested OR in AND")
        << grp(GOp::And, {milano, grp(GOp::Or, {rossi, noName})}) << "1,7";
    // NOT AND of the one Milano condition is its complement, 2 to 6, and ROMA's row 3 is already
    // inside it.
    QTest::newRow("nested NOT AND in OR")
        << grp(GOp::Or, {roma, grp(GOp::NotAnd, {milano})}) << "2,3,4,5,6";
    // Left in, the empty OR would match nothing and empty the AND; skipped, only ROMA remains.
    QTest::newRow("empty sub-group is left out") << grp(GOp::And, {grp(GOp::Or, {}), roma}) << "3";
    QTest::newRow("empty sub-group under NOT OR is left out")
        << grp(GOp::NotOr, {grp(GOp::And, {}), roma}) << "0,1,2,4,5,6,7";
    // With only empty groups below it, the root has nothing to negate, so every row passes.
    QTest::newRow("negated root of empty groups filters nothing")
        << grp(GOp::NotAnd, {grp(GOp::Or, {})}) << "0,1,2,3,4,5,6,7";
}

void TestFilterCore::evaluate()
{
    QFETCH(FilterNode, filter);
    QFETCH(QString, rows);
    // Each data row gets a fresh table.
    const auto table = makeTable();
    QCOMPARE(matchingRows(*table, filter), rows);
}

void TestFilterCore::predicateIsEmptyWhenNothingIsFiltered()
{
    const auto table = makeTable();
    // A root holding only an empty group filters nothing, and predicate() then returns an empty
    // function.
    const FilterEvaluator none(*table, grp(GOp::NotOr, {grp(GOp::And, {})}), columns(), kToday);
    QVERIFY(none.filtersNothing());
    QVERIFY(!none.predicate());
    const FilterEvaluator some(*table, cond(Citta, Op::Blank), columns(), kToday);
    const auto predicate = some.predicate();
    QVERIFY(predicate);
    // The predicate takes a row index; row 2 is the only blank town.
    QVERIFY(predicate(2));
    QVERIFY(!predicate(0));
}

void TestFilterCore::distinctValuesOfFixture()
{
    const auto table = makeTable();
    // One entry per value as the filter and the groups compare them ("Rossi", "rossi" and
    // "RÒSSI" are three); digits before letters, case and accents folded in the order first,
    // then capitals before small letters.
    const ColumnValues names = distinctColumnValues(*table, columns()[Nome]);
    QVERIFY(names.hasBlank);
    // The list reads 50%off, Àlfa, Bianchi, Rossi, RÒSSI, rossi, Verdi_1. Row 7's blank name is
    // not listed; it only sets hasBlank.
    QCOMPARE(rowsOf(names), QString("6,3,2,0,4,1,5"));
    const ColumnValues towns = distinctColumnValues(*table, columns()[Citta]);
    QVERIFY(towns.hasBlank);
    // Bari, Como, MILANO, Milano, Milano Marittima, ROMA, Torino; the blank town of row 2 sets
    // hasBlank.
    QCOMPARE(rowsOf(towns), QString("6,5,0,1,7,3,4"));
    const ColumnValues dates = distinctColumnValues(*table, columns()[Data]);
    // Row 7's impossible date is still non-empty text, so the dates column has no blank.
    QVERIFY(!dates.hasBlank);
    QCOMPARE(distinctColumnValues(*table, columns()[Id]).rows.size(), std::size_t(8));
    // Eight distinct record numbers; an unbound column lists nothing.
    QVERIFY(distinctColumnValues(*table, columns()[Unbound]).rows.empty());
}

// On a generated directory, plus a record whose company differs from the first one's only in
// letter case: every value listed matches its own rows under "equals", its first row is the
// first that holds it, the list ascends, and together the values cover every non-blank row.
// The columns take the three roads: a few values in runs (company), many repeated values with
// blanks (second phone), nearly every value distinct (first phone).
void TestFilterCore::distinctValuesAgreeWithFilterEquality_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("runs of equal values") << "ditta";
    QTest::newRow("repeated values and blanks") << "telefono2";
    QTest::newRow("nearly all distinct") << "telefono1";
}

void TestFilterCore::distinctValuesAgreeWithFilterEquality()
{
    QFETCH(QString, field);
    MemTable table(ContactFieldDefs(), "NumScad", "RecId");
    table.open();
    dirgen::FillTable(table, 3000, 7);
    std::vector<std::string> copy;
    std::vector<std::string_view> values;
    // Fields are copied from index 1 on, the stored values appendStored takes. The strings live in
    // copy so the views in values stay valid until the append.
    for (int f = 1; f < table.fieldCount(); ++f)
        copy.emplace_back(table.value(0, f));
    // Only the first copied field, the company, is rewritten byte by byte with filterFold.
    for (char &c : copy[0])
        c = static_cast<char>(filterFold(static_cast<unsigned char>(c)));
    for (const std::string &v : copy)
        values.emplace_back(v);
    table.appendStored(values);

    const int index = table.findField(field.toStdString());
    const FilterColumn column{field, field, index, false};
    const ColumnValues listed = distinctColumnValues(table, column);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t nonBlank = 0;
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        nonBlank += !table.value(row, index).empty();
    // hasBlank must be set exactly when at least one row is empty in the column.
    QCOMPARE(listed.hasBlank, nonBlank < table.recordCount());
    // More than 50 values keeps each road from passing with a trivial list.
    QVERIFY(listed.rows.size() > 50);

    std::size_t covered = 0;
    for (std::size_t i = 0; i < listed.rows.size(); ++i) {
        const QString value = fromCp1252(table.value(listed.rows[i], index));
        // Column 0 is the single column passed to the evaluator; no today is given, since equals
        // and less read no dates.
        const FilterEvaluator eq(table, FilterNode::condition(0, Op::Equal, {value}), {column});
        std::size_t first = kNone;
        for (std::size_t row = 0; row < table.recordCount(); ++row)
            if (eq.matches(row)) {
                ++covered;
                if (first == kNone)
                    first = row;
            }
        // The row recorded for a value must be the first row that equals it.
        QCOMPARE(first, listed.rows[i]);
        if (i > 0) {
            const FilterEvaluator less(table, FilterNode::condition(0, Op::Less, {value}),
                                       {column});
            // Each value must be strictly less than the one after it, so the list ascends with no
            // two equal neighbours.
            QVERIFY2(less.matches(listed.rows[i - 1]), qPrintable(value));
        }
    }
    // Distinct values cannot both equal one row, so a total equal to the non-blank count covers
    // every non-blank row once.
    QCOMPARE(covered, nonBlank);
}

void TestFilterCore::columnFilterEditsKeepOtherColumns()
{
    FilterCriteria criteria;
    // Each column filter is one item under an AND root.
    criteria.setColumnFilter(Nome, cond(Nome, Op::Equal, {"a"}));
    criteria.setColumnFilter(Citta,
                             grp(GOp::Or, {cond(Citta, Op::Blank), cond(Citta, Op::Equal, {"x"})}));
    criteria.setColumnFilter(Nome, cond(Nome, Op::Equal, {"b"}));  // replaces the first
    // Replacing Nome's filter drops its old item and appends the new one, so Citta's group now
    // comes first.
    QCOMPARE(criteria.root(),
             grp(GOp::And, {grp(GOp::Or, {cond(Citta, Op::Blank), cond(Citta, Op::Equal, {"x"})}),
                            cond(Nome, Op::Equal, {"b"})}));
    QCOMPARE(criteria.columnFilter(Citta).children.size(), std::size_t(2));
    criteria.removeColumnFilter(Citta);
    // Removing Citta's filter takes out its whole group and leaves the AND root with Nome alone.
    QCOMPARE(criteria.root(), grp(GOp::And, {cond(Nome, Op::Equal, {"b"})}));

    // An OR root built elsewhere is kept whole, as a sub-group of the new AND root.
    const FilterNode either = grp(GOp::Or, {cond(Nome, Op::Blank), cond(Citta, Op::Blank)});
    criteria.setRoot(either);
    criteria.setColumnFilter(Data, cond(Data, Op::Today));
    QCOMPARE(criteria.root(), grp(GOp::And, {either, cond(Data, Op::Today)}));
    criteria.removeColumnFilter(Nome);  // Nome is not alone in any item: nothing to take out
    QCOMPARE(criteria.root(), grp(GOp::And, {either, cond(Data, Op::Today)}));

    // In an OR root built in the builder, "(All)" on a column takes its conditions out.
    criteria.setRoot(grp(GOp::NotOr, {cond(Nome, Op::Blank), cond(Citta, Op::Blank)}));
    criteria.removeColumnFilter(Nome);
    QCOMPARE(criteria.root(), grp(GOp::NotOr, {cond(Citta, Op::Blank)}));
    criteria.removeColumnFilter(Citta);
    // With its last condition gone, the NOT OR root is empty.
    QVERIFY(criteria.isEmpty());
}

void TestFilterCore::describe_data()
{
    // Each row pairs a filter with the text describeFilter must produce.
    QTest::addColumn<FilterNode>("filter");
    QTest::addColumn<QString>("text");
    const FilterNode a = cond(Nome, Op::Equal, {"ROSSI"});
    const FilterNode b = cond(Citta, Op::Blank);
    const FilterNode c = cond(Data, Op::Today);
    // A filter made only of empty groups describes as an empty string.
    QTest::newRow("empty") << grp(GOp::And, {grp(GOp::Or, {})}) << "";
    QTest::newRow("one condition") << a << "Nome equals \"ROSSI\"";
    QTest::newRow("empty value") << cond(Nome, Op::NotEqual, {""}) << "Nome does not equal blank";
    // A Like pattern shaped X%, %X or %X% reads as begins with, ends with or contains; the negated
    // forms read likewise.
    QTest::newRow("like X%") << cond(Nome, Op::Like, {"ROS%"}) << "Nome begins with \"ROS\"";
    QTest::newRow("not like %X") << cond(Nome, Op::NotLike, {"%SI"})
                                 << "Nome does not end with \"SI\"";
    QTest::newRow("like %X%") << cond(Nome, Op::Like, {"%OS%"}) << "Nome contains \"OS\"";
    QTest::newRow("not like %X%") << cond(Nome, Op::NotLike, {"%OS%"})
                                  << "Nome does not contain \"OS\"";
    QTest::newRow("like other shape") << cond(Nome, Op::Like, {"R_S%"}) << "Nome like \"R_S%\"";
    // Other shapes, including "%" alone, keep the raw "like" wording.
    QTest::newRow("like %") << cond(Nome, Op::Like, {"%"}) << "Nome like \"%\"";
    QTest::newRow("begins with") << cond(Nome, Op::BeginsWith, {"R"}) << "Nome begins with \"R\"";
    QTest::newRow("between") << cond(Nome, Op::Between, {"A", "C"})
                             << "Nome between \"A\" and \"C\"";
    QTest::newRow("in") << cond(Nome, Op::NotIn, {"A", "B"}) << "Nome not in (\"A\", \"B\")";
    QTest::newRow("AND") << grp(GOp::And, {a, b})
                         << "Nome equals \"ROSSI\" and Citt\u00E0 is blank";
    // Items are joined with lower-case "and" or "or"; NOT OR becomes "not (...)" around the whole
    // group.
    QTest::newRow("NOT OR") << grp(GOp::NotOr, {a, b})
                            << "not (Nome equals \"ROSSI\" or Citt\u00E0 is blank)";
    QTest::newRow("nested") << grp(GOp::And, {c, grp(GOp::Or, {a, b})})
                            << "Data is today and (Nome equals \"ROSSI\" or Citt\u00E0 is blank)";
    // A root whose only child is a group is described without brackets around that group.
    QTest::newRow("root of one sub-group")
        << grp(GOp::And, {grp(GOp::Or, {a, b})}) << "Nome equals \"ROSSI\" or Citt\u00E0 is blank";
    // A sub-group of one condition is described as that condition, without brackets.
    QTest::newRow("sub-group of one")
        << grp(GOp::Or, {grp(GOp::And, {a}), c}) << "Nome equals \"ROSSI\" or Data is today";
}

void TestFilterCore::describe()
{
    QFETCH(FilterNode, filter);
    QFETCH(QString, text);
    QCOMPARE(describeFilter(filter, columns()), text);
}

void TestFilterCore::fileRoundTrip()
{
    // Every operator once, nested groups of every kind, and values that need escaping.
    std::vector<FilterNode> conditions;
    // Value counts follow the arity: zero gets none, n gets "v0" to "v(n-1)", and a negative arity
    // gets "v0" plus "third".
    for (const Op op : allFilterOperators()) {
        QStringList values;
        for (int i = 0; i < std::max(1, filterOperatorArity(op)); ++i)
            values << QString("v%1").arg(i);
        if (filterOperatorArity(op) == 0)
            values.clear();
        if (filterOperatorArity(op) < 0)
            values << "third";
        conditions.push_back(cond(Citta, op, values));
    }
    // Leading and trailing spaces, a tab, a backslash before "n", a real newline, a carriage
    // return, "è" and a CJK character all have to survive the line-based file.
    const FilterNode odd = cond(Nome, Op::Equal, {"  a\tb\\n\nc\r\u00E8\u4E00 "});
    // The root mixes every group operator, including an empty OR, with conditions on three
    // columns.
    const FilterNode root =
        grp(GOp::NotOr, {grp(GOp::And, conditions), grp(GOp::NotAnd, {odd, grp(GOp::Or, {})}),
                         cond(Id, Op::Greater, {"5"})});

    QTemporaryDir dir;
    const QString path = dir.filePath("f.flt");
    saveFilterFile(path, root, columns());
    QCOMPARE(loadFilterFile(path, columns()), root);

    // Columns are found by name, so a grid whose columns moved reads the file the same way.
    std::vector<FilterColumn> moved = columns();
    std::swap(moved[Nome], moved[Citta]);
    // Written with the original columns, "nome" is found at index Citta in the swapped list. A
    // bare condition reads back wrapped in an AND root.
    const FilterNode reread = readFilterText(writeFilterText(odd, columns()), moved);
    QCOMPARE(reread, grp(GOp::And, {cond(Citta, Op::Equal, odd.values)}));
}

void TestFilterCore::fileWordsNameTheSameOperatorsForever()
{
    // The fixture names every operator by its word, in the order of this list. Reading it must
    // give these operators and writing them must give the fixture byte for byte, whatever the
    // order of the operators in the program.
    const Op inFileOrder[] = {Op::Equal,      Op::NotEqual,      Op::Less,      Op::LessEqual,
                              Op::Greater,    Op::GreaterEqual,  Op::Between,   Op::NotBetween,
                              Op::In,         Op::NotIn,         Op::Like,      Op::NotLike,
                              Op::BeginsWith, Op::NotBeginsWith, Op::EndsWith,  Op::NotEndsWith,
                              Op::Contains,   Op::NotContains,   Op::Blank,     Op::NotBlank,
                              Op::Yesterday,  Op::Today,         Op::Tomorrow,  Op::LastWeek,
                              Op::LastMonth,  Op::LastYear,      Op::ThisWeek,  Op::ThisMonth,
                              Op::ThisYear,   Op::NextWeek,      Op::NextMonth, Op::NextYear};
    std::vector<FilterNode> conditions;
    for (const Op op : inFileOrder) {
        // Arity 0 gets no values and 1 gets "a"; any other arity gets "a" and "b".
        const int arity = filterOperatorArity(op);
        conditions.push_back(cond(Citta, op,
                                  arity == 0   ? QStringList()
                                  : arity == 1 ? QStringList{"a"}
                                               : QStringList{"a", "b"}));
    }
    const FilterNode root = grp(
        GOp::NotOr, {grp(GOp::And, std::move(conditions)), grp(GOp::Or, {}), grp(GOp::NotAnd, {})});

    // VELISTRA_TEST_DATA names the test data directory that holds the fixture.
    QFile file(VELISTRA_TEST_DATA "/filter/every_operator.flt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(readFilterText(text, columns()), root);
    QCOMPARE(writeFilterText(root, columns()), text);
}

void TestFilterCore::badFile_data()
{
    QTest::addColumn<QByteArray>("text");
    // Every text below must be rejected with the same FilterFileError.
    const QByteArray head = "velistra-filter 1\n";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other format") << QByteArray("<filter/>\n");
    // A version other than 1 is rejected even when the body is valid.
    QTest::newRow("newer version") << QByteArray("velistra-filter 2\ngroup and\nend\n");
    QTest::newRow("no root") << head;
    // The root must be a group; a lone condition is not accepted.
    QTest::newRow("root is a condition") << head + "condition blank nome\n";
    QTest::newRow("unknown group operator") << head + "group xor\nend\n";
    QTest::newRow("unknown operator") << head + "group and\ncondition near nome\nvalue x\nend\n";
    QTest::newRow("unknown column") << head + "group and\ncondition blank cognome\nend\n";
    QTest::newRow("condition without column") << head + "group and\ncondition blank\nend\n";
    // An operator's values come on following "value" lines. Their number must fit its arity, so
    // equal needs one, blank none and between two.
    QTest::newRow("missing value") << head + "group and\ncondition equal nome\nend\n";
    QTest::newRow("one value too many") << head + "group and\ncondition blank nome\nvalue x\nend\n";
    QTest::newRow("range of one") << head + "group and\ncondition between nome\nvalue a\nend\n";
    QTest::newRow("value without condition") << head + "group and\nvalue x\nend\n";
    QTest::newRow("bad escape") << head + "group and\ncondition equal nome\nvalue a\\qb\nend\n";
    QTest::newRow("group never closed") << head + "group and\ngroup or\nend\n";
    QTest::newRow("text after root") << head + "group and\nend\ngroup or\nend\n";
    QTest::newRow("unknown line") << head + "group and\nfilter on\nend\n";
    // One level past kMaxFilterDepth is rejected, while exactly kMaxFilterDepth loads in
    // groupsNestUpToTheDepthLimit.
    QTest::newRow("one group deeper than the limit") << nestedFilterText(kMaxFilterDepth + 1);
    // Deep enough to overflow the stack of a reader that recurses without a bound.
    QTest::newRow("nested 60000 deep") << nestedFilterText(60000);
    QTest::newRow("60000 groups never closed") << head + QByteArray("group and\n").repeated(60000);
}

void TestFilterCore::badFile()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.flt");
    // The text goes through a file on disk, so loadFilterFile reads it as a user's file would be
    // read.
    WriteFileSafely(path.toStdString(), text.toStdString());
    try {
        loadFilterFile(path, columns());
        // Reaching here means the load returned instead of throwing.
        QFAIL("no error");
    } catch (const FilterFileError &error) {
        QCOMPARE(QString(error.what()), QString("Can't build filter from source"));
    }
}

void TestFilterCore::missingFileIsAFileError()
{
    QTemporaryDir dir;
    // A file that does not exist must raise FileError, the type this test requires.
    QVERIFY_THROWS_EXCEPTION(FileError, loadFilterFile(dir.filePath("none.flt"), columns()));
}

void TestFilterCore::groupsNestUpToTheDepthLimit()
{
    const FilterNode root = readFilterText(nestedFilterText(kMaxFilterDepth), columns());
    // The count starts at 1 for the root and grows by one per step into a single-child group. With
    // a limit of 2 it walks root, inner group, condition and ends at 3.
    int depth = 1;
    const FilterNode *node = &root;
    for (; node->isGroup() && node->children.size() == 1; node = &node->children.front())
        ++depth;
    QCOMPARE(depth, kMaxFilterDepth + 1);  // the groups and the condition at the bottom
    QCOMPARE(*node, FilterNode::condition(Nome, Op::Blank));
    // Written back, it reads the same.
    QCOMPARE(readFilterText(writeFilterText(root, columns()), columns()), root);
}

// No widgets here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestFilterCore)
#include "tst_filter_core.moc"
