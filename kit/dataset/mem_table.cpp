/*
 * Keeps an open table's records as TAB-joined byte strings, each found through a 32-bit reference
 * in data_ and per-field lengths in lens_. A reference is either an offset into the most recently
 * adopted buffer or an index into far_, which holds pointers into arena blocks or older buffers.
 * Edits and inserts build a Pending copy that post() writes to the arena as new bytes, so the old
 * bytes stay unused until clearRecords. Record numbers are implied by row (row + 1) until a change
 * breaks that sequence, and then they are spelled out in recIds_. Bulk loads go through
 * appendStored or RecordRun/appendRun and only mark the key index stale; attached sources hear
 * every change unless notifications are suspended.
 */
#include "mem_table.h"

#include "data_source.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

// Arena blocks are 2^20 bytes; a record longer than that gets a block of exactly its own size.
constexpr std::size_t kArenaBlock = std::size_t(1) << 20;

// Only the ASCII letters A–Z fold to a–z (by adding 32); every other byte must match exactly, so a
// name containing bytes of 128 or above matches only byte for byte.
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const auto lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const auto ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly)
            return false;
    }
    return true;
}

// Values that already stand as "v0\tv1\t..." between `begin` and `end`, one for every field and
// each within its width, can be kept where they are.
bool standsInPlace(std::span<const std::string_view> values, const std::vector<int> &widths,
                   const char *begin, const char *end) noexcept
{
    const std::size_t n = widths.size();
    // There must be exactly one value per stored field and at least one field, and the record's
    // first and last bytes must lie inside [begin, end].
    if (values.size() != n || n == 0 || values[0].data() < begin ||
        values[n - 1].data() + values[n - 1].size() > end)
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        // Each value must fit its width, and the next value must start one byte past this one's
        // end, leaving room for one separator. For widths {3,5}, "ab" at p and "xyz" at p+3 pass:
        // 2 <= 3 and p+3 == p+2+1.
        if (values[k].size() > static_cast<std::size_t>(widths[k]) ||
            (k + 1 < n && values[k + 1].data() != values[k].data() + values[k].size() + 1))
            return false;
    }
    return true;
}

// A stored value keeps at most `width` bytes and ends at the first NUL.
std::string_view clip(std::string_view text, int width) noexcept
{
    // An empty view is returned as it is, so memchr never sees an empty range.
    if (text.empty())
        return text;
    // The NUL cut comes before the width cut: "ab\0cd" with width 4 becomes "ab", not "ab\0c".
    if (const void *nul = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<const char *>(nul) - text.data());
    if (text.size() > static_cast<std::size_t>(width))
        text = text.substr(0, static_cast<std::size_t>(width));
    return text;
}

// A record's bytes are clean when the only TABs are the separators and no CR or LF occurs.
bool isClean(std::string_view bytes, std::size_t fields) noexcept
{
    std::size_t tabs = 0;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n')
            return false;
        tabs += c == '\t';
    }
    // With 3 fields, "a\tb\tc" has 2 TABs and is clean, while "a\tb" (1 TAB) is not. With no
    // fields, only bytes with no TABs count as clean.
    return tabs + 1 == fields || (fields == 0 && tabs == 0);
}

}  // namespace

// The record being inserted or edited, held apart until it is posted.
struct MemTable::Pending {
    // One entry per stored field, indexed like widths_.
    std::vector<std::string> values;
    bool isNew = false;
    // For a new record this is nextRecId_ as it stood at append(); the counter itself advances
    // only in post().
    std::uint32_t recId = 0;
};

// Record numbers ordered by (key, record number). Built on the first look-up and kept up to date
// from then on; a bulk load only marks it stale, so loading pays nothing for it.
class MemTable::KeyIndex {
public:
    // Holds record numbers rather than rows, so a deletion that shifts rows leaves the other
    // entries valid; every key is read back through the table's stored bytes.
    explicit KeyIndex(const MemTable &table)
        : table_(table)
    {}

    void invalidate() noexcept
    {
        built_ = false;
        ids_.clear();
        // Releases the memory as well; the next find() re-sorts everything from scratch.
        ids_.shrink_to_fit();
    }

    std::size_t find(std::string_view key)
    {
        build();
        // Because equal keys are ordered by record number, this finds the lowest-numbered record
        // with the key and returns its current row, or npos.
        const auto it = std::lower_bound(
            ids_.begin(), ids_.end(), key,
            [this](std::uint32_t id, std::string_view k) { return keyOf(id) < k; });
        if (it == ids_.end() || keyOf(*it) != key)
            return npos;
        return table_.rowOfRecId(*it);
    }

    void insert(std::uint32_t id, std::string_view key)
    {
        // While the index is stale there is nothing to keep up; build() will pick the record up.
        if (!built_)
            return;
        ids_.insert(position(id, key), id);
    }

    // Drops the entries of these record numbers (ascending) in one pass, keeping the order.
    void eraseAll(std::span<const std::uint32_t> sortedIds)
    {
        if (!built_)
            return;
        // sortedIds must ascend for binary_search; the pass costs n·log m for n entries and m ids.
        std::erase_if(ids_, [sortedIds](std::uint32_t id) {
            return std::binary_search(sortedIds.begin(), sortedIds.end(), id);
        });
    }

    void erase(std::uint32_t id, std::string_view key)
    {
        if (!built_)
            return;
        // position() compares against keys as they are stored now, so the entry must be removed
        // before the record's bytes or key change. If no exact (key, id) match is found, nothing
        // is removed.
        const auto it = position(id, key);
        if (it != ids_.end() && *it == id)
            ids_.erase(it);
    }

private:
    std::string_view keyOf(std::uint32_t id) const
    {
        return table_.storedValue(table_.rowOfRecId(id), table_.keyField_);
    }

    std::vector<std::uint32_t>::iterator position(std::uint32_t id, std::string_view key)
    {
        // Orders by (key, record number): the lower bound comes after every smaller key and every
        // equal key with a lower number.
        return std::lower_bound(ids_.begin(), ids_.end(), id,
                                [this, key](std::uint32_t probe, std::uint32_t wanted) {
                                    const auto k = keyOf(probe);
                                    return k < key || (k == key && probe < wanted);
                                });
    }

    void build()
    {
        if (built_)
            return;
        // Sorting on the keys' first sixteen bytes, held beside the rows, spares most
        // comparisons a trip to the records; only equal prefixes read the keys. Rows break ties,
        // so equal keys keep table order.
        struct Entry {
            // prefix[0] holds key bytes 0–7 and prefix[1] holds bytes 8–15, each packed by
            // prefixOf.
            std::uint64_t prefix[2];
            std::uint32_t row;
        };
        const std::size_t n = table_.recordCount();
        const int key = table_.keyField_;
        std::vector<Entry> entries;
        entries.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view k = table_.storedValue(i, key);
            entries.push_back(
                {{prefixOf(k), prefixOf(k.substr(std::min<std::size_t>(8, k.size())))},
                 static_cast<std::uint32_t>(i)});
        }
        // Rows, not record numbers, break ties here. This agrees with position()'s order because
        // record numbers ascend in table order.
        std::sort(entries.begin(), entries.end(), [this, key](const Entry &a, const Entry &b) {
            if (a.prefix[0] != b.prefix[0])
                return a.prefix[0] < b.prefix[0];
            if (a.prefix[1] != b.prefix[1])
                return a.prefix[1] < b.prefix[1];
            const int c = table_.storedValue(a.row, key).compare(table_.storedValue(b.row, key));
            return c != 0 ? c < 0 : a.row < b.row;
        });
        // Sorted rows are turned into record numbers, which is the form the index stores.
        ids_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            ids_[i] = table_.idAt(entries[i].row);
        built_ = true;
    }

    // The first eight bytes, big-endian and zero-padded: integer order agrees with the order
    // of string_view::compare on them.
    static std::uint64_t prefixOf(std::string_view text) noexcept
    {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        return prefix;
    }

    const MemTable &table_;
    std::vector<std::uint32_t> ids_;
    bool built_ = false;
};

// --- Field

const std::string &Field::name() const
{
    // Each Field accessor forwards to the table with its field index.
    return table_->fieldName(index_);
}
int Field::width() const
{
    return table_->fieldWidth(index_);
}
bool Field::isComputed() const noexcept
{
    return table_->isComputedField(index_);
}
std::string Field::asString() const
{
    return table_->currentValue(index_);
}
void Field::setAsString(std::string_view text)
{
    table_->setCurrentValue(index_, text);
}

// --- MemTable

MemTable::MemTable(std::vector<FieldDef> fields, std::string keyField, std::string recIdFieldName)
    : hasRecId_(!recIdFieldName.empty())
{
    // A named record-number field becomes field 0 in names_ and has no entry in widths_, which
    // lists only stored fields.
    if (hasRecId_)
        names_.push_back(std::move(recIdFieldName));
    for (auto &def : fields) {
        names_.push_back(std::move(def.name));
        widths_.push_back(def.width);
    }
    // A single width above 255 makes every length take two bytes. With 4 fields, one of them 300
    // wide, lenStride_ is 8 bytes per record; with all widths at most 255 it is 4.
    wideLens_ = std::any_of(widths_.begin(), widths_.end(), [](int w) { return w > 255; });
    lenStride_ = widths_.size() * (wideLens_ ? 2 : 1);
    if (!keyField.empty()) {
        // The key must resolve to a stored field; a negative stored index, including one from an
        // unknown name, throws here.
        keyField_ = storedIndex(findField(keyField));
        if (keyField_ < 0)
            throw DataSetError("Field '" + keyField + "' not found");
        keyIndex_ = std::make_unique<KeyIndex>(*this);
    }
}

MemTable::~MemTable()
{
    // Each attached source is told before the table's storage goes away.
    for (DataSource *source : sources_)
        source->tableGone();
}

void MemTable::open()
{
    // Opening an open table changes nothing, records included.
    if (isOpen())
        return;
    clearRecords();
    nextRecId_ = 1;
    // A new generation makes every bookmark taken before it unusable, because gotoBookmark
    // compares generations.
    ++generation_;
    setState(DataSetState::Browse);
    notify({DataEventKind::DataSetChanged});
}

void MemTable::close()
{
    if (!isOpen())
        return;
    clearRecords();
    ++generation_;
    // The state is set directly, so closing sends DataSetChanged but no StateChanged.
    state_ = DataSetState::Inactive;
    notify({DataEventKind::DataSetChanged});
}

void MemTable::clearRecords() noexcept
{
    // Frees every arena block and adopted buffer, so any string_view previously returned for a
    // record's bytes dangles after this.
    pending_.reset();
    data_.clear();
    data_.shrink_to_fit();
    far_.clear();
    far_.shrink_to_fit();
    lens_.clear();
    lens_.shrink_to_fit();
    recIds_.clear();
    recIds_.shrink_to_fit();
    denseIds_ = true;
    clean_.clear();
    clean_.shrink_to_fit();
    allClean_ = true;
    arena_.clear();
    arenaUsed_ = arenaSize_ = 0;
    adopted_.clear();
    adoptedBegin_ = adoptedEnd_ = nullptr;
    current_ = npos;
    eof_ = true;
    if (keyIndex_)
        keyIndex_->invalidate();
}

int MemTable::findField(std::string_view name) const noexcept
{
    // The first match wins, so a duplicated name resolves to the lower index.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (equalsIgnoreCase(names_[i], name))
            return static_cast<int>(i);
    return -1;
}

Field MemTable::fieldByName(std::string_view name)
{
    const int index = findField(name);
    if (index < 0)
        throw DataSetError("Field '" + std::string(name) + "' not found");
    return {this, index};
}

int MemTable::fieldWidth(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DataSetError("Field index out of range");
    // The computed record-number field has no stored width and reports 0.
    return isComputedField(index) ? 0 : widths_[storedIndex(index)];
}

void MemTable::requireOpen() const
{
    if (!isOpen())
        throw DataSetError("Cannot perform this operation on a closed dataset");
}

void MemTable::setState(DataSetState state)
{
    // Only a real change is announced; post() and cancel() set state_ themselves and send
    // StateChanged after their own events.
    if (state_ == state)
        return;
    state_ = state;
    notify({DataEventKind::StateChanged});
}

void MemTable::setCurrent(std::size_t row)
{
    current_ = row;
    notify({DataEventKind::CursorMoved, row});
}

// Moving the cursor while a record is pending stores it first, as a navigating user would expect.
void MemTable::first()
{
    requireOpen();
    // A failing post() throws before the cursor moves.
    if (pending_)
        post();
    eof_ = data_.empty();
    // On an empty table the cursor is npos and eof_ is set.
    setCurrent(data_.empty() ? npos : 0);
}

void MemTable::next()
{
    requireOpen();
    if (pending_)
        post();
    // On the last row, or with no current row, next() only sets eof_: the cursor stays put and no
    // event is sent.
    if (current_ != npos && current_ + 1 < data_.size()) {
        eof_ = false;
        setCurrent(current_ + 1);
    } else {
        eof_ = true;
    }
}

void MemTable::moveTo(std::size_t row)
{
    requireOpen();
    // The range check comes before posting, so a bad row leaves a pending record untouched.
    if (row >= data_.size())
        throw DataSetError("Record index out of range");
    if (pending_)
        post();
    eof_ = false;
    // Returning to the current row clears eof_ but sends no CursorMoved.
    if (row != current_)
        setCurrent(row);
}

void MemTable::append()
{
    requireOpen();
    if (pending_)
        post();
    pending_ = std::make_unique<Pending>();
    pending_->values.assign(widths_.size(), std::string());
    pending_->isNew = true;
    // The number is only reserved here; cancel() drops it without advancing nextRecId_.
    pending_->recId = nextRecId_;
    // With no current row, currentValue reads the pending values and edit() will not start a
    // second pending record.
    current_ = npos;
    setState(DataSetState::Insert);
    notify({DataEventKind::CursorMoved});
    // The afterInsert_ handler is skipped while loading_ is set.
    if (!loading_ && afterInsert_)
        afterInsert_(*this);
}

void MemTable::edit()
{
    requireOpen();
    // Calling edit() again while a record is pending does nothing.
    if (pending_)
        return;
    // Editing an empty table starts an insert instead.
    if (data_.empty()) {
        append();
        return;
    }
    if (current_ == npos)
        throw DataSetError("No current record");
    pending_ = std::make_unique<Pending>();
    pending_->values.reserve(widths_.size());
    for (int k = 0; k < storedFieldCount(); ++k)
        pending_->values.emplace_back(storedValue(current_, k));
    pending_->recId = idAt(current_);
    setState(DataSetState::Edit);
}

void MemTable::post()
{
    if (!pending_)
        throw DataSetError("Dataset not in edit or insert mode");
    // deliver() ignores suspension, so editors still write their values into the pending record
    // while notifications are suspended.
    deliver({DataEventKind::UpdateRecord});
    if (!pending_)
        return;  // an editor cancelled the record while writing it
    // The observer runs while pending_ still owns the record, so an exception thrown here leaves
    // the record pending and the table unchanged.
    if (observer_)
        observer_->beforePost(pending_->recId, pending_->isNew, pending_->values);
    // From here on pending_ is null, so handlers run by the notifications below see the table in
    // Browse with no pending record.
    std::unique_ptr<Pending> pending = std::move(pending_);
    if (pending->isNew) {
        const std::size_t row = data_.size();
        // A placeholder reference and zeroed lengths put the row in place, because pushRecord
        // expects the new record to be the last entry.
        data_.push_back(0);
        lens_.resize(lens_.size() + lenStride_);
        pushRecord(pending->recId, true);
        // The counter follows the posted number, so the next append gets recId + 1.
        nextRecId_ = pending->recId + 1;
        storeRecord(row, pending->values, true);
        ++changes_;
        current_ = row;
        eof_ = false;
        state_ = DataSetState::Browse;
        notify({DataEventKind::RecordAppended, row});
        notify({DataEventKind::StateChanged});
        notify({DataEventKind::CursorMoved, row});
    } else {
        // The cursor cannot move while a record is pending, since every move posts first, so
        // current_ is still the edited row.
        const std::size_t row = current_;
        storeRecord(row, pending->values, false);
        ++changes_;
        state_ = DataSetState::Browse;
        notify({DataEventKind::RecordUpdated, row});
        notify({DataEventKind::StateChanged});
    }
}

void MemTable::cancel()
{
    if (!pending_)
        return;
    const bool wasInsert = pending_->isNew;
    pending_.reset();
    state_ = DataSetState::Browse;
    notify({DataEventKind::StateChanged});
    if (wasInsert)
        setCurrent(data_.empty() ? npos : data_.size() - 1);
    else
        notify({DataEventKind::CursorMoved, current_});
}

void MemTable::deleteCurrent()
{
    requireOpen();
    if (pending_)
        cancel();
    if (current_ == npos)
        throw DataSetError("Cannot perform this operation on an empty dataset");
    const std::size_t row = current_;
    const std::uint32_t id = idAt(row);
    if (observer_)
        observer_->beforeDelete(std::span(&id, 1));
    // Removing a row breaks the row + 1 numbering, so numbers are spelled out before the arrays
    // shift.
    spellOutIds();
    if (keyIndex_)
        keyIndex_->erase(id, storedValue(row, keyField_));
    data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(row));
    lens_.erase(lens_.begin() + static_cast<std::ptrdiff_t>(row * lenStride_),
                lens_.begin() + static_cast<std::ptrdiff_t>((row + 1) * lenStride_));
    recIds_.erase(recIds_.begin() + static_cast<std::ptrdiff_t>(row));
    if (!allClean_)
        clean_.erase(clean_.begin() + static_cast<std::ptrdiff_t>(row));
    ++changes_;
    // The cursor keeps its position, clamped to the new last row: deleting row 4 of 5 leaves it on
    // row 3.
    current_ = data_.empty() ? npos : std::min(row, data_.size() - 1);
    eof_ = data_.empty();
    notify({DataEventKind::RecordDeleted, row, -1, id});
    notify({DataEventKind::CursorMoved, current_});
}

void MemTable::deleteRows(std::vector<std::size_t> rows)
{
    requireOpen();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The range is checked before the pending record is cancelled, so a bad list changes nothing.
    if (!rows.empty() && rows.back() >= data_.size())
        throw DataSetError("Record index out of range");
    if (pending_)
        cancel();
    if (rows.empty())
        return;
    // Rows ascend, and so do record numbers in table order.
    std::vector<std::uint32_t> ids;
    ids.reserve(rows.size());
    for (const std::size_t row : rows)
        ids.push_back(idAt(row));
    if (observer_)
        observer_->beforeDelete(ids);  // all of them in one call, before anything changes
    if (keyIndex_)
        keyIndex_->eraseAll(ids);
    spellOutIds();

    // Every array closes up over the removed records in one forward pass.
    std::size_t to = rows.front();
    auto removed = rows.begin();
    for (std::size_t from = rows.front(); from < data_.size(); ++from) {
        if (removed != rows.end() && *removed == from) {
            ++removed;
            continue;
        }
        data_[to] = data_[from];
        std::copy_n(lens_.begin() + static_cast<std::ptrdiff_t>(from * lenStride_), lenStride_,
                    lens_.begin() + static_cast<std::ptrdiff_t>(to * lenStride_));
        recIds_[to] = recIds_[from];
        if (!allClean_)
            clean_[to] = clean_[from];
        ++to;
    }
    data_.resize(to);
    lens_.resize(to * lenStride_);
    recIds_.resize(to);
    if (!allClean_)
        clean_.resize(to);
    changes_ += rows.size();
    // The cursor goes to the lowest removed position, clamped to the new last row.
    current_ = data_.empty() ? npos : std::min(rows.front(), data_.size() - 1);
    eof_ = data_.empty();
    DataEvent event{DataEventKind::RecordsDeleted};
    event.rows = rows;
    notify(event);
    notify({DataEventKind::CursorMoved, current_});
}

void MemTable::refresh()
{
    requireOpen();
    // Re-announces the current record so views redraw it.
    if (current_ != npos)
        notify({DataEventKind::RecordUpdated, current_});
}

std::string_view MemTable::storedValue(std::size_t row, int stored) const noexcept
{
    // Nothing is checked here; value() and the other callers check the row and field first.
    const std::uint8_t *lens = lens_.data() + row * lenStride_;
    std::size_t offset = 0;
    if (!wideLens_) {
        for (int k = 0; k < stored; ++k)
            offset += lens[k] + 1u;
        return {recordData(row) + offset, lens[stored]};
    }
    for (int k = 0; k < stored; ++k)
        offset += lenOf(lens, k) + 1u;
    return {recordData(row) + offset, lenOf(lens, stored)};
}

std::string_view MemTable::value(std::size_t row, int fieldIndex) const
{
    if (row >= data_.size())
        throw DataSetError("Record index out of range");
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        throw DataSetError("Field index out of range");
    if (isComputedField(fieldIndex))
        return {};
    return storedValue(row, storedIndex(fieldIndex));
}

std::string MemTable::currentValue(int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        throw DataSetError("Field index out of range");
    if (isComputedField(fieldIndex)) {
        // The number comes from the pending record, else the current record, else 0, which gives
        // an empty string.
        const std::uint32_t id = pending_ ? pending_->recId : current_ != npos ? idAt(current_) : 0;
        return id ? std::to_string(id) : std::string();
    }
    if (pending_)
        return pending_->values[storedIndex(fieldIndex)];
    if (current_ == npos)
        return {};
    return std::string(storedValue(current_, storedIndex(fieldIndex)));
}

void MemTable::setCurrentValue(int fieldIndex, std::string_view text)
{
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        throw DataSetError("Field index out of range");
    if (!pending_)
        throw DataSetError("Dataset not in edit or insert mode");
    if (isComputedField(fieldIndex))
        throw DataSetError("Field '" + names_[fieldIndex] + "' cannot be modified");
    const int stored = storedIndex(fieldIndex);
    // The value is clipped to the field's width and its first NUL before it is kept, and
    // FieldChanged carries no row.
    pending_->values[stored] = std::string(clip(text, widths_[stored]));
    notify({DataEventKind::FieldChanged, DataEvent::npos, fieldIndex});
}

const char *MemTable::copyToArena(std::string_view bytes)
{
    if (bytes.empty())
        return "";
    // When the current block lacks room, a new one starts and the old block's remaining space is
    // never used: with 100 bytes left, a 200-byte record opens a new 1 MiB block. Blocks never
    // move, so the returned pointers stay valid until clearRecords.
    if (arenaSize_ - arenaUsed_ < bytes.size() || arena_.empty()) {
        const std::size_t size = std::max(kArenaBlock, bytes.size());
        arena_.push_back(std::make_unique<char[]>(size));
        arenaSize_ = size;
        arenaUsed_ = 0;
    }
    char *target = arena_.back().get() + arenaUsed_;
    std::memcpy(target, bytes.data(), bytes.size());
    arenaUsed_ += bytes.size();
    return target;
}

void MemTable::storeRecord(std::size_t row, const std::vector<std::string> &values, bool isNew)
{
    // values must hold one already-clipped string per stored field.
    const std::size_t n = widths_.size();
    // The index finds an entry through the record's stored key, so an edited record leaves the
    // index before its bytes change and comes back under its new key.
    if (keyIndex_ && !isNew)
        keyIndex_->erase(idAt(row), storedValue(row, keyField_));
    std::string bytes;
    for (std::size_t k = 0; k < n; ++k) {
        if (k)
            bytes.push_back('\t');
        bytes += values[k];
        // The length is written into this row's slots in lens_, one per stored field.
        putLen(lens_.data() + row * lenStride_, k, values[k].size());
    }
    // Each store makes a fresh arena copy; earlier bytes of an edited record stay in the arena
    // unused.
    data_[row] = refOf(copyToArena(bytes));
    setClean(row, isClean(bytes, n));
    if (keyIndex_)
        keyIndex_->insert(idAt(row), storedValue(row, keyField_));
}

Bookmark MemTable::getBookmark() const noexcept
{
    if (current_ == npos)
        return {};
    return {generation_, idAt(current_)};
}

std::size_t MemTable::rowOfRecId(std::uint32_t id) const noexcept
{
    if (denseIds_)
        return id >= 1 && id <= data_.size() ? std::size_t(id - 1) : npos;
    // The binary search relies on record numbers ascending in table order.
    const auto it = std::lower_bound(recIds_.begin(), recIds_.end(), id);
    if (it == recIds_.end() || *it != id)
        return npos;
    return static_cast<std::size_t>(it - recIds_.begin());
}

void MemTable::gotoBookmark(const Bookmark &bookmark)
{
    if (bookmark.isEmpty())
        return;
    // A bookmark from an earlier generation fails like one whose record is gone.
    const std::size_t row = bookmark.generation == generation_ ? rowOfRecId(bookmark.recId) : npos;
    if (row == npos)
        throw DataSetError("Bookmark not found");
    moveTo(row);
}

std::size_t MemTable::findKey(std::string_view key) const
{
    if (!keyIndex_)
        throw DataSetError("The table has no key field");
    return keyIndex_->find(key);
}

bool MemTable::locateKey(std::string_view key)
{
    requireOpen();
    // The first look-up builds the index.
    const std::size_t row = findKey(key);
    if (row == npos)
        return false;
    moveTo(row);
    return true;
}

void MemTable::resumeNotifications()
{
    if (suspend_ == 0)
        return;
    // Suspensions nest: only the outermost resume sends one DataSetChanged, and an extra resume is
    // ignored.
    if (--suspend_ == 0)
        notify({DataEventKind::DataSetChanged});
}

void MemTable::notify(const DataEvent &event)
{
    if (suspend_ == 0)
        deliver(event);
}

void MemTable::deliver(const DataEvent &event)
{
    // A view may unbind itself while handling an event, so walk a copy.
    const std::vector<DataSource *> sources = sources_;
    for (DataSource *source : sources)
        source->deliver(event);
}

void MemTable::attach(DataSource *source)
{
    // Attaching the same source twice keeps a single entry.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void MemTable::detach(DataSource *source) noexcept
{
    std::erase(sources_, source);
}

std::string_view MemTable::recordBytesAt(std::size_t row) const noexcept
{
    const std::size_t n = widths_.size();
    const std::uint8_t *lens = lens_.data() + row * lenStride_;
    // The size is the sum of the field lengths plus n-1 separators, and 0 when there are no
    // fields.
    std::size_t size = n ? n - 1 : 0;
    for (std::size_t k = 0; k < n; ++k)
        size += lenOf(lens, k);
    return {recordData(row), size};
}

std::string_view MemTable::recordBytes(std::size_t row) const
{
    if (row >= data_.size())
        throw DataSetError("Record index out of range");
    return recordBytesAt(row);
}

// Called once a new record stands at the end of data_ and lens_.
void MemTable::pushRecord(std::uint32_t id, bool clean)
{
    const std::size_t row = data_.size() - 1;
    // The numbering stays implied while each record is numbered row + 1. The first number that
    // breaks this spells out the earlier rows: rows 0–2 with 1–3, then 7 at row 3, gives recIds_
    // {1,2,3,7}.
    if (denseIds_ && id != row + 1) {
        recIds_.resize(row);
        for (std::size_t r = 0; r < row; ++r)
            recIds_[r] = static_cast<std::uint32_t>(r + 1);
        denseIds_ = false;
    }
    if (!denseIds_)
        recIds_.push_back(id);
    // clean_ only grows once it exists; setClean then gives the new row its real flag.
    if (!allClean_)
        clean_.push_back(1);
    setClean(row, clean);
}

void MemTable::setClean(std::size_t row, bool clean)
{
    // The flag array is created at the first unclean record, with every row, this one included,
    // first marked clean.
    if (allClean_ && !clean) {
        clean_.assign(data_.size(), std::uint8_t(1));
        allClean_ = false;
    }
    if (!allClean_)
        clean_[row] = clean ? 1 : 0;
}

// The record numbers as an array, for changes that break the sequence.
void MemTable::spellOutIds()
{
    // Once spelled out, the numbers stay in recIds_ until clearRecords.
    if (!denseIds_)
        return;
    recIds_.resize(data_.size());
    for (std::size_t row = 0; row < recIds_.size(); ++row)
        recIds_[row] = static_cast<std::uint32_t>(row + 1);
    denseIds_ = false;
}

void MemTable::reserve(std::size_t records)
{
    if (!allClean_)
        clean_.reserve(records);
    data_.reserve(records);
    lens_.reserve(records * lenStride_);
    if (!denseIds_)
        recIds_.reserve(records);
}

std::uint32_t MemTable::refOf(const char *bytes)
{
    // A record inside the adopted buffer, at an offset below kFarRef, is stored as that offset.
    // The end address itself is accepted, which lets an empty record sit at the buffer's end.
    if (adoptedBegin_ && bytes >= adoptedBegin_ && bytes <= adoptedEnd_ &&
        static_cast<std::size_t>(bytes - adoptedBegin_) < kFarRef)
        return static_cast<std::uint32_t>(bytes - adoptedBegin_);
    far_.push_back(bytes);
    // Any other address goes into far_, and the reference is the kFarRef flag plus its index
    // there.
    return kFarRef | static_cast<std::uint32_t>(far_.size() - 1);
}

void MemTable::adoptStorage(std::unique_ptr<char[]> buffer, std::size_t size)
{
    // Records that stand in the buffer adopted before keep their place by address.
    for (std::uint32_t &ref : data_)
        if (!(ref & kFarRef)) {
            // Offsets count from adoptedBegin_, which is about to change, so earlier in-buffer
            // records become far pointers. adopted_ keeps their buffer alive.
            far_.push_back(adoptedBegin_ + ref);
            ref = kFarRef | static_cast<std::uint32_t>(far_.size() - 1);
        }
    adoptedBegin_ = buffer.get();
    adoptedEnd_ = buffer.get() + size;
    adopted_.push_back(std::move(buffer));
}

void MemTable::appendStored(std::span<const std::string_view> values, bool knownClean)
{
    requireOpen();
    if (pending_)
        throw DataSetError("Dataset in edit or insert mode");
    const std::size_t n = widths_.size();
    const std::size_t row = data_.size();
    lens_.resize(lens_.size() + lenStride_);
    std::uint8_t *lens = lens_.data() + row * lenStride_;

    // Values that stand in place in the adopted buffer and hold no NUL are kept where they are;
    // anything else is copied compactly.
    bool inPlace = standsInPlace(values, widths_, adoptedBegin_, adoptedEnd_);
    // When knownClean is given, the NUL scan is skipped along with the clean scan.
    if (inPlace && !knownClean) {
        const std::size_t span = static_cast<std::size_t>(values[n - 1].data() +
                                                          values[n - 1].size() - values[0].data());
        inPlace = std::memchr(values[0].data(), 0, span) == nullptr;
    }
    if (inPlace) {
        for (std::size_t k = 0; k < n; ++k)
            putLen(lens, k, values[k].size());
        // With no fields, the record is empty and refers to a literal.
        data_.push_back(refOf(n ? values[0].data() : ""));
    } else {
        std::string bytes;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string_view v =
                k < values.size() ? clip(values[k], widths_[k]) : std::string_view();
            if (k)
                bytes.push_back('\t');
            bytes += v;
            putLen(lens, k, v.size());
        }
        data_.push_back(refOf(copyToArena(bytes)));
        knownClean = isClean(bytes, n);
    }
    if (!knownClean && inPlace)
        knownClean = isClean(recordBytesAt(row), n);
    // The record takes nextRecId_, and the counter moves past it.
    pushRecord(nextRecId_++, knownClean);
    ++changes_;
    if (keyIndex_)
        keyIndex_->invalidate();
}

void MemTable::appendRun(const RecordRun &run, std::size_t first, std::size_t count)
{
    requireOpen();
    if (pending_)
        throw DataSetError("Dataset in edit or insert mode");
    // The run must come from this table's current adopted buffer and layout, and first + count
    // must lie within it; the subtraction form avoids overflow.
    if (run.begin_ != adoptedBegin_ || run.widths_ != widths_ || first > run.size() ||
        count > run.size() - first)
        throw DataSetError("Records of another table or buffer");
    if (count == 0)
        return;
    // When the next number would not be row + 1, the numbers are spelled out before the run is
    // added.
    if (denseIds_ && nextRecId_ != data_.size() + 1)
        spellOutIds();
    const auto refs = run.refs_.begin() + static_cast<std::ptrdiff_t>(first);
    // References and lengths are copied as the run encoded them, with no re-encoding.
    data_.insert(data_.end(), refs, refs + static_cast<std::ptrdiff_t>(count));
    const auto lens = run.lens_.begin() + static_cast<std::ptrdiff_t>(first * lenStride_);
    lens_.insert(lens_.end(), lens, lens + static_cast<std::ptrdiff_t>(count * lenStride_));
    if (!denseIds_)
        for (std::size_t i = 0; i < count; ++i)
            recIds_.push_back(nextRecId_ + static_cast<std::uint32_t>(i));
    if (!allClean_)
        clean_.insert(clean_.end(), count, std::uint8_t(1));
    nextRecId_ += static_cast<std::uint32_t>(count);
    changes_ += count;
    if (keyIndex_)
        keyIndex_->invalidate();
}

RecordRun::RecordRun(const MemTable &table)
    : widths_(table.widths_)
    , wideLens_(table.wideLens_)
    , lenStride_(table.lenStride_)
    , begin_(table.adoptedBegin_)
    , end_(table.adoptedEnd_)
{}

void RecordRun::reserve(std::size_t records)
{
    refs_.reserve(records);
    lens_.reserve(records * lenStride_);
}

bool RecordRun::tryAppend(std::span<const std::string_view> values)
{
    // The append fails when there is no buffer, the values do not stand in place, or the offset is
    // too large for a reference. No NUL or clean scan is made here.
    if (!begin_ || !standsInPlace(values, widths_, begin_, end_) ||
        static_cast<std::size_t>(values[0].data() - begin_) >= MemTable::kFarRef)
        return false;
    refs_.push_back(static_cast<std::uint32_t>(values[0].data() - begin_));
    lens_.resize(lens_.size() + lenStride_);
    std::uint8_t *lens = lens_.data() + lens_.size() - lenStride_;
    for (std::size_t k = 0; k < values.size(); ++k)
        MemTable::encodeLen(lens, k, values[k].size(), wideLens_);
    return true;
}

}  // namespace kit
