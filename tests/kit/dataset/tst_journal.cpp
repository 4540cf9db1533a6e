/*
 * Tests the change journal end to end: JournalWriter appends entries under a JournalBinding,
 * ReadJournal gives back the binding, the entries and validSize (the length of the whole entries),
 * and ReplayJournal applies entries to a freshly loaded MemTable. Writing is checked for lazy
 * creation, torn or damaged tails, carrying on after the last whole entry, and removal. Replay is
 * checked against a session whose changes a ChangeObserver recorded, and for refusing changes the
 * loaded table cannot take.
 */
#include "kit/dataset/file_io.h"
#include "kit/dataset/journal.h"
#include "kit/dataset/mem_table.h"
#include "tests/store/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using kit::JournalEntry;
using Kind = kit::JournalEntry::Kind;

namespace {

struct Journal : ::testing::Test {
    TempDir temp;
    std::filesystem::path dir;
    std::string path;
    // Written into the file's header; tests compare it whole with what ReadJournal reads back.
    kit::JournalBinding binding{true, 1234, 987654321, 0xfeedULL, 3};

    void SetUp() override
    {
        dir = temp.dir();
        path = temp.path("data.journal");
    }

    // Reads the raw file so its length can be set against validSize.
    std::string bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void cutTo(std::size_t size) const { std::filesystem::resize_file(path, size); }
};

std::vector<JournalEntry> someChanges()
{
    // The third value is built with an explicit length of 13 so its embedded NUL and the byte
    // after it are kept; the list also covers an empty value, a delete of several ids and an
    // insert of only empty values.
    return {
        {Kind::Insert, {4}, {"ACME", "", std::string("tab\there\r\n\xe0\0z", 13)}},
        {Kind::Edit, {2}, {"BETA", "x", ""}},
        {Kind::Delete, {1, 3, 4}, {}},
        {Kind::Insert, {5}, {"", "", ""}},
    };
}

std::string describe(const std::vector<JournalEntry> &entries)
{
    // Flattens kind, ids and bracketed values into one string so whole entry lists compare in one
    // assertion, with empty values still visible as [].
    std::string out;
    for (const auto &e : entries) {
        out += std::to_string(static_cast<int>(e.kind)) + ":";
        for (auto id : e.recIds)
            out += std::to_string(id) + ",";
        for (const auto &v : e.values)
            out += "[" + v + "]";
        out += ";";
    }
    return out;
}

// A table of three text fields loaded with `rows` records named "R1".. as a load would.
void load(kit::MemTable &table, int rows)
{
    // Closing and reopening before loading lets the same table be loaded again, as each refusal
    // case does.
    table.close();
    table.open();
    table.setLoading(true);
    // Records get ids 1 to rows in order; the replay test relies on this, as its first insert
    // becomes record 7 after a load of 6.
    for (int i = 1; i <= rows; ++i) {
        const std::string name = "R" + std::to_string(i);
        const std::vector<std::string_view> values{name, "", "k"};
        table.appendStored(values);
    }
    table.setLoading(false);
}

std::string rows(const kit::MemTable &table)
{
    // Each row as recId=stored bytes in row order, so one comparison covers ids, order and
    // contents.
    std::string out;
    for (std::size_t r = 0; r < table.recordCount(); ++r)
        out += std::to_string(table.recId(r)) + "=" + std::string(table.recordBytes(r)) + ";";
    return out;
}

}  // namespace

TEST_F(Journal, GivesBackWhatWasAppendedWithItsBindingAndAnyBytes)
{
    {
        kit::JournalWriter writer(path, binding);
        EXPECT_FALSE(writer.exists()) << "nothing is created before the first change";
        EXPECT_FALSE(std::filesystem::exists(path));
        for (const auto &e : someChanges())
            writer.append(e);
    }
    const auto contents = kit::ReadJournal(path);
    ASSERT_TRUE(contents.valid);
    EXPECT_EQ(contents.binding, binding);
    EXPECT_EQ(describe(contents.entries), describe(someChanges()));
    EXPECT_EQ(contents.validSize, bytes().size());
}

TEST_F(Journal, ATornOrDamagedTailDropsOnlyTheUnconfirmedChangeAndIsCutBeforeTheNextOne)
{
    {
        kit::JournalWriter writer(path, binding);
        for (const auto &e : someChanges())
            writer.append(e);
    }
    const std::string whole = bytes();
    // Cutting 1 to last bytes covers every crash point inside the final entry; at cut == last the
    // file ends right after the third entry, which validSize must then equal.
    const std::size_t last = kit::EncodeJournalEntry(someChanges().back()).size();
    auto firstThree = someChanges();
    firstThree.pop_back();
    // Every cut inside the last entry, as a crash during its append leaves it.
    for (std::size_t cut = 1; cut <= last; ++cut) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << whole.substr(0, whole.size() - cut);
        const auto contents = kit::ReadJournal(path);
        ASSERT_TRUE(contents.valid);
        ASSERT_EQ(describe(contents.entries), describe(firstThree)) << "cut " << cut;
        ASSERT_EQ(contents.validSize, whole.size() - last);
    }
    // A flipped byte in the last entry's values.
    std::string damaged = whole;
    damaged[damaged.size() - 2] ^= 0x40;
    // The appended junk puts bytes after the damaged entry, so it is not merely a short tail.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged + "junk";
    auto contents = kit::ReadJournal(path);
    EXPECT_EQ(describe(contents.entries), describe(firstThree));

    // Carrying on after the whole entries: the damaged tail goes, the new change follows.
    {
        // Opening at validSize writes from there, so the damaged entry and the junk are
        // overwritten and the delete follows the three whole entries.
        kit::JournalWriter writer(path, binding, contents.validSize);
        writer.append({Kind::Delete, {7}, {}});
    }
    contents = kit::ReadJournal(path);
    firstThree.push_back({Kind::Delete, {7}, {}});
    EXPECT_EQ(describe(contents.entries), describe(firstThree));
}

TEST_F(Journal, AFileThatIsNotAJournalOrHasADamagedHeaderIsNotValid)
{
    {
        kit::JournalWriter writer(path, binding);
        writer.append(someChanges().front());
    }
    std::string damaged = bytes();
    damaged[10] ^= 1;  // inside the binding
    // A header with one flipped bit, a plain tab-separated text line and an empty file are each
    // refused, so an empty file does not count as an empty journal.
    for (const std::string &text : {damaged, std::string("ditta\treparto\r\n"), std::string()}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        EXPECT_FALSE(kit::ReadJournal(path).valid);
    }
}

TEST_F(Journal, RemoveTakesTheFileAwayAndTheNextChangeStartsAFreshOne)
{
    kit::JournalWriter writer(path, binding);
    writer.append(someChanges()[0]);
    writer.remove();
    EXPECT_FALSE(std::filesystem::exists(path));
    // After remove the next append starts a new file with its own header, so only the second entry
    // is read back.
    writer.append(someChanges()[1]);
    const auto contents = kit::ReadJournal(path);
    EXPECT_EQ(describe(contents.entries), describe({someChanges()[1]}));
}

TEST(JournalReplay, ReplayingTheObservedChangesOntoTheSameLoadGivesTheSameTable)
{
    // Record every change of a session through the observer, then replay them onto a fresh load.
    struct Recorder : kit::ChangeObserver {
        std::vector<JournalEntry> entries;
        void beforePost(std::uint32_t id, bool isNew, std::span<const std::string> v) override
        {
            entries.push_back({isNew ? Kind::Insert : Kind::Edit, {id}, {v.begin(), v.end()}});
        }
        void beforeDelete(std::span<const std::uint32_t> ids) override
        {
            entries.push_back({Kind::Delete, {ids.begin(), ids.end()}, {}});
        }
    } recorder;
    const std::vector<kit::FieldDef> fields{{"name", 10}, {"code", 2}, {"key", 12}};
    kit::MemTable session(fields, "key", "RecId"), replayed(fields, "key", "RecId");
    // The load comes before the observer is set, so only the session's own changes are recorded.
    load(session, 6);
    session.setChangeObserver(&recorder);
    session.append();
    session.fieldByName("name").setAsString("NEW");
    session.post();  // record 7
    session.moveTo(2);
    session.deleteCurrent();  // R3
    session.moveTo(session.rowOfRecId(7));
    session.edit();
    session.fieldByName("code").setAsString("ZZ");
    session.post();
    session.append();
    session.fieldByName("name").setAsString("GONE");
    session.post();  // record 8
    // Record 8 is inserted and deleted straight away; replay has to take both and still leave id 8
    // used.
    session.deleteCurrent();
    session.moveTo(0);
    session.edit();
    session.fieldByName("name").setAsString("FIRST\tTAB");
    session.post();
    session.deleteRows({4, 1});  // a group: R2 and R6
    session.append();
    session.fieldByName("name").setAsString("AFTER");
    session.post();  // record 9, after the others
    session.moveTo(session.rowOfRecId(5));
    session.edit();
    session.fieldByName("code").setAsString("E5");
    session.post();

    load(replayed, 6);
    EXPECT_EQ(kit::ReplayJournal(replayed, recorder.entries), recorder.entries.size());
    EXPECT_EQ(rows(replayed), rows(session));
    // The next id must match as well, so id 8, inserted and then deleted, is not handed out again
    // after a replay.
    EXPECT_EQ(replayed.nextRecId(), session.nextRecId());
    EXPECT_EQ(replayed.findKey("k"), 0u) << "the key index follows the replayed changes";
}

TEST(JournalReplay, ChangesThatDoNotFitTheLoadedTableAreRefused)
{
    const std::vector<kit::FieldDef> fields{{"name", 10}, {"code", 2}, {"key", 12}};
    // Each case reloads three records, ids 1 to 3, so the next insert id is 4.
    kit::MemTable table(fields, "key", "RecId");
    struct Case {
        const char *name;
        std::vector<JournalEntry> entries;
    } cases[] = {
        {"an insert under another number than the next", {{Kind::Insert, {9}, {"X"}}}},
        {"an edit of a record the file does not have", {{Kind::Edit, {42}, {"X"}}}},
        {"a delete of a record the file does not have", {{Kind::Delete, {2, 42}, {}}}},
        {"an edit of a record deleted before", {{Kind::Delete, {2}, {}}, {Kind::Edit, {2}, {"X"}}}},
        {"a second delete of one record", {{Kind::Delete, {1}, {}}, {Kind::Delete, {3, 1}, {}}}},
        {"one record twice in one delete", {{Kind::Delete, {2, 2}, {}}}},
        {"a delete of an inserted record deleted before",
         {{Kind::Insert, {4}, {"N"}}, {Kind::Delete, {4}, {}}, {Kind::Delete, {4}, {}}}},
    };
    for (const auto &c : cases) {
        // Reloading before each case keeps changes a case applied before its refusal from reaching
        // the next one.
        load(table, 3);
        EXPECT_THROW(kit::ReplayJournal(table, c.entries), kit::DataSetError) << c.name;
    }
}
