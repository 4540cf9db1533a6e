/*
 * Tests the in-memory table: the cursor and the append, edit, post, cancel and delete states,
 * record numbering, bookmarks, case-insensitive field look-up, the key index, bulk loading from an
 * adopted text buffer, runs gathered apart, events to bound views, and a change observer that can
 * refuse a stored change. The Table fixture opens a three-field table with a record-number field
 * and an after-insert handler that writes "K" plus a running count into the key. Recorder and
 * ChangeLog turn what the table reports into words that a test compares whole. Several tests run a
 * bulk operation beside its one-by-one equivalent and check that both leave the same records,
 * current row and index.
 */
#include "kit/dataset/data_source.h"
#include "kit/dataset/mem_table.h"
#include "kit/dataset/notification_pause.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using kit::DataEventKind;
using kit::DataSetState;
using kit::MemTable;

namespace {

std::vector<kit::FieldDef> fields()
{
    // The widths are the byte limits that values are cut to: "ABCDEFGHIJKLMN" set on "name" is
    // stored as "ABCDEFGHIJ".
    return {{"name", 10}, {"code", 2}, {"Key", 12}};
}

// Hands the table a copy of `text` to keep values in; returns where the copy starts.
const char *adoptCopy(MemTable &table, const std::string &text)
{
    // The buffer holds exactly the text's bytes, with no terminating NUL; tests then point
    // string_views at offsets inside it.
    auto buffer = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), buffer.get());
    // The start is taken before the move, because the unique_ptr is null once it has been moved
    // into the table.
    const char *start = buffer.get();
    table.adoptStorage(std::move(buffer), text.size());
    return start;
}

// A table with the record-number field first, so field 1 is "name", 2 "code", 3 "Key".
struct Table : ::testing::Test {
    // The third argument names the record-number field, which becomes field 0 and shifts the
    // others up by one; the second names the key field.
    MemTable table{fields(), "Key", "RecId"};
    // The handler uses this count to make keys K1, K2, and so on, so a key shows how many inserts
    // had started, cancelled or refused ones included.
    int afterInsertCalls = 0;

    void SetUp() override
    {
        // Runs on each append or edit that starts an insert, outside loading mode, before the
        // test's own values are set, so add() with a key overwrites K<n>; the lowercase "key" also
        // relies on case-insensitive look-up.
        table.setAfterInsert([this](MemTable &t) {
            ++afterInsertCalls;
            t.fieldByName("key").setAsString("K" + std::to_string(afterInsertCalls));
        });
        table.open();
    }

    // With an empty key, the handler's K<n> stays in the record.
    void add(const std::string &name, const std::string &key = {})
    {
        table.append();
        table.fieldByName("name").setAsString(name);
        if (!key.empty())
            table.fieldByName("Key").setAsString(key);
        table.post();
    }

    void addNames(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            add(n);
    }

    // Reads only stored records, so a pending append or an unposted edit is not seen here.
    std::string names() const
    {
        std::string out;
        for (std::size_t r = 0; r < table.recordCount(); ++r)
            out += (r ? " " : "") + std::string(table.value(r, 1));
        return out;
    }

    // Reads the current record through the edit buffer, so an unposted change shows here but not
    // in value().
    std::string current() const { return table.currentValue(1); }
};

// Records every event a bound view would receive, as "Kind:row" words.
class Recorder : public kit::DataLink {
public:
    std::vector<std::string> events;

protected:
    void dataEvent(const kit::DataEvent &e) override
    {
        // The names are indexed by the numeric value of the kind, so their order follows the
        // enumerators of DataEventKind.
        static const char *kNames[] = {"Reset", "Appended", "Updated", "Deleted",    "Moved",
                                       "State", "Field",    "Update",  "DeletedMany"};
        std::string s = kNames[static_cast<int>(e.kind)];
        // An event about no single row prints as the bare kind, for example "Moved" when the
        // cursor has no record.
        if (e.row != kit::DataEvent::npos)
            s += ":" + std::to_string(e.row);
        // A deletion of many rows prints its rows after a colon, for example "DeletedMany:1,3,4".
        for (std::size_t i = 0; i < e.rows.size(); ++i)
            s += (i ? "," : ":") + std::to_string(e.rows[i]);
        events.push_back(s);
    }
};

}  // namespace

TEST_F(Table, OpenIsEmptyBrowseWithNoCurrentRecord)
{
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(table.state(), DataSetState::Browse);
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_FALSE(table.hasCurrent());
    // On an empty table, first() leaves the cursor at the end.
    table.first();
    EXPECT_TRUE(table.eof());
    table.close();
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.state(), DataSetState::Inactive);
}

TEST_F(Table, PostAfterAppendStoresAtTheEndAndMakesItCurrent)
{
    addNames({"A", "B", "C", "D", "E"});
    // The cursor is on C, but post still puts the new record at row 5, after E, and not after C.
    table.moveTo(2);
    table.append();
    EXPECT_EQ(table.state(), DataSetState::Insert);
    EXPECT_EQ(table.recordCount(), 5u) << "a pending record is not counted";
    table.fieldByName("name").setAsString("F");
    table.post();
    EXPECT_EQ(names(), "A B C D E F");
    EXPECT_EQ(table.currentRow(), 5u);
    EXPECT_EQ(table.state(), DataSetState::Browse);
}

TEST_F(Table, CancelAfterAppendMakesTheLastRecordCurrent)
{
    addNames({"A", "B", "C", "D", "E"});
    table.moveTo(2);
    table.append();
    // Cancelling an append returns to the last record, E, and not to C, where the cursor was
    // before.
    table.cancel();
    EXPECT_EQ(table.recordCount(), 5u);
    EXPECT_EQ(current(), "E");
    table.cancel();  // browse: nothing happens
    EXPECT_EQ(current(), "E");
}

TEST_F(Table, CancelOfAnAppendOnAnEmptyTableLeavesNoCurrentRecord)
{
    table.append();
    table.cancel();
    EXPECT_FALSE(table.hasCurrent());
}

TEST_F(Table, DeleteMakesTheFollowingOrTheNewLastRecordCurrent)
{
    addNames({"A", "B", "C"});
    table.moveTo(1);
    table.deleteCurrent();
    EXPECT_EQ(names(), "A C");
    EXPECT_EQ(current(), "C");
    // After C is deleted from the end, A is the only record left and becomes current.
    table.deleteCurrent();
    EXPECT_EQ(current(), "A") << "deleting the last record makes the new last one current";
    table.deleteCurrent();
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_FALSE(table.hasCurrent());
    // Deleting with no current record throws; it is not treated as a no-op.
    EXPECT_THROW(table.deleteCurrent(), kit::DataSetError);
}

TEST_F(Table, RecordNumbersAreUsedUpOnlyByPostsAndNeverReused)
{
    addNames({"A", "B", "C"});
    EXPECT_EQ(table.recId(2), 3u);
    table.append();
    // A, B and C took 1 to 3. The cancelled append takes no number, so D gets 4, and after D is
    // deleted E gets 5 and not 4.
    table.cancel();  // uses up no number
    add("D");
    EXPECT_EQ(table.recId(3), 4u);
    // Field 0 is the record-number field, read as text.
    EXPECT_EQ(table.currentValue(0), "4");
    table.deleteCurrent();
    add("E");
    EXPECT_EQ(table.recId(3), 5u);
    table.close();
    table.open();
    add("F");
    EXPECT_EQ(table.recId(0), 1u) << "opening again restarts the numbering";
}

TEST_F(Table, BookmarksFollowTheirRecordAndFailOnceItIsDeleted)
{
    // On an empty table the bookmark is empty, and going to it does nothing instead of throwing.
    kit::Bookmark none = table.getBookmark();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_NO_THROW(table.gotoBookmark(none));

    addNames({"A", "B", "C"});
    table.moveTo(2);
    kit::Bookmark c = table.getBookmark();
    table.moveTo(0);
    kit::Bookmark a = table.getBookmark();
    // A bookmark follows its record, not its position: after A is deleted, C's bookmark finds it
    // at row 1.
    table.deleteCurrent();  // C moves from position 2 to 1
    table.gotoBookmark(c);
    EXPECT_EQ(current(), "C");
    EXPECT_EQ(table.currentRow(), 1u);
    try {
        table.gotoBookmark(a);
        FAIL() << "going to a deleted record's bookmark must fail";
    } catch (const kit::DataSetError &e) {
        EXPECT_STREQ(e.what(), "Bookmark not found");
    }
    // Freeing a bookmark empties it.
    table.freeBookmark(c);
    EXPECT_TRUE(c.isEmpty());
}

TEST_F(Table, FirstNextAndTheEndFlag)
{
    addNames({"A", "B"});
    std::string seen;
    // next() on the last record sets eof without moving the cursor off that record.
    for (table.first(); !table.eof(); table.next())
        seen += current();
    EXPECT_EQ(seen, "AB");
    EXPECT_EQ(current(), "B") << "the cursor stays on the last record";
}

TEST_F(Table, FieldsAreFoundWithoutRegardToCase)
{
    // Matching ignores case but nothing else: "nome " with a trailing space is not found.
    EXPECT_EQ(table.fieldByName("KEY").index(), table.fieldByName("key").index());
    EXPECT_EQ(table.fieldByName("Name").name(), "name");
    // The record-number field is computed, so setting it throws, as the last line of
    // TextIsCutToTheWidthAndAtANul checks.
    EXPECT_TRUE(table.fieldByName("recid").isComputed());
    EXPECT_THROW(table.fieldByName("nome "), kit::DataSetError);
    EXPECT_THROW(table.fieldByName("missing"), kit::DataSetError);
}

TEST_F(Table, TextIsCutToTheWidthAndAtANul)
{
    table.append();
    table.fieldByName("name").setAsString("ABCDEFGHIJKLMN");
    // An embedded NUL ends the value, so "X\0Y" is stored as "X".
    table.fieldByName("code").setAsString(std::string("X\0Y", 3));
    table.post();
    EXPECT_EQ(table.value(0, 1), "ABCDEFGHIJ");
    EXPECT_EQ(table.value(0, 2), "X");
    // After the post the table is back in browse state.
    EXPECT_THROW(table.fieldByName("name").setAsString("Z"), kit::DataSetError)
        << "setting is allowed only in insert or edit state";
    EXPECT_THROW(table.fieldByName("RecId").setAsString("9"), kit::DataSetError);
}

TEST_F(Table, EditKeepsStoredValuesUntilPostAndCancelDropsTheChange)
{
    addNames({"A", "B"});
    table.moveTo(0);
    table.edit();
    table.fieldByName("name").setAsString("Z");
    // value() reads the stored record, which keeps "A" until post.
    EXPECT_EQ(table.value(0, 1), "A");
    EXPECT_EQ(current(), "Z");
    table.cancel();
    EXPECT_EQ(current(), "A");
    table.edit();
    table.fieldByName("name").setAsString("Y");
    table.post();
    EXPECT_EQ(names(), "Y B");
    EXPECT_EQ(table.currentRow(), 0u);
    EXPECT_THROW(table.post(), kit::DataSetError) << "posting in browse state is an error";
}

TEST_F(Table, EditOnAnEmptyTableStartsAnInsert)
{
    // With no record to edit, edit() starts an insert, and that insert runs the after-insert
    // handler.
    table.edit();
    EXPECT_EQ(table.state(), DataSetState::Insert);
    EXPECT_EQ(afterInsertCalls, 1);
}

TEST_F(Table, LoadingModeRunsNoHandler)
{
    // In loading mode the handler is skipped, so the posted record's key stays empty.
    table.setLoading(true);
    table.append();
    table.post();
    table.setLoading(false);
    EXPECT_EQ(afterInsertCalls, 0);
    EXPECT_EQ(table.value(0, 3), "");
}

TEST_F(Table, KeyLookUpFindsTheFirstRecordInTableOrder)
{
    // A and C share a key, so the look-up must choose between them, and it picks the one earlier
    // in table order.
    add("A", "240305140709");
    add("B", "240305140710");
    add("C", "240305140709");
    EXPECT_TRUE(table.locateKey("240305140709"));
    EXPECT_EQ(current(), "A");
    table.moveTo(0);
    table.deleteCurrent();
    // After A is deleted, C at row 1 is the first record with that key.
    EXPECT_TRUE(table.locateKey("240305140709"));
    EXPECT_EQ(current(), "C");
    table.moveTo(1);
    EXPECT_FALSE(table.locateKey("nothing"));
    EXPECT_EQ(current(), "C") << "a failed look-up leaves the current record";

    // The index follows edits of the key and appends after it was built.
    table.edit();
    table.fieldByName("Key").setAsString("NEW");
    table.post();
    add("D", "240305140709");
    // findKey returns the row, not the record number.
    EXPECT_EQ(table.findKey("240305140709"), 2u);
    EXPECT_EQ(table.findKey("NEW"), 1u);
    EXPECT_EQ(table.findKey("240305140710"), 0u);
}

// Keys that agree on their first 8 or 16 bytes, that are prefixes of one another, that differ
// only in a byte above 127, or that repeat: a look-up finds what a walk in table order finds.
TEST(KeyIndex, AgreesWithAWalkInTableOrder)
{
    // An empty record-number name gives a table without that field, so "name" is field 0 and "Key"
    // is field 1; width 24 holds every key below uncut.
    MemTable table({{"name", 4}, {"Key", 24}}, "Key", "");
    table.open();
    // The literal is split because a hex escape swallows any hex digits that follow it, and
    // "\xE8ABCDEFGH" would read as one escape.
    const std::string accented = "\xE8"
                                 "ABCDEFGH";
    // Two keys repeat: the second "ABCDEFGH12345678" at position 9 and the second "...Z" at
    // position 11 must be found at positions 1 and 0.
    const std::vector<std::string> keys = {
        "ABCDEFGH12345678Z",
        "ABCDEFGH12345678",
        "ABCDEFGH12345678A",
        "ABCDEFGH",
        "ABCDEFGHI",
        "ABCDEFG",
        accented,
        "eABCDEFGH",
        "ABCDEFGH12345679",
        "ABCDEFGH12345678",
        "",
        "ABCDEFGH12345678Z",
    };
    for (const std::string &key : keys) {
        table.append();
        table.fieldByName("Key").setAsString(key);
        table.post();
    }
    for (const std::string &key : keys) {
        // Records are posted in list order, so the expected row is the key's first position in the
        // list.
        const std::size_t first = std::find(keys.begin(), keys.end(), key) - keys.begin();
        EXPECT_EQ(table.findKey(key), first) << key;
    }
    // One key is a prefix of a stored key and the other extends one, and neither is stored, so
    // each must miss.
    EXPECT_EQ(table.findKey("ABCDEFGH1234567"), MemTable::npos);
    EXPECT_EQ(table.findKey("ABCDEFGH12345678B"), MemTable::npos);
}

TEST_F(Table, SuspendedNotificationsNestAndEndInOneReset)
{
    kit::DataSource source(&table);
    Recorder view;
    view.setDataSource(&source);
    table.suspendNotifications();
    // Suspension nests: only the second resume, which matches the first suspend, sends the Reset.
    table.suspendNotifications();
    add("A");
    table.resumeNotifications();
    // Only the request to editors to write their text reaches a view while suspended.
    EXPECT_EQ(view.events, std::vector<std::string>{"Update"});
    table.resumeNotifications();
    EXPECT_EQ(view.events, (std::vector<std::string>{"Update", "Reset"}));
}

TEST_F(Table, APauseEndsInOneResetHoweverItsScopeIsLeft)
{
    kit::DataSource source(&table);
    Recorder view;
    view.setDataSource(&source);
    try {
        // The pause turns on loading and suspends notifications for its scope; its destructor
        // undoes both even when the scope is left by an exception.
        const kit::NotificationPause pause(table, kit::NotificationPause::Loading::Yes);
        EXPECT_TRUE(table.isLoading());
        // In loading mode the after-insert handler is skipped, yet the view still gets the same
        // Update and Reset as in the suspended test.
        add("A");
        throw std::runtime_error("read error");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(table.isLoading());
    EXPECT_FALSE(table.notificationsSuspended());
    EXPECT_EQ(view.events, (std::vector<std::string>{"Update", "Reset"}));
}

TEST_F(Table, ViewsHearOfEveryChange)
{
    addNames({"A", "B"});
    kit::DataSource source(&table);
    Recorder view;
    view.setDataSource(&source);
    table.moveTo(0);
    table.deleteCurrent();
    table.append();
    table.post();
    // Delete A: it leaves Deleted:0 and then Moved:0 onto B. Append: a state change, a move to no
    // row, and the handler's Field. Post: Update for editors, Appended at row 1, a state change
    // back to browse, and Moved:1.
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"Moved:0", "Deleted:0", "Moved:0", "State", "Moved",
                                        "Field", "Update", "Appended:1", "State", "Moved:1"}));
}

TEST(MemTableBulk, StoredValuesAreCutAndLaidOutInPlaceOrCopied)
{
    // Without a record-number name, "name" is field 0 and "Key" is field 2.
    MemTable table(fields(), "Key");
    table.open();
    // Offsets: ALPHA 0–4, AB 6–7, K1 9–10, newline 11, TOOLONGNAME 12–22, AB 24–25; the second
    // line has no key.
    const char *p = adoptCopy(table, "ALPHA\tAB\tK1\nTOOLONGNAME\tAB\tK2");
    const std::string_view line1[] = {{p, 5}, {p + 6, 2}, {p + 9, 2}};
    const std::string_view line2[] = {{p + 12, 11}, {p + 24, 2}};
    // With true, the values are taken as laid out tab-separated in the adopted buffer, so
    // recordBytes returns the bytes they span.
    table.appendStored(line1, true);
    table.appendStored(line2, true);
    EXPECT_EQ(table.recordBytes(0), "ALPHA\tAB\tK1");
    EXPECT_EQ(table.value(0, 0), "ALPHA");
    // An 11-byte name is cut to 10, and the missing key reads as empty, yet the record still
    // counts as clean.
    EXPECT_EQ(table.value(1, 0), "TOOLONGNAM");
    EXPECT_EQ(table.value(1, 2), "");
    EXPECT_TRUE(table.recordIsClean(1));
    EXPECT_EQ(table.findKey("K1"), 0u);

    const std::string_view dirty[] = {"A\tB", "C", "D"};
    // Without true, the values are copied; a value holding a tab makes the record not clean.
    table.appendStored(dirty);
    EXPECT_FALSE(table.recordIsClean(2));
    EXPECT_EQ(table.value(2, 0), "A\tB");
    EXPECT_TRUE(table.recordIsClean(0)) << "a record that is not clean marks no other";

    // A second buffer: the records laid out in the first keep their values.
    const char *q = adoptCopy(table, "BETA\tCD\tK3");
    // Offsets in the second buffer: BETA 0–3, CD 5–6, K3 8–9.
    const std::string_view line3[] = {{q, 4}, {q + 5, 2}, {q + 8, 2}};
    table.appendStored(line3, true);
    EXPECT_EQ(table.recordBytes(0), "ALPHA\tAB\tK1");
    EXPECT_EQ(table.recordBytes(3), "BETA\tCD\tK3");
    EXPECT_EQ(table.value(3, 0).data(), q) << "kept in place";

    // Deleting rows 0 and 2 leaves TOOLONGNAM and BETA at rows 0 and 1, and the key index moves K3
    // to row 1 with them.
    table.deleteRows({0, 2});
    EXPECT_EQ(table.value(0, 0), "TOOLONGNAM");
    EXPECT_TRUE(table.recordIsClean(0));
    EXPECT_EQ(table.value(1, 0), "BETA");
    EXPECT_TRUE(table.recordIsClean(1)) << "the marks close up with the records";
    EXPECT_EQ(table.findKey("K3"), 1u);
}

// A run gathered apart from the table keeps the records that stand in place in the adopted
// buffer and refuses the others, which the loader stores one by one between its pieces: the table
// ends up as if every record had been stored one by one.
TEST(MemTableBulk, ARunGatheredApartIsStoredAsRecordByRecord)
{
    MemTable table(fields(), "Key", "RecId");
    table.open();
    // BETA starts at 30, after the 18-byte second line; GAMMA at 41 has a code and no key.
    const char *p = adoptCopy(table, "ALPHA\tAB\tK1\nTOOLONGNAME\tAB\tK2\nBETA\tCD\tK3\nGAMMA\tEF");

    kit::RecordRun run(table);
    const std::string_view alpha[] = {{p, 5}, {p + 6, 2}, {p + 9, 2}};
    const std::string_view tooLong[] = {{p + 12, 11}, {p + 24, 2}, {p + 27, 2}};
    const std::string_view beta[] = {{p + 30, 4}, {p + 35, 2}, {p + 38, 2}};
    const std::string_view short_[] = {{p + 41, 5}, {p + 47, 2}};
    const std::string_view elsewhere[] = {"X", "Y", "Z"};
    EXPECT_TRUE(run.tryAppend(alpha));
    // Refused: a name that would have to be cut, a record with a value missing, and values outside
    // the adopted buffer; only alpha and beta join the run.
    EXPECT_FALSE(run.tryAppend(tooLong));
    EXPECT_FALSE(run.tryAppend(short_));
    EXPECT_FALSE(run.tryAppend(elsewhere));
    EXPECT_TRUE(run.tryAppend(beta));
    ASSERT_EQ(run.size(), 2u);

    const std::string_view first[] = {"ZERO", "", "K0"};
    // ZERO takes record number 1, so the run's records and the record stored between them take 2
    // to 4.
    table.appendStored(first);
    const std::uint64_t changes = table.changeCount();
    // appendRun takes a start and a count within the run; an empty range at the run's end is
    // accepted and adds nothing.
    table.appendRun(run, 0, 1);
    table.appendStored(tooLong, true);
    table.appendRun(run, 1, 1);
    table.appendRun(run, 2, 0);
    EXPECT_GT(table.changeCount(), changes);
    ASSERT_EQ(table.recordCount(), 4u);
    EXPECT_EQ(table.recordBytes(1), "ALPHA\tAB\tK1");
    EXPECT_EQ(table.value(1, 1).data(), p) << "kept in place";
    EXPECT_EQ(table.value(2, 1), "TOOLONGNAM");
    EXPECT_EQ(table.value(3, 2), "CD");
    EXPECT_EQ(table.recId(3), 4u);
    EXPECT_TRUE(table.recordIsClean(3));
    EXPECT_EQ(table.findKey("K3"), 3u) << "the key index knows the run's records";

    // Start 1 with count 2 reaches past the two records of the run.
    EXPECT_THROW(table.appendRun(run, 1, 2), kit::DataSetError) << "beyond the run";
    // After a deletion the records of a run take the next numbers, never reused ones.
    table.deleteRows({3});
    // Record 4 is gone, yet beta appended again takes 5.
    table.appendRun(run, 1, 1);
    EXPECT_EQ(table.recId(3), 5u);
    EXPECT_EQ(table.rowOfRecId(5), 3u);

    // A run made for an earlier buffer would point into the wrong one.
    adoptCopy(table, "DELTA\tGH\tK4");
    // Adopting a new buffer makes the run stale; the refusal adds no record.
    EXPECT_THROW(table.appendRun(run, 0, 1), kit::DataSetError);
    EXPECT_EQ(table.recordCount(), 4u);
}

// Record numbers 1, 2, 3 ... of a bulk load, then the gaps that deletions leave: look-ups by
// number, bookmarks and the numbers of later records agree with each other.
TEST(MemTableBulk, RecordNumbersAfterALoadAndDeletions)
{
    MemTable table(fields(), "Key", "RecId");
    table.open();
    for (const char *name : {"A", "B", "C", "D"}) {
        // A record given only its first value leaves the other fields empty and still takes the
        // next number.
        const std::string_view values[] = {name};
        table.appendStored(values);
    }
    EXPECT_EQ(table.recId(3), 4u);
    EXPECT_EQ(table.rowOfRecId(2), 1u);
    // Number 0 is never used and 5 is not yet, so both map to no row.
    EXPECT_EQ(table.rowOfRecId(0), MemTable::npos);
    EXPECT_EQ(table.rowOfRecId(5), MemTable::npos);
    EXPECT_THROW(table.recId(4), kit::DataSetError);

    table.moveTo(2);
    const kit::Bookmark c = table.getBookmark();
    // Deleting A leaves numbers 2 to 4 at rows 0 to 2, so number 1 maps to no row.
    table.deleteRows({0});
    EXPECT_EQ(table.recId(0), 2u);
    EXPECT_EQ(table.rowOfRecId(1), MemTable::npos);
    EXPECT_EQ(table.rowOfRecId(4), 2u);
    table.gotoBookmark(c);
    EXPECT_EQ(table.currentValue(1), "C");
    EXPECT_EQ(table.currentValue(0), "3");

    table.deleteRows({0, 1, 2});
    table.append();
    table.post();
    // Even after every record is deleted, the next post continues from 5, and a bulk append
    // continues from 6.
    EXPECT_EQ(table.recId(0), 5u) << "numbers are never reused";
    const std::string_view values[] = {"E"};
    table.appendStored(values);
    EXPECT_EQ(table.recId(1), 6u);
    EXPECT_EQ(table.rowOfRecId(6), 1u);
}

namespace {

// Writes down every change the table reports, as text, and can refuse them.
struct ChangeLog : kit::ChangeObserver {
    std::vector<std::string> lines;
    bool refuse = false;

    // The values exclude the record-number field: "ANNA", an empty code and "K1" give "insert 1:
    // ANNA  K1".
    void beforePost(std::uint32_t recId, bool isNew, std::span<const std::string> values) override
    {
        // Throwing from the observer refuses the change; the refusal tests check that nothing is
        // stored.
        if (refuse)
            throw std::runtime_error("refused");
        std::string line = (isNew ? "insert " : "edit ") + std::to_string(recId) + ":";
        for (const auto &v : values)
            line += " " + v;
        lines.push_back(line);
    }
    // Receives the record numbers of every record in one deletion at once.
    void beforeDelete(std::span<const std::uint32_t> recIds) override
    {
        if (refuse)
            throw std::runtime_error("refused");
        std::string line = "delete";
        for (auto id : recIds)
            line += " " + std::to_string(id);
        lines.push_back(line);
    }
};

}  // namespace

TEST_F(Table, TheChangeObserverHearsEveryStoredChangeEvenWhileSuspended)
{
    ChangeLog log;
    table.setChangeObserver(&log);
    // The observer is told even while views hear nothing.
    table.suspendNotifications();
    add("ANNA");  // K1
    add("BRUNO", "B");
    table.moveTo(0);
    table.edit();
    // The observer sees the value after it is cut, "XY".
    table.fieldByName("code").setAsString("XYZ");  // cut to 2
    table.post();
    table.append();
    table.cancel();  // nothing stored, nothing told
    table.moveTo(1);
    table.deleteCurrent();
    const std::vector<std::string_view> loaded{"LOADED", "", "L"};
    // appendStored is bulk loading, so it is never reported to the observer.
    table.appendStored(loaded);  // bulk loading is not a change to report
    table.resumeNotifications();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"insert 1: ANNA  K1", "insert 2: BRUNO  B",
                                                   "edit 1: ANNA XY K1", "delete 2"}));
}

TEST_F(Table, ARefusedChangeLeavesTheTableAsItWas)
{
    ChangeLog log;
    addNames({"ANNA", "BRUNO"});
    table.setChangeObserver(&log);
    log.refuse = true;

    table.append();
    table.fieldByName("name").setAsString("CARLA");
    // A refused post throws the observer's own exception out of post().
    EXPECT_THROW(table.post(), std::runtime_error);
    EXPECT_EQ(table.state(), DataSetState::Insert) << "the pending record is kept";
    EXPECT_EQ(names(), "ANNA BRUNO");
    table.cancel();

    table.moveTo(0);
    table.edit();
    table.fieldByName("name").setAsString("ALDA");
    EXPECT_THROW(table.post(), std::runtime_error);
    EXPECT_EQ(table.state(), DataSetState::Edit);
    table.cancel();
    EXPECT_EQ(names(), "ANNA BRUNO");

    EXPECT_THROW(table.deleteCurrent(), std::runtime_error);
    EXPECT_EQ(names(), "ANNA BRUNO");

    log.refuse = false;
    add("CARLA");
    // The refused CARLA ran the handler and used up K3, but not record number 3.
    EXPECT_EQ(log.lines, std::vector<std::string>{"insert 3: CARLA  K4"})
        << "a refused insert does not use up its record number";
}

// Deleting many records at once leaves the table as deleting them one by one from the last
// would: the same records, the same current record, the key index still right.
TEST_F(Table, DeleteRowsIsOneByOneDeletionInOnePass)
{
    // Each case gives the rows to delete, which may be unsorted or repeated, and the expected
    // records left, current record and view events.
    struct Case {
        const char *name;
        std::vector<std::size_t> rows;
        const char *left;
        const char *current;  // empty: none
        const char *events;
    };
    // Deleting one by one from the last, the current record is the one after the lowest deleted
    // row: C in the first case; in the second, where the last records are deleted, it is D, the
    // new last one.
    const Case cases[] = {
        {"scattered, unsorted, repeated", {4, 1, 1, 3}, "A C F", "C", "DeletedMany:1,3,4 Moved:1"},
        {"the last ones", {5, 4}, "A B C D", "D", "DeletedMany:4,5 Moved:3"},
        {"the first one", {0}, "B C D E F", "B", "DeletedMany:0 Moved:0"},
        {"every one", {0, 1, 2, 3, 4, 5}, "", "", "DeletedMany:0,1,2,3,4,5 Moved"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemTable bulk(fields(), "Key", "RecId"), single(fields(), "Key", "RecId");
        for (MemTable *t : {&bulk, &single}) {
            t->open();
            for (const char *name : {"A", "B", "C", "D", "E", "F"}) {
                t->append();
                t->fieldByName("name").setAsString(name);
                t->fieldByName("Key").setAsString(std::string("K") + name);
                t->post();
            }
            // Looking up a key builds the index, so the deletion must update an index that already
            // exists.
            ASSERT_EQ(t->findKey("KC"), 2u);  // the index is built before the deletion
        }
        kit::DataSource source(&bulk);
        Recorder view;
        view.setDataSource(&source);
        bulk.deleteRows(c.rows);
        // Sorting descending and dropping repeats gives the one-by-one order the bulk deletion
        // must match.
        std::vector<std::size_t> descending = c.rows;
        std::sort(descending.rbegin(), descending.rend());
        descending.erase(std::unique(descending.begin(), descending.end()), descending.end());
        for (std::size_t row : descending) {
            single.moveTo(row);
            single.deleteCurrent();
        }

        std::string left, events;
        for (std::size_t r = 0; r < bulk.recordCount(); ++r) {
            left += (r ? " " : "") + std::string(bulk.value(r, 1));
            EXPECT_EQ(bulk.recId(r), single.recId(r));
        }
        for (const std::string &e : view.events)
            events += (events.empty() ? "" : " ") + e;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(bulk.currentValue(1), c.current);
        EXPECT_EQ(bulk.currentRow(), single.currentRow());
        EXPECT_EQ(bulk.eof(), single.eof());
        EXPECT_EQ(events, c.events);
        for (const char *name : {"A", "B", "C", "D", "E", "F"}) {
            const std::string key = std::string("K") + name;
            EXPECT_EQ(bulk.findKey(key), single.findKey(key)) << key;
        }
    }
}

TEST_F(Table, DeleteRowsDropsAPendingRecordAndRefusesAPositionOutOfRange)
{
    addNames({"A", "B", "C"});
    // Row 3 does not exist among three records, and the whole call is refused.
    EXPECT_THROW(table.deleteRows({1, 3}), kit::DataSetError);
    EXPECT_EQ(names(), "A B C") << "nothing is deleted when one position is wrong";
    table.append();
    // The pending append is dropped before rows 0 and 2 are deleted, leaving B in browse state.
    table.deleteRows({0, 2});
    EXPECT_EQ(table.state(), DataSetState::Browse);
    EXPECT_EQ(names(), "B");
    EXPECT_EQ(current(), "B");
    add("D");
    EXPECT_EQ(table.recId(1), 4u) << "the dropped append used up no record number";
}

// The change observer hears a deletion of many records as one call naming all of them, and a
// refusal leaves every record in place.
TEST_F(Table, DeleteRowsTellsTheChangeObserverOnce)
{
    addNames({"A", "B", "C", "D"});
    ChangeLog log;
    table.setChangeObserver(&log);
    log.refuse = true;
    // Rows are given in any order; a refusal leaves all four records in place.
    EXPECT_THROW(table.deleteRows({3, 1}), std::runtime_error);
    EXPECT_EQ(names(), "A B C D");
    log.refuse = false;
    table.deleteRows({3, 0, 1});
    // The observer gets record numbers in ascending order, whatever order the rows were given in.
    EXPECT_EQ(log.lines, std::vector<std::string>{"delete 1 2 4"});
    EXPECT_EQ(names(), "C");
    table.setChangeObserver(nullptr);
}

// Fields wider than 255 bytes keep lengths of two bytes; values of every length read back whole,
// after posts, bulk appends and deletions alike.
TEST(MemTableWidths, ValuesOfWideAndNarrowFieldsReadBackWhole)
{
    // The widths 255, 256 and 1000 put the field on each side of the length boundary named above.
    for (const int wide : {255, 256, 1000}) {
        SCOPED_TRACE(wide);
        // With no key or record-number field, field 0 is "long" and field 1 is "short".
        MemTable table({{"long", wide}, {"short", 3}}, "", "");
        table.open();
        const std::string full(static_cast<std::size_t>(wide), 'x');
        const std::string_view first[] = {full, "abc"};
        table.appendStored(first);
        table.append();
        table.fieldByName("long").setAsString(full + "cut");
        table.fieldByName("short").setAsString("d");
        table.post();
        const std::string_view third[] = {"", "efg"};
        table.appendStored(third);
        EXPECT_EQ(table.value(1, 0), full) << "cut to the width";
        EXPECT_EQ(table.value(1, 1), "d");
        table.deleteRows({1});
        ASSERT_EQ(table.recordCount(), 2u);
        EXPECT_EQ(table.value(0, 0), full);
        EXPECT_EQ(table.value(0, 1), "abc");
        // A record's bytes are its values joined by tabs.
        EXPECT_EQ(table.recordBytes(0), full + "\tabc");
        EXPECT_EQ(table.value(1, 0), "");
        EXPECT_EQ(table.value(1, 1), "efg");
    }
}
