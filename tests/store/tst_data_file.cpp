/*
 * Tests loading the tab-separated contact file, a header line of column names and then one record
 * per line, into a kit::MemTable, and saving it back. Each test gets a fresh TempDir and an open
 * table from the DataFile fixture. Its load() writes the bytes, loads them with LoadDataFile, and
 * loads the same bytes again through LoadDataFileBuffer into a second table, so every test also
 * checks that both ways agree on losses, encoding, records, ids, clean flags and stored bytes.
 * Other checks cover column mapping and widths, line ends and NUL bytes, losses counted by kind
 * with their first line, UTF-8 and UTF-16 handling, and refused pipes, folders, held files and
 * failing writes, which must leave the old file whole.
 */
#include "hang_guard.h"
#include "kit/dataset/file_io.h"
#include "store/UDM1.h"
#include "store/data_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/dataset/platform.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::string_literals;

namespace {

// The 17 column names in file order; this is the header SaveDataFile writes.
const std::string kHeader = "ditta\treparto\tnome\tcellulare1\tcellulare2\ttelefono1\ttelefono2\t"
                            "fax1\tfax2\tlocalita\tprovincia\te_mail\tam_daore\tam_aore\tpm_daore\t"
                            "pm_aore\tNumScad";

// The example entry of the file format, as one line without its ending.
const std::string kBianchi = "BIANCHI COSTRUZIONI SRL\tAMMINISTRAZIONE\tVERDI MARIO\t333 123 45 "
                             "67\t\t011 22 33 44\t\t011 22 33 45\t\tTORINO\tTO\t\t08:30\t12:30\t"
                             "14:00\t18:00\t240305140709";

// Each loss of an outcome as "kind count@firstLine", in the order of the kinds.
std::string lossesOf(const LoadOutcome &outcome)
{
    // Indexed by the order of the LoadLoss kinds, so this list must follow that order and hold
    // kLoadLossKinds names.
    static const char *const names[kLoadLossKinds] = {
        "UnknownColumn", "SurplusValues", "RepeatedColumn", "TooLong",
        "AfterNul",      "LoneLine",      "Unmapped",       "InvalidUtf8"};
    std::string out;
    for (std::size_t k = 0; k < kLoadLossKinds; ++k) {
        const LossTally &t = outcome.losses[k];
        // Kinds with no loss are left out; a full result reads like "SurplusValues 8@211 TooLong
        // 8@312".
        if (t.count == 0)
            continue;
        if (!out.empty())
            out += " ";
        out += std::string(names[k]) + " " + std::to_string(t.count) + "@" +
               std::to_string(t.firstLine);
    }
    return out;
}

struct DataFile : ::testing::Test {
    TempDir dir;
    // The table has one field more than the file has columns, at index 0; records() and the width
    // test skip it.
    kit::MemTable table{ContactFieldDefs(), "NumScad", "RecId"};

    // Tests that run several cases reset the table with close() and open() between them.
    void SetUp() override { table.open(); }

    std::string path() const { return dir.path("Te02data.dat"); }

    // Loads the file; also checks that loading its bytes in two parts at once, as a big file
    // is loaded, gives the same records and the same losses.
    LoadOutcome load(const std::string &bytes)
    {
        dir.write("Te02data.dat", bytes);
        const LoadOutcome outcome = LoadDataFile(table, path());
        // A separate table, so the load in parts starts from an empty table rather than the first
        // load's records.
        kit::MemTable inParts{ContactFieldDefs(), "NumScad", "RecId"};
        inParts.open();
        // make_unique for an array zero-fills it, so the buffer holds the bytes followed by one
        // zero byte; ownership moves into LoadDataFileBuffer.
        auto copy = std::make_unique<char[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        const LoadOutcome partsOutcome =
            LoadDataFileBuffer(inParts, std::move(copy), bytes.size(), path(), 0);
        EXPECT_EQ(lossesOf(partsOutcome), lossesOf(outcome)) << "loaded in two parts";
        EXPECT_EQ(partsOutcome.utf8, outcome.utf8);
        EXPECT_EQ(partsOutcome.loaded, outcome.loaded);
        // A refused load leaves nothing to compare record by record.
        if (!outcome.loaded)
            return outcome;  // the table kept what it had
        EXPECT_EQ(DataFileText(inParts), DataFileText(table)) << "loaded in two parts";
        EXPECT_EQ(inParts.recordCount(), table.recordCount());
        // Bounded by the smaller count so that a count mismatch, already reported, cannot index
        // past the end.
        for (std::size_t r = 0; r < std::min(table.recordCount(), inParts.recordCount()); ++r) {
            EXPECT_EQ(inParts.recId(r), table.recId(r));
            EXPECT_EQ(inParts.recordIsClean(r), table.recordIsClean(r));
            EXPECT_EQ(inParts.recordBytes(r), table.recordBytes(r));
        }
        return outcome;
    }

    std::string saved()
    {
        // Saves, then reads back the raw bytes written.
        SaveDataFile(table, path());
        return dir.read("Te02data.dat");
    }

    std::string value(std::size_t row, const char *field)
    {
        return std::string(table.value(row, table.fieldByName(field).index()));
    }

    // Every record as its values joined by "|", records joined by " / ".
    std::string records()
    {
        std::string out;
        for (std::size_t r = 0; r < table.recordCount(); ++r) {
            if (r)
                out += " / ";
            // Starts at 1 to skip the field that is not a file column.
            for (int f = 1; f < table.fieldCount(); ++f) {
                const auto v = table.value(r, f);
                if (!v.empty())
                    out += std::string(table.fieldName(f)) + "=" + std::string(v) + ";";
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(DataFile, AnEmptyTableSavesTheHeaderLineAlone)
{
    EXPECT_EQ(saved(), kHeader + "\r\n");
}

TEST_F(DataFile, EveryFieldKeepsValuesUpToItsWidth)
{
    // The widths of the file format, in the order of its columns.
    const std::pair<const char *, std::size_t> widths[] = {
        {"ditta", 50},      {"reparto", 50},   {"nome", 50},      {"cellulare1", 35},
        {"cellulare2", 35}, {"telefono1", 35}, {"telefono2", 35}, {"fax1", 35},
        {"fax2", 35},       {"localita", 50},  {"provincia", 2},  {"e_mail", 60},
        {"am_daore", 5},    {"am_aore", 5},    {"pm_daore", 5},   {"pm_aore", 5},
        {"NumScad", 20},
    };
    // Seventeen file columns plus the extra field at index 0.
    ASSERT_EQ(table.fieldCount(), 1 + static_cast<int>(std::size(widths)));
    for (const auto &[name, width] : widths) {
        SCOPED_TRACE(name);
        kit::MemTable one{ContactFieldDefs(), "NumScad", "RecId"};
        one.open();
        // The header names one column, and its only value is one byte longer than the width. The
        // stored value must be cut to the width, so provincia (width 2) keeps "XX" from "XXX".
        dir.write("Te02data.dat",
                  std::string(name) + "\r\n" + std::string(width + 1, 'X') + "\r\n");
        // Calls LoadDataFile directly because the target is this one-off table, not the fixture's.
        LoadDataFile(one, path());
        ASSERT_EQ(one.recordCount(), 1u);
        EXPECT_EQ(one.value(0, one.fieldByName(name).index()), std::string(width, 'X'));
    }
}

TEST_F(DataFile, SavingAClosedTableWritesNothing)
{
    table.close();
    SaveDataFile(table, path());
    // Saving a closed table must not even create the file.
    EXPECT_FALSE(kit::FileExists(path()));
}

TEST_F(DataFile, TheExampleEntryRoundTripsByteForByte)
{
    const std::string file = kHeader + "\r\n" + kBianchi + "\r\n";
    load(file);
    ASSERT_EQ(table.recordCount(), 1u);
    EXPECT_EQ(value(0, "ditta"), "BIANCHI COSTRUZIONI SRL");
    EXPECT_EQ(value(0, "cellulare2"), "");
    EXPECT_EQ(value(0, "NumScad"), "240305140709");
    // Record ids are numbered from 1 on load.
    EXPECT_EQ(table.recId(0), 1u);
    EXPECT_EQ(table.currentRow(), 0u) << "the first record is current after a load";
    EXPECT_EQ(saved(), file);
}

TEST_F(DataFile, SaveLeavesTheTableAndItsCurrentRecordAsTheyWere)
{
    load(kHeader + "\r\nA\r\nB\r\nC\r\n");
    // Saving must not move the cursor or change the record count.
    table.moveTo(1);
    saved();
    EXPECT_EQ(table.currentRow(), 1u);
    EXPECT_EQ(table.recordCount(), 3u);
}

// In these cases a column named twice keeps the later value only when it is not empty ("C\tY\t"
// keeps nome=C), and over-wide values are cut ("TOR" to "TO").
TEST_F(DataFile, LoadCases)
{
    const struct {
        const char *name;
        std::string file;
        std::string expected;
    } cases[] = {
        {"header only empties the table", kHeader + "\r\n", ""},
        {"columns in another order, in capitals, some missing",
         "NOME\tDitta\tprovincia\r\nROSSI\tACME\tTORINO\r\n",
         "ditta=ACME;nome=ROSSI;provincia=TO;"},
        {"RecId and unknown columns are skipped with their values",
         "RecId\tditta\tcolore\tnome\r\n7\tACME\tblu\tROSSI\r\n", "ditta=ACME;nome=ROSSI;"},
        {"a field named twice: the later non-empty value wins",
         "nome\tditta\tNOME\r\nA\tX\tB\r\nC\tY\t\r\n", "ditta=X;nome=B; / ditta=Y;nome=C;"},
        {"fewer values leave the remaining fields empty", "ditta\treparto\tnome\r\nACME\r\n",
         "ditta=ACME;"},
        {"surplus values are ignored and the rest of the file is read",
         "ditta\tnome\r\nA\tB\tC\tD\r\nE\tF\r\n", "ditta=A;nome=B; / ditta=E;nome=F;"},
        {"a final line without an ending still counts", "ditta\r\nA\r\nB", "ditta=A; / ditta=B;"},
        {"a blank line after the last record is one more empty record", "ditta\r\nA\r\n\r\n",
         "ditta=A; / "},
        {"lone LF and lone CR end lines like CR LF", "ditta\nA\rB\r\nC\n",
         "ditta=A; / ditta=B; / ditta=C;"},
        {"a TAB at the end yields no extra value, two TABs an empty one",
         "ditta\treparto\tnome\r\nA\t\r\n\tB\t\tC\r\n", "ditta=A; / reparto=B;"},
        {"a NUL ends the text", "ditta\r\nA\r\nB\0C\r\nD\r\n"s, "ditta=A; / ditta=B;"},
        {"values are cut to their width and kept as they stand",
         "provincia\tditta\r\nTOR\t  spazi  \r\n", "ditta=  spazi  ;provincia=TO;"},
        {"bytes above 127 are kept", "ditta\r\nCAFF\xC8 \xE0\r\n", "ditta=CAFF\xC8 \xE0;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Closing and reopening empties the table before each case.
        table.close();
        table.open();
        load(c.file);
        EXPECT_EQ(records(), c.expected);
    }
}

// Values of every length up to their field's width, lines ending in CR LF, LF or CR, the last
// one without an ending: every record reads back whole wherever its TABs and line ends fall
// in the text.
TEST_F(DataFile, RecordsOfEveryShapeReadBackWhole)
{
    std::vector<std::vector<std::string>> expected;
    std::string file = kHeader + "\r\n";
    const char *endings[] = {"\r\n", "\n", "\r"};
    const int fields = table.storedFieldCount();
    for (int r = 0; r < 300; ++r) {
        std::vector<std::string> values;
        for (int k = 0; k < fields; ++k) {
            const int width = table.fieldWidth(k + 1);
            // Value sizes cycle from 0 to the width through (r*7 + k*13) % (width+1). For record
            // 1, field ditta (width 50), this gives 7 letters 'A' + (1+0) % 26, that is "BBBBBBB".
            const auto size = static_cast<std::size_t>((r * 7 + k * 13) % (width + 1));
            values.emplace_back(size, static_cast<char>('A' + (r + k) % 26));
            // The first value of a line has no TAB before it.
            file += (k ? "\t" : "") + values.back();
        }
        // Endings rotate CR LF, LF, CR, and the last record has none.
        if (r + 1 < 300)
            file += endings[r % 3];
        expected.push_back(std::move(values));
    }
    const LoadOutcome outcome = load(file);
    // Every value fits its width, so nothing is lost.
    EXPECT_FALSE(outcome.lossy());
    ASSERT_EQ(table.recordCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (int k = 0; k < fields; ++k)
            ASSERT_EQ(table.value(r, k + 1), expected[r][static_cast<std::size_t>(k)])
                << "record " << r << ", field " << k;

    // Runs of text longer than the scan's blocks, in a column that names no field.
    std::string wide = "nome\tcolore\tditta\r\n";
    for (std::size_t size = 0; size < 300; ++size)
        wide += "N" + std::to_string(size) + "\t" + std::string(size, 'x') + "\tD\r\n";
    const LoadOutcome wideOutcome = load(wide);
    EXPECT_EQ(wideOutcome.loss(LoadLoss::UnknownColumn).count, 299u);
    ASSERT_EQ(table.recordCount(), 300u);
    for (std::size_t r = 0; r < 300; ++r) {
        ASSERT_EQ(value(r, "nome"), "N" + std::to_string(r));
        ASSERT_EQ(value(r, "ditta"), "D");
    }
}

// A big file in the table's own layout is loaded in two parts at once. Lines that the table
// cannot keep as they stand (blank, short, with a surplus or a too long value, a trailing TAB),
// with every kind of line end, come out in either part as one load in one piece gives them, and
// each loss is told with its first line.
TEST_F(DataFile, ABigFileLoadsInTwoPartsAsInOnePiece)
{
    // Replaces "\tTO\t" with "\tTOR" followed by the rest of the line from the TAB after TO, so
    // provincia gets three letters against its width of 2.
    const std::string tooLong = kBianchi.substr(0, kBianchi.find("\tTO\t")) + "\tTOR" +
                                kBianchi.substr(kBianchi.find("\tTO\t") + 3);
    // The lines the table cannot keep as they stand: blank, only two values, a surplus value, a
    // too-long value, and a trailing TAB.
    const std::string odd[] = {"", "ONLY\tTWO", kBianchi + "\tNOTA", tooLong, kBianchi + "\t"};
    const char *endings[] = {"\r\n", "\n", "\r"};
    std::string file = kHeader + "\r\n";
    const int records = 4000;
    for (int r = 0; r < records; ++r) {
        file += r % 101 == 7 ? odd[(r / 101) % 5] : kBianchi + std::to_string(r);
        // The ending changes every 13 records, so lines of each ending fall in both parts.
        file += endings[(r / 13) % 3];
    }
    const LoadOutcome outcome = load(file);  // also loads it in two parts and compares
    ASSERT_EQ(table.recordCount(), std::size_t(records));
    // Blank, short and trailing-TAB lines are no loss; only surplus and too-long values are
    // counted.
    EXPECT_EQ(lossesOf(outcome), "SurplusValues 8@211 TooLong 8@312");
    EXPECT_EQ(value(3999, "NumScad"), "2403051407093999");
    // Record 7 is the blank line.
    EXPECT_EQ(value(7, "ditta"), "");
    // Record 108 is "ONLY\tTWO", so under the standard header TWO lands in the second column.
    EXPECT_EQ(value(108, "reparto"), "TWO");
}

namespace {

// Replaces the first "\tTO\t", the provincia value of kBianchi, keeping the TABs around it.
std::string withProvincia(std::string line, const std::string &province)
{
    return line.replace(line.find("\tTO\t"), 4, "\t" + province + "\t");
}

// The UTF-8 byte order mark.
const std::string kBom = "\xEF\xBB\xBF";

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

}  // namespace

// What a file holds that the table cannot keep is counted by kind with its first line; what the
// format allows to change (RecId, empty surplus values, a trailing TAB, NUL padding, names in the
// header) is no loss. The records loaded are the same whether or not something was lost.
TEST_F(DataFile, LossyLoadsReportWhatTheTableCannotKeep)
{
    const struct {
        const char *name;
        std::string file;
        std::string records;
        std::string losses;
    } cases[] = {
        {"values of a column that names no field", "ditta\tcolore\r\nA\tblu\r\nB\t\r\nC\tverde\r\n",
         "ditta=A; / ditta=B; / ditta=C;", "UnknownColumn 2@2"},
        {"values of a column without a name", "ditta\t\tnome\r\nA\tx\tR\r\n", "ditta=A;nome=R;",
         "UnknownColumn 1@2"},
        {"an unknown column whose values are all empty", "ditta\tcolore\r\nA\t\r\nB\r\n",
         "ditta=A; / ditta=B;", ""},
        {"a RecId column is renumbered, not lost", "RecId\tditta\r\n7\tA\r\n", "ditta=A;", ""},
        {"surplus values, empty ones aside", "ditta\tnome\r\nA\tB\tC\tD\r\nE\tF\r\nG\tH\t\t\r\n",
         "ditta=A;nome=B; / ditta=E;nome=F; / ditta=G;nome=H;", "SurplusValues 2@2"},
        {"a surplus value after the standard header", kHeader + "\r\n" + kBianchi + "\tNOTA\r\n",
         "", "SurplusValues 1@2"},
        {"a TAB after the standard header's last value", kHeader + "\r\n" + kBianchi + "\t\r\n", "",
         ""},
        {"a value too long under the standard header",
         kHeader + "\r\n" + kBianchi + "\r\n" + withProvincia(kBianchi, "TOR") + "\r\n", "",
         "TooLong 1@3"},
        {"values too long under another header",
         "provincia\tditta\r\nTOR\tA\r\nTO\tB\r\nMIL\tC\r\n",
         "ditta=A;provincia=TO; / ditta=B;provincia=TO; / ditta=C;provincia=MI;", "TooLong 2@2"},
        {"a field named twice with two different values",
         "nome\tditta\tNOME\r\nA\tX\tB\r\nC\tY\t\r\nD\tZ\tD\r\n",
         "ditta=X;nome=B; / ditta=Y;nome=C; / ditta=Z;nome=D;", "RepeatedColumn 1@2"},
        {"text after a NUL byte", "ditta\r\nA\r\nB\0C\r\nD\r\n"s, "ditta=A; / ditta=B;",
         "AfterNul 6@3"},
        {"text after a NUL byte thousands of lines in",
         "ditta\r\n" + repeated("A\r\n", 2000) + "B\0C\r\nD\r\n"s,
         repeated("ditta=A; / ", 2000) + "ditta=B;", "AfterNul 6@2002"},
        {"NUL padding at the end", "ditta\r\nA\r\n\0\0\0\0"s, "ditta=A;", ""},
        {"a lone line that is a record without header", "ACME\tROSSI\r\n", "", "LoneLine 1@1"},
        {"a lone header with a name that is no field", "ditta\tcolore", "", "LoneLine 1@1"},
        {"a lone header of field names and RecId", "ditta\tRecId\t\tNOME\r\n", "", ""},
        {"UTF-8 with its mark: letters converted",
         kBom + "ditta\tnome\r\nCAFF\xC3\x88\tPI\xC3\xB9 \xE2\x82\xAC\xE2\x80\x99\r\n",
         "ditta=CAFF\xC8;nome=PI\xF9 \x80\x92;", ""},
        {"UTF-8: widths count converted characters",
         kBom + "provincia\tditta\r\n\xC3\x80\xC3\x80\tX\r\n", "ditta=X;provincia=\xC0\xC0;", ""},
        {"UTF-8: characters without a Windows-1252 byte",
         kBom + "ditta\r\nA\r\n\xE4\xB8\xAD\xE6\x96\x87 SRL\r\n\xF0\x9F\x98\x80\r\n",
         "ditta=A; / ditta=?? SRL; / ditta=?;", "Unmapped 3@3"},
        {"UTF-8: bytes that are no UTF-8 stay as they are",
         kBom + "ditta\r\nA\rCAFF\xC8\r\n\xC0\xAF\xED\xA0\x80\r\n",
         "ditta=A; / ditta=CAFF\xC8; / ditta=\xC0\xAF\xED\xA0\x80;", "InvalidUtf8 6@3"},
        {"UTF-8: a mark alone", kBom, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        table.close();
        table.open();
        const LoadOutcome outcome = load(c.file);
        // Cases built from kBianchi lines leave records empty; for them the test counts records
        // and checks the first one instead of comparing the joined text.
        if (c.records.empty() && c.file.find("BIANCHI") != std::string::npos) {
            // One record for each '\n' except the header's.
            ASSERT_EQ(table.recordCount(), std::count(c.file.begin(), c.file.end(), '\n') - 1u);
            EXPECT_EQ(value(0, "ditta"), "BIANCHI COSTRUZIONI SRL");
        } else {
            EXPECT_EQ(records(), c.records);
        }
        EXPECT_EQ(lossesOf(outcome), c.losses);
        EXPECT_EQ(outcome.lossy(), !c.losses.empty());
        // rfind(kBom, 0) == 0 tests whether the file starts with the mark; utf8 must be true
        // exactly then.
        EXPECT_EQ(outcome.utf8, c.file.rfind(kBom, 0) == 0);
    }
}

// A file this program wrote, and any file whose bytes the table keeps, loads with no loss and
// saves back unchanged.
TEST_F(DataFile, AFileTheTableKeepsWholeReportsNoLoss)
{
    // A record of 16 TABs is blank, and "CAFF\xC8" with 16 TABs fills ditta alone; the table keeps
    // both byte for byte.
    const std::string file = kHeader + "\r\n" + kBianchi + "\r\n" + std::string(16, '\t') +
                             "\r\nCAFF\xC8" + std::string(16, '\t') + "\r\n";
    EXPECT_FALSE(load(file).lossy());
    EXPECT_EQ(saved(), file);
}

TEST_F(DataFile, Utf16IsRefusedBeforeTheTableIsTouched)
{
    // One posted record, so any change to the table by a refused load would show in the count.
    table.append();
    table.post();
    for (const std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
        SCOPED_TRACE(mark);
        // Either UTF-16 byte order mark throws DataFileEncodingError, and the table keeps its
        // record with notifications resumed.
        EXPECT_THROW(load(mark + "d\0i\0t\0t\0a\0\r\0\n\0A\0"s), DataFileEncodingError);
        EXPECT_EQ(table.recordCount(), 1u);
        EXPECT_FALSE(table.notificationsSuspended());
    }
}

TEST_F(DataFile, ANamedPipeOrAFolderIsRefusedWithoutWaiting)
{
    // Windows keeps named pipes out of folders (\\.\pipe\...): none can take the file's place.
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(path().c_str(), 0644), 0);
    {
        // Opening a pipe that no program writes to waits for one, for ever.
        HangGuard guard(10, "loading or saving over a named pipe");
        // Must throw FileError instead of blocking; the guard ends the run after 10 seconds
        // otherwise.
        EXPECT_THROW(LoadDataFile(table, path()), kit::FileError);
        try {
            SaveDataFile(table, path());
            FAIL() << "expected FileError";
        } catch (const kit::FileError &e) {
            // rfind(prefix, 0) == 0 checks that the message starts with "Cannot create file", the
            // quoted path and ". ".
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path() + "\". ", 0),
                      0u);
        }
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is not replaced";
    // The failed save must leave no temporary file beside the pipe.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"}) << "no temporary file left";
    ::unlink(path().c_str());
#endif
    // A folder in the file's place fails on opening.
    ASSERT_TRUE(std::filesystem::create_directory(path()));
    try {
        LoadDataFile(table, path());
        FAIL() << "expected FileError";
    } catch (const kit::FileError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + path() + "\". ", 0), 0u);
    }
}

TEST_F(DataFile, AZeroByteFileChangesNothing)
{
    table.append();
    table.post();
    // A zero-byte file leaves the existing record in place.
    load("");
    EXPECT_EQ(table.recordCount(), 1u);
}

TEST_F(DataFile, ABlankRecordIsSavedAsSixteenTabs)
{
    // "ditta\r\n\r\n" loads one blank record, which is saved as 16 TABs between 17 empty columns.
    load("ditta\r\n\r\n");
    EXPECT_EQ(saved(), kHeader + "\r\n" + std::string(16, '\t') + "\r\n");
}

TEST_F(DataFile, LineEndingsAreWrittenAsCrLf)
{
    // Lone LF and lone CR line ends are written back as CR LF.
    load(kHeader + "\n" + kBianchi + "\r");
    EXPECT_EQ(saved(), kHeader + "\r\n" + kBianchi + "\r\n");
}

TEST_F(DataFile, TabsAndLineBreaksInsideValuesAreSavedAsBlanks)
{
    table.append();
    table.fieldByName("ditta").setAsString("A\tB");
    table.fieldByName("nome").setAsString("C\r\nD");
    table.post();
    const std::string file = saved();
    // Each TAB, CR or LF inside a value becomes one blank, so "C\r\nD" becomes "C  D".
    const std::string line = "A B\t\tC  D" + std::string(14, '\t') + "\r\n";
    // Compares the first 8 bytes of the record line, which starts right after the header and its
    // CR LF.
    EXPECT_EQ(file.substr(kHeader.size() + 2, 8), line.substr(0, 8));
    // 16 TABs in the header plus 16 in the record.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\t'), 32);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
    EXPECT_EQ(value(0, "ditta"), "A\tB") << "the table itself keeps the value";
}

TEST_F(DataFile, AHeaderThatNamesNoFieldIsRefusedAndTheTableStaysEmpty)
{
    try {
        // Quoted names match no field, so the file is refused with NotADataFileError and its
        // message in Italian.
        load("\"ditta\"\t\"nome\"\r\nACME\tROSSI\r\n");
        FAIL() << "expected NotADataFileError";
    } catch (const NotADataFileError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Il file \"" + path() +
                      "\" non è un archivio della rubrica: nessuna colonna corrisponde a un campo");
    }
    // After the refusal the table is empty, not loading, and its notifications are resumed.
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_FALSE(table.notificationsSuspended());
    EXPECT_FALSE(table.isLoading());
    // A header that names no field but has no record lines is no error.
    load("colore\r\n");  // no record lines: simply an empty directory
    EXPECT_EQ(table.recordCount(), 0u);
}

TEST_F(DataFile, AFileHeldByAWriterCannotBeOpenedAndTheTableIsUntouched)
{
    table.append();
    table.post();
    dir.write("Te02data.dat", kHeader + "\r\n");
    int error = 0;
    // The file is held open for replacing by a writer, so a load must fail to open it.
    kit::os::File writer = kit::os::HoldToReplace(path(), error);
    ASSERT_TRUE(writer.isOpen()) << kit::os::ErrorText(error);
    try {
        LoadDataFile(table, path());
        FAIL() << "expected FileError";
    } catch (const kit::FileError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + path() + "\". ", 0), 0u)
            << e.what();
    }
    // The failed load leaves the posted record in place.
    EXPECT_EQ(table.recordCount(), 1u);

    // The save refuses to replace it too, and the file keeps its contents.
    try {
        SaveDataFile(table, path());
        FAIL() << "expected FileError";
    } catch (const kit::FileError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path() + "\". ", 0), 0u)
            << e.what();
    }
    writer.close();
    // The refused save keeps the old contents and leaves no temporary file.
    EXPECT_EQ(dir.read("Te02data.dat"), kHeader + "\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"}) << "no temporary file left";
}

TEST_F(DataFile, AFolderThatDoesNotExistCannotBeWritten)
{
    // A missing parent folder is not created; the save throws FileError.
    EXPECT_THROW(SaveDataFile(table, dir.path("missing/Te02data.dat")), kit::FileError);
}

// A write that fails part-way (here: beyond the file-size limit) keeps the old file whole.
// Windows has no per-process file-size limit to make a write fail part-way.
#ifndef _WIN32
TEST_F(DataFile, AWriteThatFailsPartWayKeepsTheOldFile)
{
    const std::string old = kHeader + "\r\n" + kBianchi + "\r\n";
    dir.write("Te02data.dat", old);
    // The limit is set in a forked child so it cannot affect the test process; the child leaves
    // with _exit so no test teardown runs there.
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write beyond the limit returns an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit of 4096 bytes. 200 records of a 37-character name with 16 TABs and
        // CR LF come to 55 bytes each, 11,000 in all.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        kit::MemTable big(ContactFieldDefs(), "NumScad", "RecId");
        big.open();
        for (int i = 0; i < 200; ++i) {
            big.append();
            big.fieldByName("ditta").setAsString("UNA DITTA CON UN NOME PIUTTOSTO LUNGO");
            big.post();
        }
        try {
            SaveDataFile(big, path());
        } catch (const kit::FileError &e) {
            // Exit code 0 means the expected "Stream write error", 2 another message, and 1 that
            // no error was raised.
            _exit(std::string(e.what()) == "Stream write error" ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error raised, 2: another message";
    // The old file must be untouched, with no temporary file left beside it.
    EXPECT_EQ(dir.read("Te02data.dat"), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
}
#endif
