#include "kit/grid/group_model.h"

#include "kit/dataset/alongside.h"
#include "kit/dataset/mem_table.h"
#include "kit/grid/collation.h"
#include "kit/text/codec.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>

namespace kit {

namespace {

inline void prefetch(const void *address) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Dense ranks of the values of fields over some rows: equal bytes, equal rank; otherwise the
// collation order. Distinct values are found with a hash table first, so only they are sorted (a
// company column of a million rows sorts a few thousand names).
class ValueRanker {
public:
    // `ranks[k]` (indexed by table row; only the given rows are written) receives the ranks of
    // `fields[k]`; returns the number of ranks of each. The fields of a record stand together,
    // so each record is read once for all of them, in the order of `rows`. Many rows are ranked
    // in two halves at once, one core each, whose distinct values are then merged.
    static std::vector<std::uint32_t> rankRows(const MemTable &table, std::span<const int> fields,
                                               const std::vector<std::uint32_t> &rows,
                                               std::vector<std::vector<std::uint32_t>> &ranks)
    {
        const std::size_t n = table.recordCount();
        std::vector<std::uint32_t> distinct(fields.size(), 1);  // unbound: every row ties
        ranks.resize(fields.size());
        std::vector<std::size_t> stored;  // keys ranked by value
        for (std::size_t k = 0; k < fields.size(); ++k) {
            ranks[k].assign(n, std::uint32_t(0));
            if (fields[k] < 0)
                continue;
            if (table.isComputedField(fields[k])) {
                // The record number grows with table order, so the table position is its rank.
                for (std::uint32_t r : rows)
                    ranks[k][r] = r;
                distinct[k] = static_cast<std::uint32_t>(n);
                continue;
            }
            stored.push_back(k);
        }
        if (stored.empty())
            return distinct;

        const std::span<const std::uint32_t> all(rows);
        if (rows.size() < kSplitFrom) {
            Part part(table, fields, stored, all, ranks);
            for (std::size_t s = 0; s < stored.size(); ++s) {
                std::vector<std::uint32_t> rankOfId(part.sorted[s].size());
                for (std::size_t i = 0; i < rankOfId.size(); ++i)
                    rankOfId[part.sorted[s][i].id] = static_cast<std::uint32_t>(i);
                part.rerank(s, rankOfId);
                distinct[stored[s]] = static_cast<std::uint32_t>(rankOfId.size());
            }
            return distinct;
        }
        const std::size_t half = rows.size() / 2;
        std::optional<Part> first;
        Part second =
            RunAlongside([&] { first.emplace(table, fields, stored, all.first(half), ranks); },
                         [&] { return Part(table, fields, stored, all.subspan(half), ranks); });
        for (std::size_t s = 0; s < stored.size(); ++s) {
            std::vector<std::uint32_t> firstRanks, secondRanks;
            distinct[stored[s]] = Part::merge(*first, second, s, firstRanks, secondRanks);
            RunAlongside([&] { first->rerank(s, firstRanks); },
                         [&] { second.rerank(s, secondRanks); });
        }
        return distinct;
    }

    ValueRanker()
        : slots_(1024)
    {}

private:
    // Eight bytes, so that the table of a column of many distinct values stays small: the id,
    // and the hash's upper half to spare most comparisons of values that differ.
    struct Slot {
        std::uint32_t id = kEmpty;
        std::uint32_t check = 0;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    static std::uint64_t load8(const char *p) noexcept
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    // Field values are short: eight bytes at a time, inline, beats a general string hash and a
    // call to memcmp per probe.
    static std::uint64_t hashOf(std::string_view value) noexcept
    {
        const char *p = value.data();
        std::size_t n = value.size();
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        for (; n >= 8; p += 8, n -= 8) {
            h = (h ^ load8(p)) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        std::uint64_t tail = 0;
        for (std::size_t i = 0; i < n; ++i)
            tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }

    static bool sameBytes(const char *a, const char *b, std::size_t n) noexcept
    {
        if (a == b)
            return true;
        for (; n >= 8; a += 8, b += 8, n -= 8)
            if (load8(a) != load8(b))
                return false;
        for (; n > 0; ++a, ++b, --n)
            if (*a != *b)
                return false;
        return true;
    }

    std::string_view valueOf(std::uint32_t id) const noexcept
    {
        return {pool_.data() + values_[id].offset, values_[id].size};
    }

    std::uint32_t idOf(std::string_view value)
    {
        // Records of one company or department tend to stand together in the table.
        if (lastId_ != kEmpty && value.size() == last_.size() &&
            sameBytes(value.data(), last_.data(), value.size()))
            return lastId_;
        if ((values_.size() + 1) * 2 > slots_.size())
            grow();
        const std::uint64_t hash = hashOf(value);
        const auto check = static_cast<std::uint32_t>(hash >> 32);
        std::size_t i = hash & (slots_.size() - 1);
        for (;;) {
            Slot &slot = slots_[i];
            if (slot.id == kEmpty) {
                // The distinct values are copied together: probes then compare with memory
                // close at hand rather than with a record far back in the table.
                slot = {static_cast<std::uint32_t>(values_.size()), check};
                values_.push_back({pool_.size(), static_cast<std::uint32_t>(value.size()),
                                   static_cast<std::uint32_t>(hash)});
                pool_.append(value);
                break;
            }
            if (slot.check == check && values_[slot.id].size == value.size() &&
                sameBytes(valueOf(slot.id).data(), value.data(), value.size()))
                break;
            i = (i + 1) & (slots_.size() - 1);
        }
        last_ = value;
        lastId_ = slots_[i].id;
        return lastId_;
    }

    // Once every row is ranked, only the values are needed.
    void dropSlots() noexcept { std::vector<Slot>().swap(slots_); }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &slot : old) {
            if (slot.id == kEmpty)
                continue;
            const Value &v = values_[slot.id];
            std::size_t i = (std::uint64_t(slot.check) << 32 | v.hashLow) & (slots_.size() - 1);
            while (slots_[i].id != kEmpty)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    // A distinct value in collation order: a 16-weight integer prefix, then the full comparison.
    struct Sorted {
        std::uint64_t hi, lo;
        std::uint32_t id;
    };

    // Every distinct value, in collation order.
    std::vector<Sorted> sortedValues() const
    {
        std::vector<Sorted> entries(values_.size());
        for (std::size_t id = 0; id < values_.size(); ++id) {
            const std::string_view value = valueOf(static_cast<std::uint32_t>(id));
            entries[id] = {collation::primaryPrefix(value, 0), collation::primaryPrefix(value, 8),
                           static_cast<std::uint32_t>(id)};
        }
        std::sort(entries.begin(), entries.end(), [](const Sorted &a, const Sorted &b) {
            return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
        });
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t j = i + 1;
            while (j < entries.size() && entries[j].hi == entries[i].hi &&
                   entries[j].lo == entries[i].lo)
                ++j;
            if (j - i > 1)
                std::sort(entries.begin() + static_cast<std::ptrdiff_t>(i),
                          entries.begin() + static_cast<std::ptrdiff_t>(j),
                          [this](const Sorted &a, const Sorted &b) {
                              return collation::compare(valueOf(a.id), valueOf(b.id)) < 0;
                          });
            i = j;
        }
        return entries;
    }

    // Fewer rows are ranked by one thread: a second would not pay for its start.
    static constexpr std::size_t kSplitFrom = 1 << 16;

    // Some rows ranked apart: each row's value id written into `ranks`, and the distinct values of
    // each field in collation order.
    struct Part {
        std::span<const std::uint32_t> rows;
        std::vector<std::vector<std::uint32_t>> *ranks;
        std::vector<std::size_t> stored;
        std::vector<ValueRanker> rankers;
        std::vector<std::vector<Sorted>> sorted;

        Part(const MemTable &table, std::span<const int> fields,
             const std::vector<std::size_t> &storedKeys, std::span<const std::uint32_t> partRows,
             std::vector<std::vector<std::uint32_t>> &allRanks)
            : rows(partRows)
            , ranks(&allRanks)
            , stored(storedKeys)
            , rankers(storedKeys.size())
        {
            // Asking for a record some rows ahead keeps the memory busy while this one is ranked.
            constexpr std::size_t kAhead = 16;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (i + kAhead < rows.size())
                    prefetch(table.value(rows[i + kAhead], fields[stored.front()]).data());
                const std::uint32_t r = rows[i];
                for (std::size_t s = 0; s < stored.size(); ++s)
                    (*ranks)[stored[s]][r] = rankers[s].idOf(table.value(r, fields[stored[s]]));
            }
            for (ValueRanker &ranker : rankers) {
                ranker.dropSlots();
                sorted.push_back(ranker.sortedValues());
            }
        }

        // Replaces the value ids of field `s` by their ranks.
        void rerank(std::size_t s, const std::vector<std::uint32_t> &rankOfId) const
        {
            std::vector<std::uint32_t> &rank = (*ranks)[stored[s]];
            for (std::uint32_t r : rows)
                rank[r] = rankOfId[rank[r]];
        }

        // The ranks of the value ids of field `s` of two parts among the values of both, equal
        // values ranked alike; returns the count of distinct values.
        static std::uint32_t merge(const Part &a, const Part &b, std::size_t s,
                                   std::vector<std::uint32_t> &rankOfA,
                                   std::vector<std::uint32_t> &rankOfB)
        {
            const std::vector<Sorted> &x = a.sorted[s], &y = b.sorted[s];
            rankOfA.assign(x.size(), 0);
            rankOfB.assign(y.size(), 0);
            std::uint32_t rank = 0;
            std::size_t i = 0, j = 0;
            for (; i < x.size() || j < y.size(); ++rank) {
                int order = i == x.size() ? 1 : j == y.size() ? -1 : 0;
                if (order == 0) {
                    order = x[i].hi != y[j].hi ? (x[i].hi < y[j].hi ? -1 : 1)
                            : x[i].lo != y[j].lo
                                ? (x[i].lo < y[j].lo ? -1 : 1)
                                : collation::compare(a.rankers[s].valueOf(x[i].id),
                                                     b.rankers[s].valueOf(y[j].id));
                }
                if (order <= 0)
                    rankOfA[x[i++].id] = rank;
                if (order >= 0)
                    rankOfB[y[j++].id] = rank;
            }
            return rank;
        }
    };

    struct Value {
        std::size_t offset;  // in pool_
        std::uint32_t size;
        std::uint32_t hashLow;  // the hash's lower half, for growing the table
    };

    std::vector<Slot> slots_;
    std::string pool_;
    std::vector<Value> values_;
    std::string_view last_;
    std::uint32_t lastId_ = kEmpty;
};

// Stable counting sort of `rows` by their rank.
void countingSort(std::vector<std::uint32_t> &rows, const std::vector<std::uint32_t> &rank,
                  std::uint32_t distinct, bool descending)
{
    std::vector<std::uint32_t> start(std::size_t(distinct) + 1, 0);
    const auto key = [&](std::uint32_t r) { return descending ? distinct - 1 - rank[r] : rank[r]; };
    for (std::uint32_t r : rows)
        ++start[key(r) + 1];
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<std::uint32_t> sorted;
    sorted.assign(rows.size(), std::uint32_t(0));
    for (std::uint32_t r : rows)
        sorted[start[key(r)]++] = r;
    rows.swap(sorted);
}

}  // namespace

GroupModel::GroupModel(QObject *parent)
    : QObject(parent)
{}

GroupModel::~GroupModel() = default;

void GroupModel::setColumns(std::vector<Column> columns)
{
    columns_ = std::move(columns);
    grouping_.clear();
    sorting_.clear();
    rebuildRows(false);
}

int GroupModel::fieldIndex(int column) const
{
    return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : -1;
}

void GroupModel::setKeyField(const QString &fieldName)
{
    keyField_ = fieldName;
    resolveFields();
}

void GroupModel::setGrouping(std::vector<Key> levels)
{
    if (levels == grouping_)
        return;
    const bool sameColumns =
        levels.size() == grouping_.size() &&
        std::equal(levels.begin(), levels.end(), grouping_.begin(),
                   [](const Key &a, const Key &b) { return a.column == b.column; });
    grouping_ = std::move(levels);
    rebuildRows(sameColumns);
}

void GroupModel::setSorting(std::vector<Key> keys)
{
    if (keys == sorting_)
        return;
    sorting_ = std::move(keys);
    // Sort keys rank below every grouping level, so the groups stay as they are and only the
    // records within the innermost groups move; the open groups stay open.
    if (!sortWithinGroups()) {
        std::vector<bool> expanded(groups_.size());
        for (std::size_t g = 0; g < groups_.size(); ++g)
            expanded[g] = groups_[g].expanded;
        buildRows();
        if (expanded.size() == groups_.size())
            for (std::size_t g = 0; g < groups_.size(); ++g)
                groups_[g].expanded = expanded[g];
    }
    buildDisplay();
    emit rowsRebuilt();
    emit displayChanged();
}

void GroupModel::setRowFilter(std::function<bool(std::size_t)> filter)
{
    filter_ = std::move(filter);
    rebuildRows(true, Resort::OnlyFilterChanged);
}

void GroupModel::rebuild()
{
    rebuildRows(true);
}

void GroupModel::resolveFields()
{
    MemTable *t = table();
    fields_.assign(columns_.size(), -1);
    keyIndex_ = -1;
    if (!t)
        return;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        fields_[c] = t->findField(columns_[c].fieldName.toStdString());
    if (!keyField_.isEmpty())
        keyIndex_ = t->findField(keyField_.toStdString());
}

std::string_view GroupModel::rawValue(std::size_t tableRow, int column) const
{
    const int field = fieldIndex(column);
    if (field < 0 || !table())
        return {};
    return table()->value(tableRow, field);
}

// The values that name a group, outermost first. A group is read from its first record other
// than `changedRow_`, whose values may already be new.
std::string GroupModel::groupPath(std::uint32_t group) const
{
    std::string path;
    for (std::uint32_t g = group; g != kNone; g = groups_[g].parent) {
        std::uint32_t at = groups_[g].begin;
        if (order_[at] == changedRow_ && at + 1 < groups_[g].end)
            ++at;
        const std::string_view value = rawValue(order_[at], grouping_[groups_[g].level].column);
        path.insert(0, value);
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(value.size()), '\0');
    }
    path += static_cast<char>(groups_[group].level);
    return path;
}

// After a close, or a reload of fewer records, the rows of the old tree may no longer exist, and
// the open groups cannot be named from them.
bool GroupModel::rowsStillInTable() const
{
    const MemTable *t = table();
    if (!t || !t->isOpen())
        return false;
    const std::size_t n = t->recordCount();
    return std::all_of(order_.begin(), order_.end(), [n](std::uint32_t r) { return r < n; });
}

// `keepExpanded`: the grouping columns did not change, so groups that were open stay open.
void GroupModel::rebuildRows(bool keepExpanded, Resort resort)
{
    std::unordered_set<std::string> open;
    if (keepExpanded && rowsStillInTable()) {
        for (std::uint32_t g = 0; g < groups_.size(); ++g)
            if (groups_[g].expanded)
                open.insert(groupPath(g));
    }
    buildRows(resort);
    if (!open.empty()) {
        for (std::uint32_t g = 0; g < groups_.size(); ++g)
            groups_[g].expanded = open.count(groupPath(g)) != 0;
    }
    buildDisplay();
    emit rowsRebuilt();
    emit displayChanged();
}

void GroupModel::buildRows(Resort resort)
{
    resolveFields();
    Breaks breaks;
    buildOrder(resort, breaks);
    buildGroups(breaks);
    // The table's positions are filled in last, once the transient arrays are gone, to keep the
    // peak of a big rebuild low.
    Breaks().swap(breaks);
    const MemTable *t = table();
    const std::size_t n = t && t->isOpen() ? t->recordCount() : 0;
    if (posOf_.size() != n)
        posOf_.assign(n, kNone);
    for (std::size_t p = 0; p < order_.size(); ++p)
        posOf_[order_[p]] = static_cast<std::uint32_t>(p);
}

void GroupModel::buildOrder(Resort resort, Breaks &breaks)
{
    const MemTable *t = table();
    const std::size_t n = t && t->isOpen() ? t->recordCount() : 0;
    const std::size_t all = unfilteredIsOrder_ ? order_.size() : unfiltered_.size();
    if (resort == Resort::OnlyFilterChanged && unfilteredValid_ && all == n) {
        posOf_.assign(n, kNone);
        filterUnfiltered(breaks);
    } else {
        unfilteredValid_ = false;
        unfilteredIsOrder_ = false;
        Breaks().swap(unfilteredBreaks_);
        std::vector<std::uint32_t>().swap(unfiltered_);
        std::vector<std::uint32_t>().swap(posOf_);  // not needed while sorting
        order_.clear();
        order_.reserve(n);
        for (std::size_t r = 0; r < n; ++r)
            if (!filter_ || filter_(r))
                order_.push_back(static_cast<std::uint32_t>(r));
        sortOrder(breaks);
        // Without a filter the rows are every record in order: nothing more to keep.
        unfilteredValid_ = unfilteredIsOrder_ = !filter_;
    }
}

// Per sorted position, the outermost level whose group begins there, read from the groups.
GroupModel::Breaks GroupModel::breaksOfGroups() const
{
    Breaks breaks;
    if (levelCount() == 0 || order_.empty())
        return breaks;
    breaks.assign(order_.size(), static_cast<std::uint16_t>(levelCount()));
    for (const Group &g : groups_)
        breaks[g.begin] = std::min(breaks[g.begin], g.level);
    return breaks;
}

// The filter runs over the records in table order, marking them in posOf_; the walk in sorted
// order then reads only those marks. A kept record starts the outermost group that any record
// since the one kept before it started.
void GroupModel::filterUnfiltered(Breaks &breaks)
{
    if (unfilteredIsOrder_) {
        breaks = breaksOfGroups();
        if (!filter_)
            return;
        unfiltered_ = order_;
        unfilteredBreaks_ = breaks;
        unfilteredIsOrder_ = false;
    }
    if (!filter_) {
        order_ = std::move(unfiltered_);
        breaks = std::move(unfilteredBreaks_);
        unfiltered_.clear();
        unfilteredBreaks_.clear();
        unfilteredIsOrder_ = true;
        return;
    }
    for (std::size_t r = 0; r < posOf_.size(); ++r)
        if (filter_(r))
            posOf_[r] = 0;
    order_.clear();
    breaks.clear();
    const bool grouped = levelCount() > 0;
    const auto none = static_cast<std::uint16_t>(levelCount());
    std::uint16_t pending = 0;
    for (std::size_t p = 0; p < unfiltered_.size(); ++p) {
        if (grouped)
            pending = std::min(pending, unfilteredBreaks_[p]);
        const std::uint32_t r = unfiltered_[p];
        if (posOf_[r] == kNone)
            continue;
        order_.push_back(r);
        if (grouped)
            breaks.push_back(pending);
        pending = none;
    }
}

// The sort keys that order records within the innermost groups: those not grouped by.
std::vector<GroupModel::Key> GroupModel::keysWithinGroups() const
{
    std::vector<Key> keys;
    for (const Key &k : sorting_)
        if (std::none_of(grouping_.begin(), grouping_.end(),
                         [&](const Key &g) { return g.column == k.column; }))
            keys.push_back(k);
    return keys;
}

// A new sort of the rows as they stand: the groups keep their records, so only the records
// within each innermost group are put in order again, and the grouping columns are not ranked
// again. The shown records, in table order, are sorted by the keys (stable, so ties keep table
// order), then by their innermost group. False when the rows do not match the table.
bool GroupModel::sortWithinGroups()
{
    const MemTable *t = table();
    if (!t || !t->isOpen() || posOf_.size() != t->recordCount() || changedRow_ != npos)
        return false;
    std::vector<std::uint32_t> rows;
    rows.reserve(order_.size());
    for (std::uint32_t r = 0; r < posOf_.size(); ++r)
        if (posOf_[r] != kNone)
            rows.push_back(r);
    if (rows.size() != order_.size())
        return false;
    const std::vector<Key> keys = keysWithinGroups();
    std::vector<int> fields;
    for (const Key &k : keys)
        fields.push_back(fieldIndex(k.column));
    // Ranked while the rows are in table order (see sortOrder).
    std::vector<std::vector<std::uint32_t>> ranks;
    const std::vector<std::uint32_t> distinct = ValueRanker::rankRows(*t, fields, rows, ranks);
    for (std::size_t k = keys.size(); k-- > 0;) {
        countingSort(rows, ranks[k], distinct[k], keys[k].descending);
        if (k > 0)
            std::vector<std::uint32_t>().swap(ranks[k]);
    }
    if (const int levels = levelCount(); levels > 0) {
        std::vector<std::uint32_t> rank =
            ranks.empty() ? std::vector<std::uint32_t>() : std::move(ranks.front());
        rank.resize(t->recordCount());
        const std::uint32_t first = levelBegin(levels - 1);
        for (std::uint32_t g = first; g < levelEnd(levels - 1); ++g)
            for (std::uint32_t p = groups_[g].begin; p < groups_[g].end; ++p)
                rank[order_[p]] = g - first;
        countingSort(rows, rank, levelEnd(levels - 1) - first, false);
    }
    order_.swap(rows);
    for (std::uint32_t p = 0; p < order_.size(); ++p)
        posOf_[order_[p]] = p;
    // The order of all records kept beside a filter no longer holds; without a filter the rows
    // are that order.
    if (unfilteredValid_ && !unfilteredIsOrder_) {
        unfilteredValid_ = false;
        std::vector<std::uint32_t>().swap(unfiltered_);
        Breaks().swap(unfilteredBreaks_);
    }
    return true;
}

void GroupModel::sortOrder(Breaks &breaks)
{
    breaks.clear();
    if (order_.empty())
        return;
    // Least significant first: the sort keys from last to first, then the grouping levels from
    // the innermost out. Each pass is stable, so ties keep the order of the pass before and, in
    // the end, the table's order.
    std::vector<Key> keys = grouping_;
    for (const Key &k : keysWithinGroups())
        keys.push_back(k);
    // Every key is ranked before any sort, while the rows are still in table order: reading the
    // records one after the other is what the memory is quick at, and records of one group
    // tend to stand together, so most values repeat the one before. Ranked in sorted order, each
    // value would be a trip to a random place of the table.
    std::vector<int> fields;
    for (const Key &k : keys)
        fields.push_back(fieldIndex(k.column));
    std::vector<std::vector<std::uint32_t>> ranks;
    const std::vector<std::uint32_t> distinct =
        ValueRanker::rankRows(*table(), fields, order_, ranks);
    for (std::size_t k = keys.size(); k-- > 0;) {
        countingSort(order_, ranks[k], distinct[k], keys[k].descending);
        if (k >= grouping_.size())
            std::vector<std::uint32_t>().swap(ranks[k]);
    }
    const int levels = levelCount();
    if (levels == 0)
        return;
    breaks.assign(order_.size(), static_cast<std::uint16_t>(levels));
    breaks[0] = 0;
    for (std::size_t p = 1; p < order_.size(); ++p)
        for (int l = 0; l < levels; ++l)
            if (ranks[l][order_[p - 1]] != ranks[l][order_[p]]) {
                breaks[p] = static_cast<std::uint16_t>(l);
                break;
            }
}

void GroupModel::buildGroups(const Breaks &breaks)
{
    const int levels = levelCount();
    groups_.clear();
    levelStart_.assign(std::size_t(levels) + 1, 0);
    if (levels == 0 || order_.empty()) {
        std::vector<Group>().swap(groups_);
        return;
    }
    // Counted first, so the groups are laid out level by level in one array of the exact size,
    // with no growing vector per level and no copy into place.
    std::vector<std::uint32_t> count(std::size_t(levels), 1);
    for (std::size_t p = 1; p < order_.size(); ++p)
        for (int l = breaks[p]; l < levels; ++l)
            ++count[l];
    for (int l = 0; l < levels; ++l)
        levelStart_[l + 1] = levelStart_[l] + count[l];
    std::vector<Group>(levelStart_[levels]).swap(groups_);
    std::vector<std::uint32_t> open(levelStart_.begin(), levelStart_.end() - 1);  // per level
    const auto openGroup = [&](int level, std::uint32_t begin) {
        Group &g = groups_[open[level]];
        g.begin = begin;
        g.level = static_cast<std::uint16_t>(level);
        if (level > 0) {
            g.parent = open[level - 1];
            Group &parent = groups_[g.parent];
            if (parent.childCount++ == 0)
                parent.firstChild = open[level];
        }
    };
    for (int l = 0; l < levels; ++l)
        openGroup(l, 0);
    for (std::uint32_t p = 1; p < order_.size(); ++p)
        for (int l = breaks[p]; l < levels; ++l) {
            groups_[open[l]++].end = p;
            openGroup(l, p);
        }
    for (int l = 0; l < levels; ++l)
        groups_[open[l]].end = static_cast<std::uint32_t>(order_.size());
}

void GroupModel::buildDisplay()
{
    display_.clear();
    if (levelCount() == 0 || groups_.empty()) {
        if (levelCount() == 0) {
            display_.resize(order_.size());
            for (std::uint32_t p = 0; p < order_.size(); ++p)
                display_[p] = p;
        }
        return;
    }
    for (std::uint32_t g = levelBegin(0); g < levelEnd(0); ++g)
        appendDisplay(g);
}

void GroupModel::appendDisplay(std::uint32_t group)
{
    const Group &g = groups_[group];
    display_.push_back(kGroupBit | group);
    if (!g.expanded)
        return;
    if (g.level + 1 == levelCount()) {
        for (std::uint32_t p = g.begin; p < g.end; ++p)
            display_.push_back(p);
    } else {
        for (std::uint32_t c = g.firstChild; c < g.firstChild + g.childCount; ++c)
            appendDisplay(c);
    }
}

std::size_t GroupModel::positionOf(std::size_t tableRow) const noexcept
{
    if (tableRow >= posOf_.size() || posOf_[tableRow] == kNone)
        return npos;
    return posOf_[tableRow];
}

std::uint32_t GroupModel::groupAt(std::size_t position, int level) const noexcept
{
    if (level < 0 || level >= levelCount() || position >= order_.size())
        return kNone;
    const auto first = groups_.begin() + levelBegin(level);
    const auto last = groups_.begin() + levelEnd(level);
    auto it = std::upper_bound(first, last, position,
                               [](std::size_t p, const Group &g) { return p < g.begin; });
    if (it == first)
        return kNone;
    return static_cast<std::uint32_t>((it - 1) - groups_.begin());
}

GridDisplayRow GroupModel::displayRow(std::size_t row) const
{
    GridDisplayRow info;
    const std::uint32_t e = display_.at(row);
    if (e & kGroupBit) {
        const Group &g = groups_[e & ~kGroupBit];
        info.kind = GridRowKind::Group;
        info.level = g.level;
        info.expanded = g.expanded;
        info.tableRow = order_[g.begin];
        info.groupColumn = grouping_[g.level].column;
    } else {
        info.kind = GridRowKind::Data;
        info.level = levelCount();
        info.tableRow = order_[e];
    }
    return info;
}

namespace {
// Display rows are ordered by (first position, level), a data row being one level deeper than
// the innermost group.
struct DisplayKey {
    std::uint32_t position;
    int level;
    bool operator<(const DisplayKey &o) const
    {
        return position != o.position ? position < o.position : level < o.level;
    }
};
}  // namespace

std::size_t GroupModel::displayRowOfPosition(std::size_t position) const noexcept
{
    if (position >= order_.size())
        return npos;
    const DisplayKey target{static_cast<std::uint32_t>(position), levelCount()};
    const auto keyOf = [this](std::uint32_t e) {
        if (e & kGroupBit) {
            const Group &g = groups_[e & ~kGroupBit];
            return DisplayKey{g.begin, g.level};
        }
        return DisplayKey{e, levelCount()};
    };
    const auto it =
        std::lower_bound(display_.begin(), display_.end(), target,
                         [&](std::uint32_t e, const DisplayKey &t) { return keyOf(e) < t; });
    if (it == display_.end() || (*it & kGroupBit) || *it != position)
        return npos;
    return static_cast<std::size_t>(it - display_.begin());
}

std::size_t GroupModel::displayRowOfGroup(std::uint32_t group) const noexcept
{
    if (group >= groups_.size())
        return npos;
    const Group &g = groups_[group];
    const DisplayKey target{g.begin, g.level};
    const auto keyOf = [this](std::uint32_t e) {
        if (e & kGroupBit) {
            const Group &x = groups_[e & ~kGroupBit];
            return DisplayKey{x.begin, x.level};
        }
        return DisplayKey{e, levelCount()};
    };
    const auto it =
        std::lower_bound(display_.begin(), display_.end(), target,
                         [&](std::uint32_t e, const DisplayKey &t) { return keyOf(e) < t; });
    if (it == display_.end() || *it != (kGroupBit | group))
        return npos;
    return static_cast<std::size_t>(it - display_.begin());
}

QString GroupModel::groupValue(std::uint32_t group) const
{
    const Group &g = groups_.at(group);
    return cellText(order_[g.begin], grouping_[g.level].column);
}

QString GroupModel::groupText(std::uint32_t group) const
{
    const Group &g = groups_.at(group);
    return QStringLiteral("%1 : %2").arg(columns_.at(grouping_[g.level].column).caption,
                                         groupValue(group));
}

QString GroupModel::cellText(std::size_t tableRow, int column) const
{
    const int field = fieldIndex(column);
    const MemTable *t = table();
    if (field < 0 || !t || tableRow >= t->recordCount())
        return {};
    if (t->isComputedField(field))
        return QString::number(t->recId(tableRow));
    return fromCp1252(t->value(tableRow, field));
}

void GroupModel::setGroupExpanded(std::uint32_t group, bool expanded, bool recursive)
{
    if (group >= groups_.size())
        return;
    std::function<void(std::uint32_t)> apply = [&](std::uint32_t g) {
        groups_[g].expanded = expanded;
        if (recursive && groups_[g].firstChild != kNone)
            for (std::uint32_t c = 0; c < groups_[g].childCount; ++c)
                apply(groups_[g].firstChild + c);
    };
    apply(group);
    buildDisplay();
    emit displayChanged();
}

void GroupModel::setAllExpanded(bool expanded)
{
    for (Group &g : groups_)
        g.expanded = expanded;
    buildDisplay();
    emit displayChanged();
}

bool GroupModel::expandTo(std::size_t position)
{
    bool changed = false;
    for (int level = 0; level < levelCount(); ++level) {
        const std::uint32_t g = groupAt(position, level);
        if (g != kNone && !groups_[g].expanded) {
            groups_[g].expanded = true;
            changed = true;
        }
    }
    if (changed) {
        buildDisplay();
        emit displayChanged();
    }
    return changed;
}

void GroupModel::dataEvent(const DataEvent &event)
{
    struct Following {
        bool &flag;
        bool before;
        ~Following() { flag = before; }
    } following{followingTable_, followingTable_};
    followingTable_ = true;
    switch (event.kind) {
    case DataEventKind::DataSetChanged:
    case DataEventKind::RecordAppended:
        rebuildRows(true);
        emit tableChanged();
        break;
    case DataEventKind::RecordUpdated:
        changedRow_ = event.row;
        rebuildRows(true);
        changedRow_ = npos;
        emit tableChanged();
        break;
    case DataEventKind::RecordDeleted:
        removeTableRow(event.row);
        emit tableChanged();
        break;
    case DataEventKind::RecordsDeleted:
        removeTableRows(event.rows);
        emit tableChanged();
        break;
    case DataEventKind::CursorMoved:
        emit tableCursorMoved(event.row);
        break;
    case DataEventKind::StateChanged:
    case DataEventKind::FieldChanged:
    case DataEventKind::UpdateRecord:
        break;
    }
}

// The record's place in the sorted order goes; the record after it starts every group that
// either of the two started.
void GroupModel::removeUnfiltered(std::uint32_t tableRow)
{
    if (unfilteredIsOrder_)
        return;  // the rows themselves follow
    const auto at = std::find(unfiltered_.begin(), unfiltered_.end(), tableRow);
    if (at == unfiltered_.end()) {
        unfilteredValid_ = false;
        return;
    }
    const auto p = static_cast<std::size_t>(at - unfiltered_.begin());
    if (!unfilteredBreaks_.empty()) {
        if (p + 1 < unfilteredBreaks_.size())
            unfilteredBreaks_[p + 1] = std::min(unfilteredBreaks_[p], unfilteredBreaks_[p + 1]);
        unfilteredBreaks_.erase(unfilteredBreaks_.begin() + static_cast<std::ptrdiff_t>(p));
    }
    unfiltered_.erase(at);
    for (std::uint32_t &r : unfiltered_)
        if (r > tableRow)
            --r;
}

// One record left the table: the rows after it in the table move up by one. Its groups shrink
// by one; only when one of them empties is the tree rebuilt from the sorted array.
void GroupModel::removeTableRow(std::size_t tableRow)
{
    if (tableRow >= posOf_.size()) {
        rebuildRows(true);
        return;
    }
    // The table has already dropped the record: read the rows after it at their new positions
    // from here on (the removed entry itself is dropped below).
    const std::uint32_t pos = posOf_[tableRow];
    for (std::uint32_t &r : order_)
        if (r > tableRow)
            --r;
    if (unfilteredValid_)
        removeUnfiltered(static_cast<std::uint32_t>(tableRow));
    posOf_.erase(posOf_.begin() + static_cast<std::ptrdiff_t>(tableRow));
    if (pos == kNone) {  // filtered out: nothing on screen changes
        emit displayChanged();
        return;
    }
    bool empties = false;
    for (int l = 0; l < levelCount(); ++l) {
        const Group &g = groups_[groupAt(pos, l)];
        empties = empties || g.end - g.begin == 1;
    }
    order_.erase(order_.begin() + pos);
    for (Group &g : groups_) {
        if (g.begin > pos)
            --g.begin;
        if (g.end > pos)
            --g.end;
    }
    for (std::uint32_t p = pos; p < order_.size(); ++p)
        posOf_[order_[p]] = p;
    if (empties)
        dropEmptyGroups();
    buildDisplay();
    emit displayChanged();
}

// Drops the groups left without records and renumbers the rest; the levels keep their layout.
void GroupModel::dropEmptyGroups()
{
    const int levels = levelCount();
    std::vector<std::uint32_t> renumber(groups_.size(), kNone);
    std::vector<Group> kept;
    kept.reserve(groups_.size());
    std::vector<std::uint32_t> starts(std::size_t(levels) + 1, 0);
    for (int l = 0; l < levels; ++l) {
        starts[l] = static_cast<std::uint32_t>(kept.size());
        for (std::uint32_t g = levelBegin(l); g < levelEnd(l); ++g)
            if (groups_[g].end > groups_[g].begin) {
                renumber[g] = static_cast<std::uint32_t>(kept.size());
                kept.push_back(groups_[g]);
            }
    }
    starts[levels] = static_cast<std::uint32_t>(kept.size());
    for (Group &g : kept) {
        if (g.parent != kNone)
            g.parent = renumber[g.parent];
        g.firstChild = kNone;
        g.childCount = 0;
    }
    for (std::uint32_t i = levels > 1 ? starts[1] : starts[levels]; i < kept.size(); ++i) {
        Group &parent = kept[kept[i].parent];
        if (parent.childCount++ == 0)
            parent.firstChild = i;
    }
    groups_.swap(kept);
    levelStart_.swap(starts);
}

// Many records left the table at once (`rows` ascending, their positions before): one pass over
// each structure instead of one per record. Open groups stay open; emptied groups go.
void GroupModel::removeTableRows(std::span<const std::size_t> rows)
{
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        removeTableRow(rows.front());
        return;
    }
    const std::size_t before = posOf_.size();
    if (rows.back() >= before) {
        rebuildRows(true);
        return;
    }
    // The new table position of every old one; kNone for the removed.
    std::vector<std::uint32_t> moved(before);
    {
        auto removed = rows.begin();
        std::uint32_t next = 0;
        for (std::size_t r = 0; r < before; ++r) {
            if (removed != rows.end() && *removed == r) {
                moved[r] = kNone;
                ++removed;
            } else {
                moved[r] = next++;
            }
        }
    }
    if (unfilteredValid_ && !unfilteredIsOrder_) {
        // A removed record passes the groups it started on to the next record kept.
        const bool grouped = !unfilteredBreaks_.empty();
        const auto none = static_cast<std::uint16_t>(levelCount());
        std::uint16_t carried = none;
        std::size_t to = 0;
        for (std::size_t p = 0; p < unfiltered_.size(); ++p) {
            const std::uint32_t r = moved[unfiltered_[p]];
            if (grouped)
                carried = std::min(carried, unfilteredBreaks_[p]);
            if (r == kNone)
                continue;
            unfiltered_[to] = r;
            if (grouped) {
                unfilteredBreaks_[to] = carried;
                carried = none;
            }
            ++to;
        }
        unfiltered_.resize(to);
        if (grouped)
            unfilteredBreaks_.resize(to);
    }
    // keptBefore[p]: how many shown records before sorted position p stay.
    std::vector<std::uint32_t> keptBefore(order_.size() + 1);
    std::size_t to = 0;
    for (std::size_t p = 0; p < order_.size(); ++p) {
        keptBefore[p] = static_cast<std::uint32_t>(to);
        const std::uint32_t r = moved[order_[p]];
        if (r != kNone)
            order_[to++] = r;
    }
    keptBefore[order_.size()] = static_cast<std::uint32_t>(to);
    const bool shownGone = to != order_.size();
    order_.resize(to);
    posOf_.assign(before - rows.size(), kNone);
    for (std::uint32_t p = 0; p < order_.size(); ++p)
        posOf_[order_[p]] = p;
    if (shownGone) {
        bool empties = false;
        for (Group &g : groups_) {
            g.begin = keptBefore[g.begin];
            g.end = keptBefore[g.end];
            empties = empties || g.begin == g.end;
        }
        if (empties)
            dropEmptyGroups();
    }
    buildDisplay();
    emit displayChanged();
}

std::size_t GroupModel::memoryUsage() const noexcept
{
    return order_.capacity() * sizeof(std::uint32_t) + posOf_.capacity() * sizeof(std::uint32_t) +
           groups_.capacity() * sizeof(Group) + display_.capacity() * sizeof(std::uint32_t) +
           levelStart_.capacity() * sizeof(std::uint32_t) +
           unfiltered_.capacity() * sizeof(std::uint32_t) +
           unfilteredBreaks_.capacity() * sizeof(std::uint16_t);
}

}  // namespace kit
