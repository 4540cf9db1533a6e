/*
 * Keeps a journal of the table's confirmed changes, bound to the data file as it was loaded, so
 * that a crashed run can be finished at the next start. As the table's change observer, beforePost
 * and beforeDelete turn each change into an entry for append, which opens the writer on the first
 * change, beside the data file or else in the user's data folder. recover runs at start-up: it
 * removes journals that hold nothing or whose changes a save already wrote, replays the first one
 * whose binding matches the loaded file, and renames the others aside. At save time noteSave
 * records the new file's size and identity, and discard then removes the journal.
 */
#include "data_journal.h"

#include "data_safety.h"
#include "kit/dataset/dataset_error.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/platform.h"

#include <cstdio>

namespace {

// Shared by both journal paths, so the data file "Te02data.dat" has the journal
// "Te02data.dat.journal" beside it.
constexpr const char *kJournalSuffix = ".journal";

bool exists(const std::string &path)
{
    return kit::os::NameTaken(path);
}

// Count for the recovery message: 1 gives "1 modifica", 3 gives "3 modifiche".
std::string changes(std::size_t n)
{
    return n == 1 ? "1 modifica" : std::to_string(n) + " modifiche";
}

// Decimal text, used both when noteSave writes the note and when savedAlready reads it, so the two
// compare as equal strings.
std::string noteValue(std::uint64_t v)
{
    return std::to_string(v);
}

}  // namespace

// The journal's last entry notes a save whose new file is the data file now: its changes are in
// the file, and only the journal's removal was missed.
static bool savedAlready(const kit::JournalContents &contents, const std::string &dataPath)
{
    if (!contents.valid || contents.entries.empty())
        return false;
    const kit::JournalEntry &last = contents.entries.back();
    // Only a note shaped exactly as noteSave writes it, ("saved", size, identity), counts.
    if (last.kind != kit::JournalEntry::Kind::Note || last.values.size() != 3 ||
        last.values[0] != "saved")
        return false;
    // Size and identity must both match; mtime is not compared. A note of "1200" and "77" matches
    // a data file that now has 1200 bytes and identity 77.
    const FileStamp now = StampOf(dataPath);
    return now.exists && noteValue(now.size) == last.values[1] &&
           noteValue(now.inode) == last.values[2];
}

FileStamp StampOf(const std::string &path)
{
    // The platform's file identity goes into the inode field.
    const kit::os::FileFacts facts = kit::os::FactsOf(path);
    FileStamp stamp;
    stamp.exists = facts.exists;
    stamp.size = facts.size;
    stamp.mtimeNs = facts.mtimeNs;
    stamp.inode = facts.identity;
    return stamp;
}

DataJournal::DataJournal(kit::MemTable &table, std::string dataPath, FileStamp loaded,
                         Reporter report)
    : table_(table)
    , dataPath_(std::move(dataPath))
    , loaded_(loaded)
    , report_(std::move(report))
{}

DataJournal::~DataJournal()
{
    // Clears the observer only while it is still this journal, so an observer set later is left in
    // place.
    if (table_.changeObserver() == this)
        table_.setChangeObserver(nullptr);
}

std::string DataJournal::besidePath() const
{
    return dataPath_ + kJournalSuffix;
}

std::string DataJournal::userPath() const
{
    return UserDataDir() + UserDataNameFor(dataPath_) + kJournalSuffix;
}

void DataJournal::attach()
{
    table_.setChangeObserver(this);
}

// The binding ties a journal to the loaded file through its stamp, a hash of its bytes and the
// stored field count; recover compares a read journal's binding with this one.
kit::JournalBinding DataJournal::binding()
{
    // The hash of the loaded bytes is taken only when a journal is first needed, while the table
    // still holds those bytes, so a run without changes pays nothing for it.
    if (!hashed_) {
        hash_ = kit::FastHash(table_.adoptedStorage());
        hashed_ = true;
    }
    kit::JournalBinding b;
    b.exists = loaded_.exists;
    b.size = loaded_.size;
    b.mtimeNs = loaded_.mtimeNs;
    b.contentHash = hash_;
    b.fieldCount = static_cast<std::uint32_t>(table_.storedFieldCount());
    return b;
}

std::size_t DataJournal::recover(const std::function<void()> &reload)
{
    // The journal beside the data file is tried first, then the one in the user's data folder; the
    // search stops at the first journal that is applied.
    for (const std::string &candidate : {besidePath(), userPath()}) {
        if (!exists(candidate))
            continue;
        kit::JournalContents contents;
        try {
            contents = kit::ReadJournal(candidate);
        } catch (const kit::FileError &error) {
            // An unreadable journal is only reported and left where it is.
            if (report_)
                report_(error.what());
            continue;
        }
        if (contents.valid && contents.entries.empty()) {
            // Cut short before its first change was confirmed: it holds nothing.
            std::remove(candidate.c_str());
            continue;
        }
        // The save finished but the journal was not removed, so replaying it would apply its
        // changes a second time.
        if (savedAlready(contents, dataPath_)) {
            std::remove(candidate.c_str());
            continue;
        }
        // binding() runs before the replay, so the hash is taken of the loaded bytes and not of
        // the changed table.
        bool fits = contents.valid && contents.binding == binding();
        std::size_t applied = 0;
        if (fits) {
            try {
                applied = kit::ReplayJournal(table_, contents.entries);
            } catch (const kit::DataSetError &) {
                // A replay that fails part-way leaves the table half changed: it is loaded again,
                // and its hash must be taken again from the reloaded bytes, before the journal is
                // set aside like one that does not fit.
                fits = false;
                reload();
                hashed_ = false;
            }
        }
        if (!fits) {
            const std::string aside = kit::FreeNumberedPath(candidate + ".non-applicato");
            // If the rename fails, the report names the journal at its own path.
            const bool moved = std::rename(candidate.c_str(), aside.c_str()) == 0;
            if (report_)
                report_("Il registro delle modifiche \"" + candidate +
                        "\" non corrisponde al file \"" + dataPath_ +
                        "\" e non è stato applicato. È conservato in \"" +
                        (moved ? aside : candidate) + "\".");
            continue;
        }
        // Keeps this journal for the changes to come, opened with the size that ReadJournal
        // reported in validSize, so that new entries follow the replayed ones.
        writer_ = std::make_unique<kit::JournalWriter>(candidate, binding(), contents.validSize);
        if (report_)
            report_("Sono state recuperate " + changes(applied) +
                    " della sessione precedente, che non era stata chiusa correttamente. "
                    "Saranno salvate alla chiusura del programma.");
        return applied;
    }
    return 0;
}

void DataJournal::append(const kit::JournalEntry &entry)
{
    // After one failure, further changes go unjournaled and are not reported again.
    if (failed_)
        return;
    try {
        // The writer is first created on the first change, beside the data file.
        if (!writer_)
            writer_ = std::make_unique<kit::JournalWriter>(besidePath(), binding());
        try {
            writer_->append(entry);
            return;
        } catch (const kit::FileError &) {
            // The program folder may not be writable: the user's data folder takes the journal.
            if (writer_->exists() || writer_->path() != besidePath() || !MakeUserDataDir())
                throw;
        }
        // A failure here also reaches the outer handler, which gives up on journaling.
        writer_ = std::make_unique<kit::JournalWriter>(userPath(), binding());
        writer_->append(entry);
    } catch (const kit::FileError &error) {
        failed_ = true;
        if (report_)
            report_(std::string(error.what()) +
                    "\nLe modifiche non possono essere protette da un'interruzione del "
                    "programma: saranno salvate solo alla chiusura.");
    }
}

void DataJournal::beforePost(std::uint32_t recId, bool isNew, std::span<const std::string> values)
{
    kit::JournalEntry entry;
    // isNew selects an Insert entry; otherwise the entry is an Edit of the same record id,
    // carrying all the values.
    entry.kind = isNew ? kit::JournalEntry::Kind::Insert : kit::JournalEntry::Kind::Edit;
    entry.recIds.push_back(recId);
    entry.values.assign(values.begin(), values.end());
    append(entry);
}

void DataJournal::beforeDelete(std::span<const std::uint32_t> recIds)
{
    kit::JournalEntry entry;
    entry.kind = kit::JournalEntry::Kind::Delete;
    entry.recIds.assign(recIds.begin(), recIds.end());
    append(entry);
}

void DataJournal::noteSave(std::uint64_t size, std::uint64_t identity)
{
    // holdsChanges() also ensures that writer_ is set before the append below.
    if (!holdsChanges() || identity == 0)
        return;
    kit::JournalEntry note;
    note.kind = kit::JournalEntry::Kind::Note;
    note.values = {"saved", noteValue(size), noteValue(identity)};
    try {
        writer_->append(note);
    } catch (const kit::FileError &) {
        // Without the note a crash right after the save only keeps the journal aside.
    }
}

void DataJournal::discard()
{
    // With writer_ reset, the next change starts a new journal beside the data file.
    if (writer_)
        writer_->remove();
    writer_.reset();
}
