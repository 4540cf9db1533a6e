// The journal of the directory's confirmed changes: where it lives, what data file it is bound to,
// replaying it at start-up and removing it once a save has put its changes on the disk.
#pragma once

#include "kit/dataset/journal.h"
#include "kit/dataset/mem_table.h"

#include <functional>
#include <memory>
#include <string>

// The state of a data file as it was loaded.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp StampOf(const std::string &path);

class DataJournal : public kit::ChangeObserver {
public:
    using Reporter = std::function<void(const std::string &message)>;

    // `dataPath` is the data file; `loaded` its state when it was loaded into `table`.
    DataJournal(kit::MemTable &table, std::string dataPath, FileStamp loaded, Reporter report);
    ~DataJournal() override;

    // Path beside the data file, and in the user's data folder.
    std::string besidePath() const;
    std::string userPath() const;

    // Looks for a journal of this data file. One that fits the loaded file is replayed and kept
    // for the changes to come; one that does not is renamed aside, never replayed nor deleted.
    // Reports what happened (Italian). Returns the number of changes recovered. `reload` loads
    // the data file again when a replay failed part-way.
    std::size_t recover(const std::function<void()> &reload);
    // Starts telling the journal of the table's changes.
    void attach();

    // True when the journal holds changes not yet saved.
    bool holdsChanges() const noexcept { return writer_ && writer_->exists(); }
    std::string path() const { return writer_ ? writer_->path() : besidePath(); }
    // The data file as it was loaded.
    const FileStamp &loadedStamp() const noexcept { return loaded_; }
    // A save is about to replace the data file by a file of this size and identity: noted in the
    // journal, so that a crash between that replacement and discard() is recognised at the next
    // start (the file then holds the journal's changes already). Nothing is noted for identity 0.
    void noteSave(std::uint64_t size, std::uint64_t identity);
    // The changes are safe on the disk elsewhere: the journal goes.
    void discard();

    void beforePost(std::uint32_t recId, bool isNew, std::span<const std::string> values) override;
    void beforeDelete(std::span<const std::uint32_t> recIds) override;

private:
    kit::JournalBinding binding();
    void append(const kit::JournalEntry &entry);

    kit::MemTable &table_;
    std::string dataPath_;
    FileStamp loaded_;
    Reporter report_;
    std::unique_ptr<kit::JournalWriter> writer_;
    bool hashed_ = false;
    std::uint64_t hash_ = 0;
    bool failed_ = false;  // the journal could not be written; told once
};
