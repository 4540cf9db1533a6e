#include "kit/grid/html_document.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELISTRA_HTML_SSE2 1
#endif

namespace kit::html {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEmptyCell = "&nbsp";  // no semicolon: what the page always had
constexpr std::string_view kPageEnd = "</TABLE>\r\n</BODY>\r\n</HTML>";

enum Side { Left, Top, Right, Bottom };

// Everything a CSS class of the page says about a cell.
struct CellClass {
    Look look;
    std::array<int, 4> borders{};  // widths: left, top, right, bottom
    Rgb borderColor;
    bool operator==(const CellClass &) const = default;
};

enum class Content { Caption, GroupText, ExpandSign, CellText, Empty };

struct Cell {
    int span = 1;
    Align align = Align::Left;
    CellClass cls;
    Content content = Content::Empty;
    std::size_t column = 0;  // Caption and CellText
};

// A row of one shape as fixed text with the variable texts between: glue[i] comes before the
// text of slots[i] and the last glue closes the row. Empty cells, expand signs and captions are
// part of the glue, so most of a row is copied in a few blocks.
struct RowPlan {
    std::vector<std::string> glue;
    std::vector<Cell> slots;  // GroupText and CellText cells
    std::size_t glueSize = 0;
};

// A piece of the page: `size` bytes made in a buffer whose own size is its capacity.
struct Piece {
    std::string buffer;
    std::size_t size = 0;
    std::string_view bytes() const noexcept { return {buffer.data(), size}; }
};

// The page being made, a piece at a time. room() gives a place for so many bytes, advance()
// says how many were written there. With a sink, a piece is handed over at the end of the first
// row that brings it to its size, or before a row that would not fit; without, it only grows.
class PageOut {
public:
    PageOut(const PageSink *sink, std::size_t pieceSize, Piece piece = {})
        : sink_(sink)
        , pieceSize_(pieceSize)
        , piece_(std::move(piece))
    {}

    char *room(std::size_t bytes)
    {
        if (piece_.buffer.size() - piece_.size < bytes) {
            if (sink_ && piece_.size > 0 && piece_.size + bytes > pieceSize_)
                handOver();
            if (piece_.buffer.size() - piece_.size < bytes) {
                // Room for a whole piece and its last row; a huge piece size grows by doubling.
                constexpr std::size_t kFirst = std::size_t(4) << 20;
                piece_.buffer.resize(std::max({piece_.size + bytes, piece_.buffer.size() * 2,
                                               std::min(pieceSize_, kFirst) + 4096}));
            }
        }
        return piece_.buffer.data() + piece_.size;
    }
    void advance(const char *end) noexcept
    {
        piece_.size = static_cast<std::size_t>(end - piece_.buffer.data());
    }
    void append(std::string_view text)
    {
        char *at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        advance(at + text.size());
    }
    void endRow()
    {
        if (sink_ && piece_.size >= pieceSize_)
            handOver();
    }
    void finish()
    {
        if (sink_ && piece_.size > 0)
            handOver();
    }
    Piece release() noexcept { return std::move(piece_); }

private:
    void handOver()
    {
        (*sink_)(piece_.bytes());
        piece_.size = 0;
    }

    const PageSink *sink_;
    const std::size_t pieceSize_;
    Piece piece_;
};

// Blocks of rows made by two threads and written in page order. A thread claims the next block
// (waiting while kAhead blocks wait to be written, so that memory stays bounded), makes it into
// a buffer of its own and hands it over; whichever thread then finds the next block in page
// order ready writes it, so the writing goes on while either thread makes rows. The first
// failure, on either thread, stops both and is thrown by finish().
class BlockPipeline {
public:
    BlockPipeline(const PageSink &sink, std::size_t blocks)
        : sink_(sink)
        , blocks_(blocks)
    {
        // Every buffer there can be, so that giving one back never allocates mid-write.
        spares_.reserve(kAhead + 2);
    }

    std::optional<std::size_t> claim(Piece &buffer)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(
            lock, [this] { return error_ || claimed_ >= blocks_ || claimed_ < written_ + kAhead; });
        if (error_ || claimed_ >= blocks_)
            return std::nullopt;
        if (!spares_.empty()) {
            buffer = std::move(spares_.back());
            spares_.pop_back();
        }
        buffer.size = 0;
        return claimed_++;
    }

    void done(std::size_t block, Piece piece)
    {
        std::unique_lock lock(mutex_);
        ready_.emplace(block, std::move(piece));
        if (writing_)
            return;  // the thread that writes takes this one too when its turn comes
        writing_ = true;
        while (!error_) {
            const auto next = ready_.find(written_);
            if (next == ready_.end())
                break;
            Piece out = std::move(next->second);
            ready_.erase(next);
            lock.unlock();
            std::exception_ptr failure;
            try {
                if (out.size > 0)
                    sink_(out.bytes());
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                error_ = error_ ? error_ : failure;
                break;
            }
            ++written_;
            spares_.push_back(std::move(out));
            changed_.notify_all();
        }
        writing_ = false;
        changed_.notify_all();
    }

    void fail(std::exception_ptr failure) noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            error_ = error_ ? error_ : failure;
        }
        changed_.notify_all();
    }

    // Waits until every block is written, or until the page failed and nobody writes.
    void finish()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !writing_ && (error_ || written_ == blocks_); });
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    static constexpr std::size_t kAhead = 4;
    const PageSink &sink_;
    const std::size_t blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t claimed_ = 0, written_ = 0;
    std::map<std::size_t, Piece> ready_;  // made, waiting for the blocks before them
    std::vector<Piece> spares_;
    bool writing_ = false;
    std::exception_ptr error_;
};

void appendNumber(std::string &out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendLine(std::string &out, std::string_view text)
{
    out += text;
    out += kLineEnd;
}

void appendColor(std::string &out, const Rgb &color)
{
    out += "rgb(";
    appendNumber(out, color.red);
    out += ',';
    appendNumber(out, color.green);
    out += ',';
    appendNumber(out, color.blue);
    out += ')';
}

std::string_view alignName(Align align)
{
    switch (align) {
    case Align::Center:
        return "CENTER";
    case Align::Right:
        return "RIGHT";
    case Align::Left:
        break;
    }
    return "LEFT";
}

// Which bytes need more than a copy: the four markup characters and the line-break bytes.
constexpr std::array<bool, 256> kSpecialBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'&', '<', '>', '"', '\r', '\n'})
        table[c] = true;
    return table;
}();

// Writes `text` escaped at `out`, which has room for 6 bytes per byte of text (a double quote
// becomes six); returns the end.
char *writeEscaped(char *out, std::string_view text) noexcept
{
    const char *run = text.data();
    const char *const end = text.data() + text.size();
    const auto put = [&out](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        out += s.size();
    };
    for (const char *p = run; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (!kSpecialBytes[byte])
            continue;
        if (byte == '\r' && (p + 1 == end || p[1] != '\n'))
            continue;  // a carriage return alone is kept as it is
        put(std::string_view(run, static_cast<std::size_t>(p - run)));
        switch (byte) {
        case '&':
            put("&amp;");
            break;
        case '<':
            put("&lt;");
            break;
        case '>':
            put("&gt;");
            break;
        case '"':
            put("&quot;");
            break;
        case '\r':
            ++p;
            [[fallthrough]];  // CR LF is one line break
        case '\n':
            put("<BR>");
            break;
        }
        run = p + 1;
    }
    put(std::string_view(run, static_cast<std::size_t>(end - run)));
    return out;
}

// The position of the first byte of `bytes[0, size)` that may need escaping, or `size`.
std::size_t firstSpecial(const char *bytes, std::size_t size) noexcept
{
    std::size_t i = 0;
#ifdef VELISTRA_HTML_SSE2
    // Sixteen bytes at a time, never past the end.
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                  quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quote))),
            _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (i < size && !kSpecialBytes[static_cast<unsigned char>(bytes[i])])
        ++i;
    return i;
}

// Copies `size` bytes. The short texts and row pieces of a page are copied inline with a few
// loads and stores of whole words (overlapping when the size is not a multiple), which is much
// cheaper than a call per text.
inline char *copyBytes(char *out, const char *from, std::size_t size) noexcept
{
    const auto move = [out, from](std::size_t at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        std::memcpy(out + at, &word, sizeof word);
    };
    struct Block {
        std::uint64_t half[2];
    };
    if (size >= 16) {
        if (size > 64) {
            std::memcpy(out, from, size);
        } else {
            move(0, Block{});
            if (size > 32) {
                move(16, Block{});
                move(size - 32, Block{});
            }
            move(size - 16, Block{});
        }
    } else if (size >= 8) {
        move(0, std::uint64_t{});
        move(size - 8, std::uint64_t{});
    } else if (size >= 4) {
        move(0, std::uint32_t{});
        move(size - 4, std::uint32_t{});
    } else if (size > 0) {
        out[0] = from[0];
        out[size / 2] = from[size / 2];
        out[size - 1] = from[size - 1];
    }
    return out + size;
}

// Room a text may take in a cell: escaped, or the mark of an empty cell.
constexpr std::size_t cellRoom(std::size_t textSize) noexcept
{
    return std::max<std::size_t>(textSize * 6, 5);
}

// Writes a cell's text at `out` (room for cellRoom() bytes); returns the end. Most texts need
// no escaping and are copied whole.
char *writeCellText(char *out, std::string_view text) noexcept
{
    if (text.empty())
        return copyBytes(out, kEmptyCell.data(), kEmptyCell.size());
    const std::size_t clean = firstSpecial(text.data(), text.size());
    out = copyBytes(out, text.data(), clean);
    return clean == text.size() ? out : writeEscaped(out, text.substr(clean));
}

// The classes of one page in the order they were first needed.
class ClassRegistry {
public:
    int add(const CellClass &cls)
    {
        const auto found = std::find(classes_.begin(), classes_.end(), cls);
        if (found != classes_.end())
            return static_cast<int>(found - classes_.begin());
        classes_.push_back(cls);
        return static_cast<int>(classes_.size()) - 1;
    }
    // Once the rows are planned every class is known: the rows are written with this, which
    // changes nothing and so may be used on two threads at once.
    int indexOf(const CellClass &cls) const
    {
        const auto found = std::find(classes_.begin(), classes_.end(), cls);
        if (found == classes_.end())
            throw std::logic_error("HTML page: a cell class was not planned");
        return static_cast<int>(found - classes_.begin());
    }
    const std::vector<CellClass> &classes() const noexcept { return classes_; }

private:
    std::vector<CellClass> classes_;  // a page has a handful; a linear search is the fastest
};

// What a thread needs to write rows: its source of rows, the plans of the row shapes it met
// (rows of one shape have the same cells, so their plans are made once) and its scratch space.
struct RowWriter {
    explicit RowWriter(const RowSource &source)
        : rows(source)
    {}
    const RowSource &rows;
    std::optional<RowPlan> dataPlan;
    std::vector<std::optional<RowPlan>> groupPlans[2];  // collapsed, expanded
    std::string scratch;
    std::vector<std::string_view> cells;  // the texts of a data row
    std::vector<std::string> cellScratch;
};

class PageBuilder {
public:
    PageBuilder(const GridLayout &layout, const RowSource &rows)
        : layout_(layout)
        , rows_(rows)
        , levels_(std::max(layout.groupLevels, 0))
    {}

    void write(const PageSink &sink, std::size_t pieceSize);
    void writeInParallel(const RowSource &moreRows, const PageSink &sink, std::size_t pieceSize);

private:
    CellClass framed(const Look &look) const
    {
        return CellClass{look, {1, 1, 1, 1}, layout_.gridLine};
    }
    CellClass indentation() const
    {
        return CellClass{layout_.groupRow, {1, 0, 1, 0}, layout_.gridLine};
    }
    int tableColumnCount() const { return levels_ + static_cast<int>(layout_.columns.size()); }

    std::vector<Cell> headerCells() const;
    std::vector<Cell> rowCells(const RowShape &shape) const;
    void registerRow(const std::vector<Cell> &cells, bool isGroupRow);
    void planColumnWidths();
    void planClasses();
    std::vector<Cell> closeBottomEdge(std::vector<Cell> cells);

    void appendOpenTag(std::string &out, const Cell &cell) const;
    RowPlan plan(const std::vector<Cell> &cells, const RowShape &shape) const;
    const RowPlan &planFor(RowWriter &writer, const RowShape &shape) const;

    std::string head() const;
    void writeHead(std::string &out) const;
    void writeStyleRule(std::string &out, int number, const CellClass &cls) const;
    void writeWidthRow(std::string &out) const;
    void writeRows(PageOut &out, RowWriter &writer, std::size_t from, std::size_t to) const;
    void writeRow(PageOut &out, RowWriter &writer, const RowPlan &plan, std::size_t row,
                  const RowShape &shape) const;

    const GridLayout &layout_;
    const RowSource &rows_;
    const int levels_;
    std::vector<int> widths_;
    ClassRegistry registry_;
    std::vector<Cell> header_;
    std::optional<std::vector<Cell>> closedLastRow_;  // the last grid row with its bottom edge
    bool headerIsLast_ = false;
    std::optional<RowPlan> headerPlan_, lastRowPlan_;
};

std::vector<Cell> PageBuilder::headerCells() const
{
    std::vector<Cell> cells;
    for (std::size_t c = 0; c < layout_.columns.size(); ++c) {
        const Column &column = layout_.columns[c];
        cells.push_back(Cell{c == 0 ? levels_ + 1 : 1, column.headerAlign, framed(column.header),
                             Content::Caption, c});
    }
    return cells;
}

std::vector<Cell> PageBuilder::rowCells(const RowShape &shape) const
{
    std::vector<Cell> cells;
    if (shape.kind == RowKind::Group) {
        const int level = std::clamp(shape.level, 0, std::max(levels_ - 1, 0));
        for (int i = 0; i < level; ++i)
            cells.push_back(Cell{1, Align::Center, indentation(), Content::Empty, 0});
        cells.push_back(
            Cell{1, Align::Center, framed(layout_.expandButton), Content::ExpandSign, 0});
        const int rest = tableColumnCount() - level - 1;
        if (rest > 0)
            cells.push_back(
                Cell{rest, Align::Left, framed(layout_.groupRow), Content::GroupText, 0});
        return cells;
    }
    for (int i = 0; i < levels_; ++i)
        cells.push_back(Cell{1, Align::Center, indentation(), Content::Empty, 0});
    for (std::size_t c = 0; c < layout_.columns.size(); ++c) {
        const Column &column = layout_.columns[c];
        cells.push_back(Cell{1, column.textAlign, framed(column.content), Content::CellText, c});
    }
    return cells;
}

// A group row names its expand button's class before its indentation and its text.
void PageBuilder::registerRow(const std::vector<Cell> &cells, bool isGroupRow)
{
    if (isGroupRow) {
        for (const Cell &cell : cells)
            if (cell.content == Content::ExpandSign)
                registry_.add(cell.cls);
    }
    for (const Cell &cell : cells)
        registry_.add(cell.cls);
}

// The boundaries on screen are every 16 pixels up to the last indent, then the right edges of
// the headers; the first header starts at 0 and so covers the indents.
void PageBuilder::planColumnWidths()
{
    widths_.assign(static_cast<std::size_t>(levels_), GridLayout::kIndent);
    int edge = 0;
    int previous = levels_ * GridLayout::kIndent;
    for (const Column &column : layout_.columns) {
        edge += column.headerWidth;
        widths_.push_back(std::max(edge - previous, 0));
        previous = std::max(edge, previous);
    }
}

void PageBuilder::planClasses()
{
    header_ = headerCells();
    registerRow(header_, false);
    // Only the first row of each shape can name a new class, and the indentation column of a
    // level widens (its cell's border) once a group row of that level is written. So the walk
    // can stop once a data row and a group row of every level were met.
    bool dataSeen = false;
    std::vector<bool> levelSeen(static_cast<std::size_t>(levels_ + 1), false);
    int levelsSeen = 0;  // of the levels 0 to levels_ - 1
    const std::size_t count = rows_.rowCount();
    for (std::size_t row = 0; row < count; ++row) {
        const RowShape shape = rows_.shape(row);
        if (shape.kind == RowKind::Data) {
            if (!std::exchange(dataSeen, true))
                registerRow(rowCells(shape), false);
        } else if (const auto level = static_cast<std::size_t>(std::clamp(shape.level, 0, levels_));
                   !levelSeen[level]) {
            levelSeen[level] = true;
            registerRow(rowCells(shape), true);
            if (static_cast<int>(level) < levels_) {
                widths_[level] = GridLayout::kIndent + 1;
                ++levelsSeen;
            }
        }
        // A group row deeper than the levels has the cells of the innermost level, which its
        // own rows have registered already.
        if (dataSeen && levels_ > 0 && levelsSeen == levels_)
            break;
    }
    RowShape lastShape;
    if (count == 0) {
        headerIsLast_ = true;
        header_ = closeBottomEdge(std::move(header_));
    } else {
        lastShape = rows_.shape(count - 1);
        closedLastRow_ = closeBottomEdge(rowCells(lastShape));
        lastRowPlan_ = plan(*closedLastRow_, lastShape);
    }
    headerPlan_ = plan(header_, RowShape{});
}

// The table's last row draws the bottom line of the table: cells without a bottom border get
// one, from the left, up to the first cell that has its own.
std::vector<Cell> PageBuilder::closeBottomEdge(std::vector<Cell> cells)
{
    for (Cell &cell : cells) {
        if (cell.cls.borders[Bottom] != 0)
            break;
        cell.cls.borders[Bottom] = 1;
        registry_.add(cell.cls);
    }
    return cells;
}

void PageBuilder::appendOpenTag(std::string &out, const Cell &cell) const
{
    out += "<TD";
    if (cell.span > 1) {
        out += " COLSPAN=";
        appendNumber(out, cell.span);
    }
    out += " NOWRAP ALIGN=";
    out += alignName(cell.align);
    out += " CLASS=Style";
    appendNumber(out, registry_.indexOf(cell.cls));
    out += '>';
}

RowPlan PageBuilder::plan(const std::vector<Cell> &cells, const RowShape &shape) const
{
    static constexpr std::string_view kCellEnd = "</TD>\r\n";
    RowPlan plan;
    std::string glue = "<TR>\r\n";
    for (const Cell &cell : cells) {
        appendOpenTag(glue, cell);
        switch (cell.content) {
        case Content::GroupText:
        case Content::CellText:
            plan.glue.push_back(std::exchange(glue, std::string(kCellEnd)));
            plan.slots.push_back(cell);
            continue;
        case Content::Caption: {
            const std::string &caption = layout_.columns[cell.column].caption;
            if (caption.empty())
                glue += kEmptyCell;
            else
                AppendEscaped(glue, caption);
            break;
        }
        case Content::ExpandSign:
            glue += shape.expanded ? '-' : '+';
            break;
        case Content::Empty:
            glue += kEmptyCell;
            break;
        }
        glue += kCellEnd;
    }
    glue += "</TR>\r\n";
    plan.glue.push_back(std::move(glue));
    for (const std::string &piece : plan.glue)
        plan.glueSize += piece.size();
    return plan;
}

const RowPlan &PageBuilder::planFor(RowWriter &writer, const RowShape &shape) const
{
    if (shape.kind == RowKind::Data) {
        if (!writer.dataPlan)
            writer.dataPlan = plan(rowCells(shape), shape);
        return *writer.dataPlan;
    }
    auto &byLevel = writer.groupPlans[shape.expanded ? 1 : 0];
    const auto level = static_cast<std::size_t>(std::max(shape.level, 0));
    if (byLevel.size() <= level)
        byLevel.resize(level + 1);
    if (!byLevel[level])
        byLevel[level] = plan(rowCells(shape), shape);
    return *byLevel[level];
}

std::string PageBuilder::head() const
{
    std::string out;
    writeHead(out);
    writeWidthRow(out);
    return out;
}

void PageBuilder::writeHead(std::string &out) const
{
    appendLine(out, "<HTML>");
    appendLine(out, "<HEAD>");
    // The page's bytes are Windows-1252; without this line a browser guesses the encoding.
    appendLine(out,
               "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">");
    out += "<TITLE>";
    AppendEscaped(out, layout_.title);
    appendLine(out, "</TITLE>");
    appendLine(out, "<STYLE TYPE=\"text/css\"><!--");
    const auto &classes = registry_.classes();
    for (std::size_t i = 0; i < classes.size(); ++i)
        writeStyleRule(out, static_cast<int>(i), classes[i]);
    appendLine(out, "--></STYLE>");
    appendLine(out, "</HEAD>");
    appendLine(out, "<BODY>");
    appendLine(out, "<TABLE BORDER=0 CELLSPACING=0>");
}

void PageBuilder::writeStyleRule(std::string &out, int number, const CellClass &cls) const
{
    static constexpr std::string_view kSideNames[4] = {"left", "top", "right", "bottom"};
    const Font &font = cls.look.font;
    out += ".Style";
    appendNumber(out, number);
    out += " { border-style: solid; padding: 3;";
    for (int side = Left; side <= Bottom; ++side) {
        out += " border-";
        out += kSideNames[side];
        out += "-width: ";
        appendNumber(out, cls.borders[static_cast<std::size_t>(side)]);
        out += ';';
    }
    for (int side = Left; side <= Bottom; ++side) {
        out += " border-";
        out += kSideNames[side];
        out += "-color: ";
        appendColor(out, cls.borderColor);
        out += ';';
    }
    out += " font-family: '";
    out += font.faceName;
    out += "'; mso-font-charset: ";
    appendNumber(out, font.charset);
    out += ';';
    if (font.bold)
        out += " font-weight: bold;";
    if (font.italic)
        out += " font-style: italic;";
    if (font.underline)
        out += " text-decoration: underline;";
    else if (font.strikeOut)
        out += " text-decoration: line-through;";
    out += " font-size: ";
    appendNumber(out, font.pointSize);
    out += "pt; color: ";
    appendColor(out, cls.look.text);
    out += "; background-color: ";
    appendColor(out, cls.look.background);
    appendLine(out, "}");
    out += kLineEnd;
}

void PageBuilder::writeWidthRow(std::string &out) const
{
    appendLine(out, "<TR>");
    for (int width : widths_) {
        out += "<TD  WIDTH=";
        appendNumber(out, width);
        appendLine(out, " HEIGHT=0></TD>");
    }
    appendLine(out, "</TR>");
}

// The row's texts are all fetched first, so that one room() covers the whole row.
void PageBuilder::writeRow(PageOut &out, RowWriter &writer, const RowPlan &plan, std::size_t row,
                           const RowShape &shape) const
{
    const std::size_t slots = plan.slots.size();
    if (slots == 0) {
        out.append(plan.glue.back());
        return;
    }
    bool plain = false;
    if (shape.kind == RowKind::Data) {
        writer.cells.resize(layout_.columns.size());
        plain = writer.rows.dataCells(row, writer.cells, writer.cellScratch);
    } else {
        writer.cells.assign(1, writer.rows.groupText(row, writer.scratch));
    }
    const auto textOf = [&](const Cell &slot) {
        return writer.cells[slot.content == Content::GroupText ? 0 : slot.column];
    };
    std::size_t size = plan.glueSize;
    for (const Cell &slot : plan.slots)
        size += cellRoom(textOf(slot).size());
    char *at = out.room(size);
    for (std::size_t i = 0; i < slots; ++i) {
        const std::string &glue = plan.glue[i];
        at = copyBytes(at, glue.data(), glue.size());
        const std::string_view text = textOf(plan.slots[i]);
        if (plain && !text.empty())
            at = copyBytes(at, text.data(), text.size());
        else
            at = writeCellText(at, text);
    }
    const std::string &last = plan.glue.back();
    out.advance(copyBytes(at, last.data(), last.size()));
}

void PageBuilder::writeRows(PageOut &out, RowWriter &writer, std::size_t from, std::size_t to) const
{
    const std::size_t count = rows_.rowCount();
    for (std::size_t row = from; row < to; ++row) {
        const RowShape shape = writer.rows.shape(row);
        writeRow(out, writer, row + 1 == count ? *lastRowPlan_ : planFor(writer, shape), row,
                 shape);
        out.endRow();
    }
}

void PageBuilder::write(const PageSink &sink, std::size_t pieceSize)
{
    planColumnWidths();
    planClasses();
    PageOut out(&sink, pieceSize);
    RowWriter writer(rows_);
    out.append(head());
    writeRow(out, writer, *headerPlan_, 0, RowShape{});
    writeRows(out, writer, 0, rows_.rowCount());
    out.append(kPageEnd);
    out.finish();
}

// The rows go in blocks of about a piece, the first block after the page's head and the last
// one before its end.
void PageBuilder::writeInParallel(const RowSource &moreRows, const PageSink &sink,
                                  std::size_t pieceSize)
{
    planColumnWidths();
    planClasses();
    const std::string pageHead = head();
    const std::size_t count = rows_.rowCount();
    constexpr std::size_t kRowGuess = 512;  // bytes of a typical row, to size the blocks
    const std::size_t perBlock = std::max<std::size_t>(pieceSize / kRowGuess, 1);
    const std::size_t blocks = std::max<std::size_t>((count + perBlock - 1) / perBlock, 1);
    BlockPipeline pipeline(sink, blocks);
    const auto makeBlocks = [&](RowWriter &writer) noexcept {
        try {
            Piece buffer;
            while (const std::optional<std::size_t> block = pipeline.claim(buffer)) {
                PageOut out(nullptr, pieceSize, std::move(buffer));
                if (*block == 0) {
                    out.append(pageHead);
                    writeRow(out, writer, *headerPlan_, 0, RowShape{});
                }
                const std::size_t from = *block * perBlock;
                writeRows(out, writer, from, std::min(from + perBlock, count));
                if (*block + 1 == blocks)
                    out.append(kPageEnd);
                pipeline.done(*block, out.release());
                buffer = Piece{};
            }
        } catch (...) {
            pipeline.fail(std::current_exception());
        }
    };
    RowWriter second(moreRows);
    std::thread helper([&] { makeBlocks(second); });
    struct Join {
        std::thread &thread;
        ~Join() { thread.join(); }
    } join{helper};
    RowWriter first(rows_);
    makeBlocks(first);
    pipeline.finish();
}

}  // namespace

void AppendEscaped(std::string &out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + text.size() * 6);
    const char *end = writeEscaped(out.data() + start, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

bool RowSource::dataCells(std::size_t row, std::span<std::string_view> cells,
                          std::vector<std::string> &scratch) const
{
    scratch.resize(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
        cells[c] = cellText(row, c, scratch[c]);
    return false;
}

void WritePage(const GridLayout &layout, const RowSource &rows, const PageSink &sink,
               std::size_t pieceSize)
{
    PageBuilder(layout, rows).write(sink, std::max<std::size_t>(pieceSize, 1));
}

void WritePageInParallel(const GridLayout &layout, const RowSource &rows, const RowSource &moreRows,
                         const PageSink &sink, std::size_t pieceSize)
{
    PageBuilder(layout, rows).writeInParallel(moreRows, sink, std::max<std::size_t>(pieceSize, 1));
}

std::string BuildPage(const GridLayout &layout, const RowSource &rows)
{
    std::string page;
    WritePage(layout, rows, [&page](std::string_view piece) { page += piece; });
    return page;
}

}  // namespace kit::html
