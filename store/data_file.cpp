#include "data_file.h"

#include "kit/dataset/alongside.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/notification_pause.h"

#include "kit/dataset/cp1252.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

NotADataFileError::NotADataFileError(const std::string &path)
    : std::runtime_error("Il file \"" + path +
                         "\" non è un archivio della rubrica: nessuna colonna corrisponde a un "
                         "campo")
{}

DataFileEncodingError::DataFileEncodingError(const std::string &path)
    : NotADataFileError(WithMessage{},
                        "Il file \"" + path +
                            "\" è in formato UTF-16, che la rubrica non sa leggere: salvarlo come "
                            "testo Windows-1252 (ANSI) o UTF-8")
{}

bool LoadOutcome::lossy() const noexcept
{
    return std::any_of(losses.begin(), losses.end(),
                       [](const LossTally &t) { return t.count > 0; });
}

void LoadOutcome::addLoss(LoadLoss kind, std::size_t line, std::size_t count)
{
    LossTally &tally = losses[static_cast<std::size_t>(kind)];
    if (tally.count == 0)
        tally.firstLine = line;
    tally.count += count;
}

namespace {

// How the message of a lossy load names each kind, for one and for several; "#" stands for the
// count.
struct LossWording {
    LoadLoss kind;
    const char *one;
    const char *many;
};

constexpr LossWording kLossWording[] = {
    {LoadLoss::LoneLine,
     "l'unica riga del file, che non contiene solo nomi di campi e può essere una voce senza "
     "intestazione",
     ""},
    {LoadLoss::UnknownColumn, "1 valore in una colonna che non corrisponde a nessun campo",
     "# valori in colonne che non corrispondono a nessun campo"},
    {LoadLoss::SurplusValues, "1 valore oltre l'ultima colonna dell'intestazione",
     "# valori oltre l'ultima colonna dell'intestazione"},
    {LoadLoss::RepeatedColumn,
     "1 valore di un campo nominato due volte, sostituito da quello della colonna successiva",
     "# valori di campi nominati due volte, sostituiti da quelli della colonna successiva"},
    {LoadLoss::TooLong, "1 valore più lungo del suo campo, che viene troncato",
     "# valori più lunghi del loro campo, che vengono troncati"},
    {LoadLoss::Unmapped, "1 carattere senza equivalente in Windows-1252, sostituito da \"?\"",
     "# caratteri senza equivalente in Windows-1252, sostituiti da \"?\""},
    {LoadLoss::InvalidUtf8, "1 byte non valido in UTF-8, letto come carattere Windows-1252",
     "# byte non validi in UTF-8, letti come caratteri Windows-1252"},
    {LoadLoss::AfterNul, "1 byte dopo un carattere NUL, che termina il testo",
     "# byte dopo un carattere NUL, che termina il testo"},
};

}  // namespace

std::string LossReport(const LoadOutcome &outcome, const std::string &path,
                       const std::string &originalCopy)
{
    std::string text = "Il file \"" + path + "\" contiene testo che la rubrica non può conservare:";
    for (const LossWording &w : kLossWording) {
        const LossTally &t = outcome.loss(w.kind);
        if (t.count == 0)
            continue;
        std::string phrase = t.count == 1 ? w.one : w.many;
        if (const auto hash = phrase.find('#'); hash != std::string::npos)
            phrase.replace(hash, 1, std::to_string(t.count));
        const bool several = t.count > 1 && w.kind != LoadLoss::AfterNul;
        text += "\n- " + phrase + (several ? " (il primo alla riga " : " (riga ") +
                std::to_string(t.firstLine) + ")";
    }
    text += "\nAl primo salvataggio il file originale sarà conservato invariato in \"" +
            originalCopy + "\".";
    return text;
}

namespace {

// Lines end at CR LF, at a lone CR or at a lone LF; a last line without an ending still counts.
class LineSplitter {
public:
    LineSplitter(const char *begin, const char *end)
        : p_(begin)
        , end_(end)
    {}

    bool next(std::string_view &line)
    {
        if (p_ >= end_)
            return false;
        if (nextLf_ < p_)
            nextLf_ = find('\n', p_);
        const char *cr = static_cast<const char *>(std::memchr(p_, '\r', nextLf_ - p_));
        const char *stop = cr ? cr : nextLf_;
        line = std::string_view(p_, static_cast<std::size_t>(stop - p_));
        if (stop == end_)
            p_ = end_;
        else if (cr && cr + 1 < end_ && cr[1] == '\n')
            p_ = cr + 2;
        else
            p_ = stop + 1;
        return true;
    }

    const char *position() const noexcept { return p_; }

private:
    const char *find(char c, const char *from) const
    {
        const void *hit = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
        return hit ? static_cast<const char *>(hit) : end_;
    }

    const char *p_;
    const char *end_;
    const char *nextLf_ = nullptr;
};

// The records of a text, split as LineSplitter and splitValues do, in one pass that finds the
// TABs, CRs and LFs of a block of 64 bytes at a time: a call per value (or two per line) costs
// more than the scan itself when values are a few bytes long.
class RecordScanner {
public:
    RecordScanner(const char *begin, const char *end)
        : p_(begin)
        , end_(end)
        , block_(begin)
    {
        load();
    }

    // Where the next line begins.
    const char *position() const noexcept { return p_; }

    // The next line's values into `out` (at most `limit`; `rest` is the text after them when
    // the line holds more); false at the end of the text.
    bool next(std::vector<std::string_view> &out, std::size_t limit, std::string_view &rest)
    {
        if (p_ >= end_)
            return false;
        out.clear();
        rest = {};
        const char *value = p_;
        for (;;) {
            if (out.size() == limit) {
                const char *stop = value;
                while ((stop = find(stop)) < end_ && *stop == '\t')
                    ++stop;
                if (stop > value)
                    rest = std::string_view(value, static_cast<std::size_t>(stop - value));
                finishLine(stop);
                return true;
            }
            const char *stop = find(value);
            if (stop == end_ || *stop != '\t') {
                if (stop > value)
                    out.emplace_back(value, static_cast<std::size_t>(stop - value));
                finishLine(stop);
                return true;
            }
            out.emplace_back(value, static_cast<std::size_t>(stop - value));
            value = stop + 1;
        }
    }

private:
    static constexpr std::size_t kBlock = 64;

    void finishLine(const char *stop)
    {
        if (stop >= end_)
            p_ = end_;
        else if (*stop == '\r' && stop + 1 < end_ && stop[1] == '\n')
            p_ = stop + 2;
        else
            p_ = stop + 1;
    }

    static bool isStop(char c) noexcept { return c == '\t' || c == '\r' || c == '\n'; }

    // The first TAB, CR or LF at or after `from`, or the end.
    const char *find(const char *from)
    {
        for (;;) {
            if (from >= block_ && from < block_ + kBlock) {
                const auto skip = static_cast<unsigned>(from - block_);
                const std::uint64_t mask = skip == 0 ? bits_ : bits_ & (~std::uint64_t(0) << skip);
                if (mask)
                    return std::min(block_ + std::countr_zero(mask), end_);
                if (block_ + kBlock >= end_)
                    return end_;
                block_ += kBlock;
                from = block_;
            } else {
                if (from >= end_)
                    return end_;
                block_ = from;
            }
            load();
        }
    }

    // bits_: the stops among the 64 bytes from block_ (none past the end).
    void load()
    {
        const std::size_t left = static_cast<std::size_t>(end_ - block_);
        bits_ = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if (left >= kBlock) {
            const __m128i tab = _mm_set1_epi8('\t');
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8('\n');
            for (unsigned i = 0; i < kBlock; i += 16) {
                const __m128i bytes =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(block_ + i));
                const __m128i hit = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, cr)),
                    _mm_cmpeq_epi8(bytes, lf));
                bits_ |= std::uint64_t(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << i;
            }
            return;
        }
#endif
        const std::size_t n = std::min(left, kBlock);
        for (std::size_t i = 0; i < n; ++i)
            if (isStop(block_[i]))
                bits_ |= std::uint64_t(1) << i;
    }

    const char *p_;
    const char *end_;
    const char *block_;
    std::uint64_t bits_ = 0;
};

// The values of a line: the text up to each TAB, then the rest when it is not empty, so a TAB
// at the end of a line yields no extra value. At most `limit` values are taken; `rest` is the
// text after them when the line holds more.
std::size_t splitValues(std::string_view line, std::vector<std::string_view> &out,
                        std::size_t limit, std::string_view &rest)
{
    out.clear();
    rest = {};
    const char *p = line.data();
    const char *end = p + line.size();
    while (p < end) {
        if (out.size() == limit) {
            rest = std::string_view(p, static_cast<std::size_t>(end - p));
            break;
        }
        const char *tab = static_cast<const char *>(std::memchr(p, '\t', end - p));
        if (!tab) {
            out.emplace_back(p, static_cast<std::size_t>(end - p));
            break;
        }
        out.emplace_back(p, static_cast<std::size_t>(tab - p));
        p = tab + 1;
    }
    return out.size();
}

// Non-empty values in the text after a line's last column.
std::size_t nonEmptyValues(std::string_view rest)
{
    std::size_t n = 0;
    bool inValue = false;
    for (const char c : rest) {
        if (c == '\t')
            inValue = false;
        else if (!inValue)
            inValue = true, ++n;
    }
    return n;
}

// 1-based number of the line that holds `at`, counted as LineSplitter splits.
std::size_t lineOf(const char *begin, const char *at)
{
    std::size_t line = 1;
    for (const char *p = begin; p < at; ++p)
        if (*p == '\n' || (*p == '\r' && (p + 1 == at || p[1] != '\n')))
            ++line;
    return line;
}

bool startsWith(const char *text, std::size_t size, std::string_view prefix)
{
    return size >= prefix.size() && std::memcmp(text, prefix.data(), prefix.size()) == 0;
}

// Column map entries besides a stored field's index.
constexpr int kUnknownColumn = -1;  // names no field: its non-empty values are lost
constexpr int kRecIdColumn = -2;    // the record number, renumbered at every load anyway

// The first NUL of a text (its end when none) and the LFs before it, in one pass.
struct TextShape {
    const char *nul;
    std::size_t lineFeeds;
};

TextShape shapeOf(const char *p, const char *end)
{
    std::size_t lineFeeds = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // LFs are counted in sixteen byte-wide counters, added up before any can overflow.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i counts = zero;
        int rounds = 0;
        for (; rounds < 255 && end - p >= 16; ++rounds, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0)
                break;  // the bytes up to the NUL are counted one by one below
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        lineFeeds += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
        if (rounds < 255 && end - p >= 16)
            break;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\0')
            return {p, lineFeeds};
        lineFeeds += *p == '\n';
    }
    return {end, lineFeeds};
}

// The start of the first line that begins at or after `from`: right after its LF, since a line
// never ends between a CR and its LF. `end` when none begins there.
const char *lineStartFrom(const char *from, const char *end)
{
    const auto *lf = static_cast<const char *>(std::memchr(from, '\n', end - from));
    return lf ? lf + 1 : end;
}

// The shape of a text as shapeOf finds it, its two parts (split at `split`) looked at by two
// threads; `secondLineFeeds`: the LFs of the second part before the NUL.
TextShape shapeInParts(const char *begin, const char *split, const char *end,
                       std::size_t &secondLineFeeds)
{
    secondLineFeeds = 0;
    if (split == end)
        return shapeOf(begin, end);
    TextShape first{};
    const TextShape second = kit::RunAlongside([&] { first = shapeOf(begin, split); },
                                               [&] { return shapeOf(split, end); });
    if (first.nul != split)
        return first;
    secondLineFeeds = second.lineFeeds;
    return {second.nul, first.lineFeeds + second.lineFeeds};
}

// The records of the second part of a text, found by a thread of their own while the first
// part goes into the table: those that stand in place in the run, and where each of the others
// begins, with the count of run records before it, to be stored in their turn afterwards.
struct SecondPart {
    struct Odd {
        std::size_t before;
        const char *line;
    };
    kit::RecordRun run;
    std::vector<Odd> odd;
};

SecondPart scanSecondPart(kit::RecordRun run, const char *begin, const char *end,
                          std::size_t columns)
{
    SecondPart part{std::move(run), {}};
    std::vector<std::string_view> values;
    std::string_view rest;
    RecordScanner records(begin, end);
    for (const char *line = begin; records.next(values, columns, rest); line = records.position())
        if (!rest.empty() || !part.run.tryAppend(values))
            part.odd.push_back({part.run.size(), line});
    return part;
}

void appendSanitised(std::string &out, std::string_view value)
{
    for (const char c : value)
        out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

std::string DataFileText(kit::MemTable &table)
{
    kit::NotificationPause pause(table);
    kit::Bookmark mark = table.getBookmark();

    std::vector<int> fields;
    std::string out;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (table.isComputedField(f))
            continue;
        if (!fields.empty())
            out.push_back('\t');
        out += table.fieldName(f);
        fields.push_back(f);
    }
    out += "\r\n";

    std::size_t size = out.size();
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        size += table.recordBytes(row).size() + 2;
    out.reserve(size);

    // A stored record's bytes are its line already, unless a value holds a TAB, CR or LF, which
    // the format cannot carry: those become blanks so the file keeps one line per record.
    const bool storedOrder = static_cast<int>(fields.size()) == table.storedFieldCount();
    for (table.first(); !table.eof(); table.next()) {
        const std::size_t row = table.currentRow();
        if (storedOrder && table.recordIsClean(row)) {
            out += table.recordBytes(row);
        } else {
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (k)
                    out.push_back('\t');
                appendSanitised(out, table.value(row, fields[k]));
            }
        }
        out += "\r\n";
    }

    table.gotoBookmark(mark);
    table.freeBookmark(mark);
    return out;
}

DataFilePieces DataFilePiecesOf(const kit::MemTable &table)
{
    DataFilePieces out;
    std::string header;
    int stored = 0;
    std::vector<int> fields;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (table.isComputedField(f))
            continue;
        if (!fields.empty())
            header.push_back('\t');
        header += table.fieldName(f);
        fields.push_back(f);
        ++stored;
    }
    header += "\r\n";
    out.built.push_back(std::move(header));
    out.pieces.push_back(out.built.back());

    static constexpr std::string_view kLineEnd = "\r\n";
    const std::string_view loaded = table.adoptedStorage();
    const char *loadedEnd = loaded.data() + loaded.size();
    // Records that still stand in the loaded text as the file had them, one line after the
    // other, are written straight from there: a run of them is one piece with its line ends.
    std::string_view run;
    const auto flush = [&] {
        if (run.data()) {
            out.pieces.push_back(run);
            out.pieces.push_back(kLineEnd);
            run = {};
        }
    };
    const bool storedOrder = stored == table.storedFieldCount();
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        if (storedOrder && table.recordIsClean(row)) {
            const std::string_view bytes = table.recordBytes(row);
            const char *end = run.data() ? run.data() + run.size() : nullptr;
            if (end && end >= loaded.data() && end + 2 <= loadedEnd && bytes.data() == end + 2 &&
                end[0] == '\r' && end[1] == '\n') {
                run = std::string_view(run.data(), run.size() + 2 + bytes.size());
                continue;
            }
            flush();
            run = bytes.data() ? bytes : std::string_view("", 0);
            continue;
        }
        flush();
        std::string line;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k)
                line.push_back('\t');
            appendSanitised(line, table.value(row, fields[k]));
        }
        line += kLineEnd;
        out.built.push_back(std::move(line));
        out.pieces.push_back(out.built.back());
    }
    flush();
    return out;
}

void SaveDataFile(kit::MemTable &table, const std::string &path,
                  const std::function<void(const kit::SafeFileWriter &)> &beforeCommit,
                  const std::string &rescuePath)
{
    if (!table.isOpen())
        return;
    const DataFilePieces file = DataFilePiecesOf(table);
    kit::SafeFileWriter writer(path, rescuePath);
    writer.open();
    writer.write(file.pieces);
    writer.sync();
    if (beforeCommit)
        beforeCommit(writer);
    writer.commit();
}

LoadOutcome LoadDataFileBuffer(kit::MemTable &table, std::unique_ptr<char[]> text, std::size_t size,
                               const std::string &pathForMessages, std::size_t splitFrom)
{
    LoadOutcome outcome;
    char *const begin = text.get();
    if (startsWith(begin, size, "\xFF\xFE") || startsWith(begin, size, "\xFE\xFF"))
        throw DataFileEncodingError(pathForMessages);

    // Big texts are split at a line start near their middle, and each part is looked at, and
    // its records found, by a core of its own.
    const char *split = size > 0 && size >= splitFrom
                            ? lineStartFrom(begin + size / 2, begin + size)
                            : begin + size;
    std::size_t secondLineFeeds = 0;
    const TextShape shape = shapeInParts(begin, split, begin + size, secondLineFeeds);
    if (shape.nul != begin + size) {
        const char *nul = shape.nul;
        // Only the text after the NUL is lost; NUL bytes alone (a file padded with zeros) are not.
        const char *stop = begin + size;
        const std::size_t after = static_cast<std::size_t>(
            std::count_if(nul + 1, stop, [](char c) { return c != '\0'; }));
        if (after > 0)
            outcome.addLoss(LoadLoss::AfterNul, lineOf(begin, nul), after);
        size = static_cast<std::size_t>(nul - begin);
    }

    // Many Windows editors save UTF-8 with a byte-order mark: the text is converted, so values
    // keep their letters and their widths count Windows-1252 characters. Its parts are those of
    // the text before, so it is then read by one thread.
    char *textBegin = begin;
    if (startsWith(begin, size, "\xEF\xBB\xBF")) {
        split = nullptr;
        outcome.utf8 = true;
        textBegin = begin + 3;
        const auto converted = kit::cp1252::fromUtf8InPlace(textBegin, size - 3);
        if (converted.unmapped > 0)
            outcome.addLoss(LoadLoss::Unmapped,
                            lineOf(textBegin, textBegin + converted.firstUnmapped),
                            converted.unmapped);
        if (converted.invalid > 0)
            outcome.addLoss(LoadLoss::InvalidUtf8,
                            lineOf(textBegin, textBegin + converted.firstInvalid),
                            converted.invalid);
        size = 3 + converted.size;
    }

    const char *end = begin + size;
    LineSplitter lines(textBegin, end);
    std::string_view header;
    if (!lines.next(header))
        return outcome;

    // Column k feeds stored field columns[k], or nothing (kUnknownColumn, kRecIdColumn).
    const std::size_t storedCount = static_cast<std::size_t>(table.storedFieldCount());
    std::vector<std::size_t> widths;
    for (int f = 0; f < table.fieldCount(); ++f)
        if (!table.isComputedField(f))
            widths.push_back(static_cast<std::size_t>(table.fieldWidth(f)));
    std::vector<std::string_view> values;
    std::string_view rest;
    splitValues(header, values, static_cast<std::size_t>(-1), rest);
    std::vector<int> columns;
    bool anyMapped = false;
    bool unknownName = false;
    bool canonical = values.size() == storedCount;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const int f = table.findField(values[k]);
        const int column = f < 0                      ? kUnknownColumn
                           : table.isComputedField(f) ? kRecIdColumn
                                                      : table.storedIndex(f);
        columns.push_back(column);
        anyMapped |= column >= 0;
        unknownName |= column == kUnknownColumn && !values[k].empty();
        canonical &= column == static_cast<int>(k);
    }

    std::string_view probe;
    const bool hasRecords = LineSplitter(lines).next(probe);
    if (!anyMapped && hasRecords)
        throw NotADataFileError(pathForMessages);
    // A lone line that is not all field names may be a record whose header is missing.
    if (!hasRecords && unknownName)
        outcome.addLoss(LoadLoss::LoneLine, 1);

    kit::NotificationPause loading(table, kit::NotificationPause::Loading::Yes);
    table.close();
    table.open();
    outcome.loaded = true;

    table.reserve(shape.lineFeeds + 1);  // one line more or less than the records
    table.adoptStorage(std::move(text), size);

    std::vector<std::string_view> mapped(storedCount);
    // Stores the values of the record on line `lineNo`, counting what the table cannot keep.
    const auto storeRecord = [&](std::size_t lineNo) {
        const std::size_t got = values.size();
        if (!rest.empty())
            if (const std::size_t surplus = nonEmptyValues(rest))
                outcome.addLoss(LoadLoss::SurplusValues, lineNo, surplus);
        if (canonical) {
            for (std::size_t k = 0; k < got; ++k)
                if (values[k].size() > widths[k])
                    outcome.addLoss(LoadLoss::TooLong, lineNo);
            table.appendStored(std::span(values.data(), got), true);
            return;
        }
        std::fill(mapped.begin(), mapped.end(), std::string_view());
        for (std::size_t k = 0; k < got; ++k) {
            const std::string_view value = values[k];
            const int column = columns[k];
            if (value.empty() || column == kRecIdColumn)
                continue;
            if (column == kUnknownColumn) {
                outcome.addLoss(LoadLoss::UnknownColumn, lineNo);
                continue;
            }
            const auto field = static_cast<std::size_t>(column);
            if (value.size() > widths[field])
                outcome.addLoss(LoadLoss::TooLong, lineNo);
            if (!mapped[field].empty() && mapped[field] != value)
                outcome.addLoss(LoadLoss::RepeatedColumn, lineNo);
            mapped[field] = value;
        }
        table.appendStored(mapped, true);
    };

    // A file in the table's own layout is split in two parts: this thread stores the first while
    // another finds the records of the second, which are stored after it in one step.
    const char *firstEnd = end;
    if (canonical && split && split > lines.position() && split < end)
        firstEnd = split;
    std::size_t lineNo = 1;
    const auto storeFirstPart = [&] {
        RecordScanner records(lines.position(), firstEnd);
        while (records.next(values, columns.size(), rest))
            storeRecord(++lineNo);
    };
    if (firstEnd == end) {
        storeFirstPart();
    } else {
        kit::RecordRun run(table);
        run.reserve(secondLineFeeds + 1);
        SecondPart second = kit::RunAlongside(storeFirstPart, [&] {
            return scanSecondPart(std::move(run), firstEnd, end, columns.size());
        });
        std::size_t stored = 0;
        for (const SecondPart::Odd &odd : second.odd) {
            table.appendRun(second.run, stored, odd.before - stored);
            lineNo += odd.before - stored;
            stored = odd.before;
            RecordScanner(odd.line, end).next(values, columns.size(), rest);
            storeRecord(++lineNo);
        }
        table.appendRun(second.run, stored, second.run.size() - stored);
    }
    table.setLoading(false);
    table.first();
    return outcome;
}

LoadOutcome LoadDataFile(kit::MemTable &table, const std::string &path)
{
    kit::FileBuffer file = kit::ReadWholeFile(path);
    return LoadDataFileBuffer(table, std::move(file.data), file.size, path);
}
