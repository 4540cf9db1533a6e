// A write-ahead journal of a table's stored changes, so that a run that ends without its save
// loses nothing it confirmed. Each change is appended and flushed to the disk before the table
// stores it; the journal names the exact file the changes apply to (size, modification time and
// a hash of its loaded bytes), so they are only ever replayed onto that file.
//
// Layout: a header (magic, binding, field count, checksum), then entries, each a length, a
// checksum and the change. A crash during an append leaves a torn last entry, which reading
// drops: that change was never confirmed.
#pragma once

#include "mem_table.h"
#include "platform.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A fast 64-bit hash of a byte range (not cryptographic): it tells whether two byte ranges hold
// the same contents.
std::uint64_t FastHash(std::string_view bytes) noexcept;

// The file a journal's changes apply to, as it was loaded.
struct JournalBinding {
    bool exists = false;  // false: there was no file, the table started empty
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t contentHash = 0;  // FastHash of the loaded bytes
    std::uint32_t fieldCount = 0;   // stored fields of the table
    bool operator==(const JournalBinding &) const = default;
};

struct JournalEntry {
    // A Note carries the caller's own values and changes nothing when replayed.
    enum class Kind : std::uint8_t { Insert = 1, Edit = 2, Delete = 3, Note = 4 };
    Kind kind = Kind::Insert;
    std::vector<std::uint32_t> recIds;  // one for an insert or an edit
    std::vector<std::string> values;    // stored-field values of an insert or an edit
};

struct JournalContents {
    bool valid = false;  // a whole header was found
    JournalBinding binding;
    std::vector<JournalEntry> entries;
    std::uint64_t validSize = 0;  // bytes up to the end of the last whole entry
};

// Reads a journal file. Throws FileError when it cannot be read; a file that is not a journal
// gives valid = false.
JournalContents ReadJournal(const std::string &path);

// Appends changes to a journal file, each flushed to the disk before append() returns. The file
// is created at the first append, with the binding in its header.
class JournalWriter {
public:
    // `validSize` > 0 continues an existing journal after that many bytes (a torn tail is cut).
    JournalWriter(std::string path, JournalBinding binding, std::uint64_t validSize = 0);
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    const std::string &path() const noexcept { return path_; }
    // True once the file holds at least its header and one change.
    bool exists() const noexcept { return size_ > 0; }
    // Throws FileError when the change cannot be put on the disk; the file then holds only the
    // changes appended before.
    void append(const JournalEntry &entry);
    // Removes the file, once its changes are safe elsewhere.
    void remove();

private:
    void create(std::string &bytes);
    void close() noexcept;
    std::string path_;
    JournalBinding binding_;
    std::uint64_t size_;  // bytes of the header and the whole entries on the disk
    os::File file_;
};

// The encoding of one change, as append() writes it (for benchmarks and tests of torn tails).
std::string EncodeJournalEntry(const JournalEntry &entry);

// Applies journaled changes to a table loaded from the journal's file: inserts must receive the
// record numbers they had, edits and deletes must find their records. Returns the number of
// changes applied; throws DataSetError, leaving the table part-way, when one does not fit.
// Notifications stay suspended and no handler runs meanwhile; the table's change observer is not
// told.
std::size_t ReplayJournal(MemTable &table, const std::vector<JournalEntry> &entries);

}  // namespace kit
