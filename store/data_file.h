// The directory data file: one header line of field names, then one line per record, values
// separated by TAB, every line ending with CR LF, bytes as the table holds them.
#pragma once

#include "kit/dataset/file_io.h"
#include "kit/dataset/mem_table.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A file that the loader refuses before touching the table: one that holds record lines but
// whose header names none of the table's fields, since loading it would turn the user's data into
// empty entries, and (as DataFileEncodingError) one in an encoding it does not read.
class NotADataFileError : public std::runtime_error {
public:
    explicit NotADataFileError(const std::string &path);

protected:
    struct WithMessage {};
    NotADataFileError(WithMessage, const std::string &message)
        : std::runtime_error(message)
    {}
};

// A file in a text encoding that the loader does not read (UTF-16, by its byte-order mark).
class DataFileEncodingError : public NotADataFileError {
public:
    explicit DataFileEncodingError(const std::string &path);
};

// Kinds of text that a file held and the table cannot keep, so that a save would not write it
// back. What the format itself allows to change is no loss: a RecId column (its values are
// renumbered anyway), missing columns, names in another case or order, line endings, a trailing
// TAB, empty surplus values, a column that names no field when all its values are empty.
enum class LoadLoss {
    UnknownColumn,   // non-empty values of a column that names no field
    SurplusValues,   // non-empty values past the last column of the header
    RepeatedColumn,  // a non-empty value of a field named twice, replaced by a different later one
    TooLong,         // values longer than their field, cut to its width
    AfterNul,        // bytes after a NUL byte (NUL padding aside), which ends the text
    LoneLine,        // the only line of the file names something other than fields: it may be
                     // a record without a header
    Unmapped,        // characters of a UTF-8 file with no Windows-1252 byte, stored as "?"
    InvalidUtf8,     // bytes of a UTF-8 file that are not UTF-8, kept as Windows-1252 characters
};
inline constexpr std::size_t kLoadLossKinds = 8;

// How many values, bytes or characters of one kind were not kept, and where the first was.
struct LossTally {
    std::size_t count = 0;
    std::size_t firstLine = 0;  // 1-based line of the file; 0 when count is 0
};

struct LoadOutcome {
    bool loaded = false;  // the table was replaced by the file's records
    bool utf8 = false;    // the file began with a UTF-8 byte-order mark and was converted
    std::array<LossTally, kLoadLossKinds> losses{};

    const LossTally &loss(LoadLoss kind) const { return losses[static_cast<std::size_t>(kind)]; }
    // Some text of the file is not in the table: saving would lose it.
    bool lossy() const noexcept;
    void addLoss(LoadLoss kind, std::size_t line, std::size_t count = 1);
};

// The user's message (Italian, UTF-8) that lists what the table did not keep of the file at
// `path` and says that the original will be kept as `originalCopy`.
std::string LossReport(const LoadOutcome &outcome, const std::string &path,
                       const std::string &originalCopy);

// Builds the whole file text of the table without changing its records or current record.
std::string DataFileText(kit::MemTable &table);
// The file text of the table as pieces to write one after the other: records that stand
// unchanged in the loaded text are taken from there, the others are built in `built`.
struct DataFilePieces {
    std::deque<std::string> built;
    std::vector<std::string_view> pieces;
};
DataFilePieces DataFilePiecesOf(const kit::MemTable &table);
// Writes the table to `path` safely (see kit::WriteFileSafely). Does nothing on a closed table.
// `beforeCommit`, when given, runs once the new file is on the disk, just before it takes the
// old one's place. `rescuePath`: see kit::SafeFileWriter.
void SaveDataFile(kit::MemTable &table, const std::string &path,
                  const std::function<void(const kit::SafeFileWriter &)> &beforeCommit = {},
                  const std::string &rescuePath = {});

// Replaces the table's records by those of the text (taken over by the table). Text that begins
// with a UTF-8 byte-order mark is converted to Windows-1252 first; one that begins with a UTF-16
// mark throws DataFileEncodingError before the table is touched. A text of at least `splitFrom`
// bytes is read by two threads, each taking a part of it; the table comes out the same.
inline constexpr std::size_t kSplitLoadFrom = std::size_t(1) << 20;
LoadOutcome LoadDataFileBuffer(kit::MemTable &table, std::unique_ptr<char[]> text, std::size_t size,
                               const std::string &pathForMessages,
                               std::size_t splitFrom = kSplitLoadFrom);
// Error messages are UTF-8 text.
// Reads the file and loads it; throws kit::FileError when it cannot be read,
// DataFileEncodingError for UTF-16 and NotADataFileError when its header names no field.
LoadOutcome LoadDataFile(kit::MemTable &table, const std::string &path);
