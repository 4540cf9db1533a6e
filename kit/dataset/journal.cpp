/*
 * Keeps an append-only journal of table changes and replays it into a MemTable. The file starts
 * with a 41-byte header. The header holds the magic, a JournalBinding (exists flag, size, mtime,
 * content hash, field count) and a checksum over those bytes. Each entry that follows carries its
 * payload length and checksum. JournalWriter creates the file on its first append and flushes
 * every entry. ReadJournal stops at the first entry that fails its checks and reports where that
 * is, so a writer built with that validSize cuts off the torn tail.
 */
#include "journal.h"

#include "file_io.h"
#include "notification_pause.h"

#include "platform.h"

#include <cstring>

namespace kit {

namespace {

constexpr char kMagic[8] = {'K', 'I', 'T', 'J', 'R', 'N', 'L', '1'};
// magic, exists, size, mtime, hash, field count, checksum
constexpr std::size_t kHeaderSize = 8 + 1 + 8 + 8 + 8 + 4 + 4;
constexpr std::size_t kEntryHead = 4 + 4;  // payload length, checksum

std::uint64_t load64(const char *p) noexcept
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Alternating xor-shifts and multiplications spread the bits of h so that close inputs give
// unrelated results.
std::uint64_t mix(std::uint64_t h) noexcept
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::uint32_t checksum(std::string_view bytes) noexcept
{
    // Header and entry checksums both keep only the low 32 bits of FastHash.
    return static_cast<std::uint32_t>(FastHash(bytes));
}

// Little-endian fixed-width integers, whatever the machine.
template <typename T> void put(std::string &out, T value)
{
    // Byte i holds bits 8i..8i+7, so the uint32 0x01020304 is stored as 04 03 02 01. Signed values
    // pass through uint64 and come back the same way in Reader::get.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xff));
}

// Reads the same little-endian fields back from a bounded view. Each read first checks the bytes
// left and fails without moving when too few remain.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : p_(bytes.data())
        , end_(bytes.data() + bytes.size())
    {}
    template <typename T> bool get(T &value)
    {
        if (static_cast<std::size_t>(end_ - p_) < sizeof(T))
            return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p_[i])) << (8 * i);
        p_ += sizeof(T);
        value = static_cast<T>(v);
        return true;
    }
    bool take(std::size_t n, std::string_view &out)
    {
        if (static_cast<std::size_t>(end_ - p_) < n)
            return false;
        out = std::string_view(p_, n);
        p_ += n;
        return true;
    }
    bool atEnd() const noexcept { return p_ == end_; }

private:
    const char *p_;
    const char *end_;
};

std::string encodeHeader(const JournalBinding &b)
{
    std::string out(kMagic, sizeof kMagic);
    put<std::uint8_t>(out, b.exists ? 1 : 0);
    put<std::uint64_t>(out, b.size);
    put<std::int64_t>(out, b.mtimeNs);
    put<std::uint64_t>(out, b.contentHash);
    put<std::uint32_t>(out, b.fieldCount);
    // The checksum covers the 37 bytes before it, magic included, which is exactly the span
    // ReadJournal recomputes.
    put<std::uint32_t>(out, checksum(out));
    return out;
}

bool decodeEntry(std::string_view payload, JournalEntry &entry)
{
    Reader in(payload);
    std::uint8_t kind = 0;
    if (!in.get(kind))
        return false;
    entry = {};
    entry.kind = static_cast<JournalEntry::Kind>(kind);
    // Insert, Edit and Note payloads hold one record id and a 16-bit value count. Each value
    // follows as a 16-bit length and its bytes.
    if (entry.kind == JournalEntry::Kind::Insert || entry.kind == JournalEntry::Kind::Edit ||
        entry.kind == JournalEntry::Kind::Note) {
        std::uint32_t id = 0;
        std::uint16_t count = 0;
        if (!in.get(id) || !in.get(count))
            return false;
        entry.recIds.push_back(id);
        entry.values.reserve(count);
        for (std::uint16_t k = 0; k < count; ++k) {
            std::uint16_t len = 0;
            std::string_view value;
            if (!in.get(len) || !in.take(len, value))
                return false;
            entry.values.emplace_back(value);
        }
    } else if (entry.kind == JournalEntry::Kind::Delete) {
        std::uint32_t count = 0;
        if (!in.get(count))
            return false;
        entry.recIds.resize(count);
        for (auto &id : entry.recIds)
            if (!in.get(id))
                return false;
    } else {
        return false;
    }
    // An unknown kind or bytes left after the last field make the entry invalid.
    return in.atEnd();
}

[[noreturn]] void cannotWrite(const std::string &path, int error)
{
    throw FileError("Cannot create file \"" + path + "\". " + os::ErrorText(error));
}

void writeAll(os::File &file, std::string_view bytes, const std::string &path)
{
    if (!file.writeAll(bytes))
        cannotWrite(path, os::LastError());
}

}  // namespace

std::uint64_t FastHash(std::string_view bytes) noexcept
{
    // Four independent lanes over 32-byte blocks keep the multiplier busy; the tail and the
    // length close it.
    constexpr std::uint64_t k1 = 0x9e3779b97f4a7c15ULL, k2 = 0xbf58476d1ce4e5b9ULL;
    std::uint64_t lane[4] = {k1, k2, k1 ^ k2, k1 + k2};
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left >= 32) {
        for (int i = 0; i < 4; ++i) {
            lane[i] = (lane[i] ^ load64(p + 8 * i)) * k2;
            lane[i] ^= lane[i] >> 29;
        }
        p += 32;
        left -= 32;
    }
    // The lanes are folded into a hash seeded with the length. Remaining whole 8-byte words are
    // then mixed in one at a time, and the last 0..7 bytes come after them. For 40 bytes, that
    // means one 32-byte block, one word and no tail.
    std::uint64_t h = bytes.size() * k1;
    for (const std::uint64_t l : lane)
        h = mix(h ^ l);
    while (left >= 8) {
        h = mix(h ^ load64(p));
        p += 8;
        left -= 8;
    }
    std::uint64_t tail = 0;
    if (left > 0)  // p may be null for empty bytes
        std::memcpy(&tail, p, left);
    return mix(h ^ tail ^ (static_cast<std::uint64_t>(left) << 56));
}

std::string EncodeJournalEntry(const JournalEntry &entry)
{
    std::string payload;
    put<std::uint8_t>(payload, static_cast<std::uint8_t>(entry.kind));
    if (entry.kind == JournalEntry::Kind::Delete) {
        put<std::uint32_t>(payload, static_cast<std::uint32_t>(entry.recIds.size()));
        for (const auto id : entry.recIds)
            put<std::uint32_t>(payload, id);
    } else {
        // Apart from Delete, an entry stores only its first record id, or 0 when it has none.
        put<std::uint32_t>(payload, entry.recIds.empty() ? 0 : entry.recIds.front());
        put<std::uint16_t>(payload, static_cast<std::uint16_t>(entry.values.size()));
        for (const auto &v : entry.values) {
            // The length field has 16 bits, so a value longer than 65535 bytes is stored cut to
            // that length.
            const std::size_t len = std::min<std::size_t>(v.size(), 0xffff);
            put<std::uint16_t>(payload, static_cast<std::uint16_t>(len));
            payload.append(v, 0, len);
        }
    }
    std::string out;
    out.reserve(kEntryHead + payload.size());
    // Example: id 7 with values "ab" and "" gives a 13-byte payload (1 kind + 4 id + 2 count + 2+2
    // + 2+0), and the entry is 21 bytes in all.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(payload.size()));
    put<std::uint32_t>(out, checksum(payload));
    out += payload;
    return out;
}

JournalContents ReadJournal(const std::string &path)
{
    // Its writer may be appending meanwhile, in this process or another.
    const FileBuffer file = ReadWholeFile(path, true);
    const std::string_view bytes(file.data.get(), file.size);
    JournalContents contents;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return contents;
    // The size check above guarantees every header field, so these reads cannot run short.
    Reader in(bytes.substr(sizeof kMagic));
    std::uint8_t exists = 0;
    std::uint32_t sum = 0;
    JournalBinding &b = contents.binding;
    in.get(exists);
    in.get(b.size);
    in.get(b.mtimeNs);
    in.get(b.contentHash);
    in.get(b.fieldCount);
    in.get(sum);
    b.exists = exists != 0;
    // A header that fails its checksum leaves valid false, though the binding fields already read
    // stay filled in.
    if (sum != checksum(bytes.substr(0, kHeaderSize - 4)))
        return contents;
    contents.valid = true;
    std::size_t at = kHeaderSize;
    for (;;) {
        Reader head(bytes.substr(at));
        std::uint32_t length = 0, entrySum = 0;
        std::string_view payload;
        // The loop ends at the first entry that is cut short, fails its checksum or does not
        // decode. Everything from there on is treated as never written.
        if (!head.get(length) || !head.get(entrySum) || !head.take(length, payload) ||
            checksum(payload) != entrySum)
            break;
        JournalEntry entry;
        if (!decodeEntry(payload, entry))
            break;
        contents.entries.push_back(std::move(entry));
        at += kEntryHead + length;
    }
    // validSize is the end of the last whole entry, or 41 when there is none. A JournalWriter is
    // given this value to resume after it.
    contents.validSize = at;
    return contents;
}

JournalWriter::JournalWriter(std::string path, JournalBinding binding, std::uint64_t validSize)
    : path_(std::move(path))
    , binding_(binding)
    , size_(validSize)
{}

JournalWriter::~JournalWriter()
{
    close();
}

void JournalWriter::create(std::string &bytes)
{
    int error = 0;
    // A nonzero size_ means a valid journal was read before. It is reopened for appending, and
    // anything past its valid end is cut off.
    if (size_ > 0) {
        file_ = os::OpenToAppend(path_, error);
        if (!file_.isOpen())
            cannotWrite(path_, error);
        // Whatever follows the last whole entry was never confirmed; new entries go after it.
        if (!file_.truncateAndSeekEnd(size_)) {
            error = os::LastError();
            close();
            cannotWrite(path_, error);
        }
        return;
    }
    // A journal left by an interrupted first append holds nothing confirmed: it is replaced.
    file_ = os::CreateOrTruncate(path_, 0600, error);
    if (!file_.isOpen())
        cannotWrite(path_, error);
    // The header is prepended to the first entry's bytes, so both go out in one write and one
    // flush.
    bytes.insert(0, encodeHeader(binding_));
}

void JournalWriter::append(const JournalEntry &entry)
{
    std::string bytes = EncodeJournalEntry(entry);
    // size_ is read before create(), because it is the only sign that these bytes carry the
    // header.
    const bool creating = size_ == 0;
    if (!file_.isOpen())
        create(bytes);
    try {
        writeAll(file_, bytes, path_);
        if (!file_.flushData())
            cannotWrite(path_, os::LastError());
    } catch (...) {
        // Cut off what may have been written, so no half entry is followed by later ones.
        if (!file_.truncateAndSeekEnd(size_))
            close();
        throw;
    }
    size_ += bytes.size();
    if (creating)
        os::SyncFolderOf(path_);  // the new name must survive a power cut too
}

void JournalWriter::remove()
{
    close();
    os::RemoveFile(path_);
    os::SyncFolderOf(path_);
    // Resetting size_ makes the next append create a fresh file with a header.
    size_ = 0;
}

void JournalWriter::close() noexcept
{
    file_.close();
}

// Applies entries in order with notifications paused and the observer detached, and returns the
// number of entries applied; Note entries are neither applied nor counted. An id that does not fit
// throws DataSetError. The inserts and edits before that point then stand, but no deletion has
// been done yet.
std::size_t ReplayJournal(MemTable &table, const std::vector<JournalEntry> &entries)
{
    // The observer comes back last, after the views' refresh, as the pause ends first.
    struct RestoreObserver {
        MemTable &table;
        ChangeObserver *observer;
        ~RestoreObserver() { table.setChangeObserver(observer); }
    } restore{table, table.changeObserver()};
    table.setChangeObserver(nullptr);
    const NotificationPause pause(table, NotificationPause::Loading::Yes);

    const auto put = [&table](const std::vector<std::string> &values) {
        // Stored fields are the last storedFieldCount fields. Value k goes to the k-th of them,
        // and a missing value becomes an empty string.
        const int first = table.fieldCount() - table.storedFieldCount();
        for (int k = 0; k < table.storedFieldCount(); ++k)
            table.field(first + k).setAsString(k < static_cast<int>(values.size()) ? values[k]
                                                                                   : "");
        table.post();
    };
    // Deletions are held back and done together at the end, in one pass over the table: one by
    // one, each would move every record behind it. Until then the rows keep their places, since
    // an insert only adds at the end and an edit changes a record where it stands.
    std::vector<std::size_t> deleted;
    std::vector<bool> isDeleted(table.recordCount());
    const auto rowOf = [&](std::uint32_t id) {
        const std::size_t row = table.rowOfRecId(id);
        // An id whose row is already marked deleted also throws, so an edit or a second deletion
        // after a deletion is refused.
        if (row == MemTable::npos || (row < isDeleted.size() && isDeleted[row]))
            throw DataSetError("Journal does not fit the table");
        return row;
    };
    std::size_t applied = 0;
    for (const JournalEntry &entry : entries) {
        switch (entry.kind) {
        case JournalEntry::Kind::Insert:
            // An insert must carry exactly the id the table gives next, so that replay reproduces
            // the same record ids.
            if (entry.recIds.size() != 1 || entry.recIds[0] != table.nextRecId())
                throw DataSetError("Journal does not fit the table");
            table.append();
            put(entry.values);
            break;
        case JournalEntry::Kind::Edit:
            if (entry.recIds.size() != 1)
                throw DataSetError("Journal does not fit the table");
            table.moveTo(rowOf(entry.recIds[0]));
            table.edit();
            put(entry.values);
            break;
        case JournalEntry::Kind::Note:
            continue;
        case JournalEntry::Kind::Delete:
            for (const auto id : entry.recIds) {
                const std::size_t row = rowOf(id);
                // Rows appended during replay lie past the initial size, so the flags first grow
                // to the current record count.
                if (row >= isDeleted.size())
                    isDeleted.resize(table.recordCount());
                isDeleted[row] = true;
                deleted.push_back(row);
            }
            break;
        }
        ++applied;
    }
    table.deleteRows(std::move(deleted));
    if (table.recordCount() > 0)
        table.first();
    return applied;
}

}  // namespace kit
