// The HTML page of a grid, built from a plain description of what the grid shows: its visible
// columns, its number of grouping levels, its looks and its rows in display order. Pure text
// work on Windows-1252 bytes, so the page can be checked byte for byte without a grid. The
// head declares that encoding, so that browsers do not guess one.
//
// The page is one table: an indentation column per grouping level, then one column per visible
// grid column. Every cell names a CSS class; cells that look exactly alike share one, numbered
// in the order the table first needs them (header row, then the rows from top to bottom, then
// the closing bottom border of the last row).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit::html {

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb &) const = default;
};

struct Font {
    std::string faceName;  // as designed, Windows-1252
    int charset = 1;       // 0 ANSI, 1 the default set
    int pointSize = 8;     // whole points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const Font &) const = default;
};

// Font and colours of a kind of cell; the borders are the page's own business.
struct Look {
    Font font;
    Rgb text;
    Rgb background;
    bool operator==(const Look &) const = default;
};

enum class Align { Left, Center, Right };

struct Column {
    std::string caption;  // Windows-1252
    // The header's width on screen; the first column's header also covers the group indents.
    int headerWidth = 0;
    Align headerAlign = Align::Left;
    Align textAlign = Align::Left;
    Look header;
    Look content;
};

struct GridLayout {
    static constexpr int kIndent = 16;  // pixels per grouping level on screen
    std::string title;                  // Windows-1252, not yet escaped
    std::vector<Column> columns;        // the visible columns, in on-screen order
    int groupLevels = 0;
    Look groupRow;      // group texts and indentation cells
    Look expandButton;  // the "-" / "+" cells
    Rgb gridLine;       // colour of every cell border
};

enum class RowKind { Group, Data };

struct RowShape {
    RowKind kind = RowKind::Data;
    int level = 0;         // group rows: 0 for the outermost level
    bool expanded = true;  // group rows
};

// The grid's rows in display order. Texts are Windows-1252 bytes; a returned view stays valid
// until the next call (it may point into `scratch`).
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual std::size_t rowCount() const = 0;
    virtual RowShape shape(std::size_t row) const = 0;
    virtual std::string_view groupText(std::size_t row, std::string &scratch) const = 0;
    // `column` indexes GridLayout::columns.
    virtual std::string_view cellText(std::size_t row, std::size_t column,
                                      std::string &scratch) const = 0;
    // Every cell of a data row at once, in GridLayout::columns order (`cells` has one entry per
    // column). The views stay valid until the next call; they may point into `scratch`. Returns
    // true only when no text holds a byte that the page escapes (see AppendEscaped), so that
    // they can be copied as they are; false when they may. By default each cell is asked of
    // cellText and false is returned; a source that can find a row's cells together does better.
    virtual bool dataCells(std::size_t row, std::span<std::string_view> cells,
                           std::vector<std::string> &scratch) const;
};

// Takes the page in pieces, in order; a piece is valid only during the call.
using PageSink = std::function<void(std::string_view piece)>;

// The whole page: skeleton, style block and table, CR LF line ends, no line end at the end.
std::string BuildPage(const GridLayout &layout, const RowSource &rows);
// The same bytes, handed to `sink` in pieces of about `pieceSize` bytes as they are made, so a
// big page never stands whole in memory. The style block needs every class, so the rows are
// walked twice: once for their classes (only until every kind of row was met), once to write
// them.
void WritePage(const GridLayout &layout, const RowSource &rows, const PageSink &sink,
               std::size_t pieceSize = std::size_t(1) << 20);
// The same bytes, made on two threads: this one with `rows` and a second one with `moreRows`, a
// source of the same rows used only there (it may be `rows` itself when that can be used on two
// threads at once). They make the rows in blocks of about `pieceSize` bytes, at most a few
// blocks ahead of the writing, and whichever finds the next block in page order ready passes it
// to `sink`: `sink` runs on either thread, never on both at once, in page order. What `sink` or
// a source throws stops both threads and is thrown here.
void WritePageInParallel(const GridLayout &layout, const RowSource &rows, const RowSource &moreRows,
                         const PageSink &sink, std::size_t pieceSize = std::size_t(1) << 20);

// Appends `text` with "&", "<", ">" and the double quote as entities and each line break
// (CR LF or a lone LF) as "<BR>"; a lone CR stays. Runs that need nothing are copied whole.
void AppendEscaped(std::string &out, std::string_view text);

}  // namespace kit::html
