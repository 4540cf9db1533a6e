#include "kit/grid/html_export.h"

#include "kit/dataset/file_io.h"
#include "kit/dataset/mem_table.h"
#include "kit/grid/grid_view.h"
#include "kit/grid/html_document.h"
#include "kit/text/codec.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <future>
#include <optional>
#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELISTRA_EXPORT_SSE2 1
#endif

namespace kit {

namespace {

html::Rgb rgbOf(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return html::Rgb{rgb.red(), rgb.green(), rgb.blue()};
}

// A style colour that was never set stands for the system colour of its role, as it is now.
html::Rgb rgbOr(const QColor &color, const QPalette &palette, QPalette::ColorRole fallback)
{
    return rgbOf(color.isValid() ? color : palette.color(fallback));
}

// Whole points, as the font was designed; a font given in pixels counts 96 pixels to the inch.
int wholePoints(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return static_cast<int>(std::lround(font.pointSizeF()));
    if (font.pixelSize() > 0)
        return static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
    return 8;
}

html::Font fontOf(const GridStyle &style)
{
    const QFont &font = style.font;
    html::Font result;
    // The designed face, not the one the display substitutes for it.
    result.faceName = toCp1252(style.fontFaceName.isEmpty() ? font.family() : style.fontFaceName);
    result.charset = style.charset;
    result.pointSize = wholePoints(font);
    result.bold = font.bold();
    result.italic = font.italic();
    result.underline = font.underline();
    result.strikeOut = font.strikeOut();
    return result;
}

html::Look lookOf(const GridStyle &style, const QPalette &palette, QPalette::ColorRole text,
                  QPalette::ColorRole background)
{
    return html::Look{fontOf(style), rgbOr(style.textColor, palette, text),
                      rgbOr(style.background, palette, background)};
}

html::Align alignOf(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return html::Align::Center;
    if (alignment & Qt::AlignRight)
        return html::Align::Right;
    return html::Align::Left;
}

// What the page needs to know of the grid's columns and looks, with the system colours of
// this moment. The cell borders use the button-shadow colour, which is the palette's Dark role
// (Shadow is the darker 3-D shadow).
html::GridLayout describe(const GridView &grid, const QPalette &palette, std::string title)
{
    html::GridLayout layout;
    layout.title = std::move(title);
    layout.groupLevels = static_cast<int>(grid.groupingColumns().size());
    layout.gridLine = rgbOf(palette.color(QPalette::Dark));
    layout.groupRow = lookOf(grid.groupRowStyle(), palette, QPalette::ButtonText, QPalette::Button);
    html::Font buttonFont;
    buttonFont.faceName = "Tahoma";
    buttonFont.charset = 0;
    buttonFont.pointSize = 8;
    layout.expandButton = html::Look{buttonFont, rgbOf(palette.color(QPalette::ButtonText)),
                                     rgbOf(palette.color(QPalette::Button))};
    for (const GridSection &section : grid.sections()) {
        const int c = section.column;
        const GridColumn column = grid.column(c);
        html::Column out;
        out.caption = toCp1252(column.caption);
        out.headerWidth = section.width;
        out.headerAlign = alignOf(column.headerAlignment);
        out.textAlign = alignOf(column.textAlignment);
        out.header = lookOf(grid.headerStyle(c), palette, QPalette::ButtonText, QPalette::Button);
        out.content = lookOf(grid.contentStyle(c), palette, QPalette::Text, QPalette::Base);
        layout.columns.push_back(std::move(out));
    }
    return layout;
}

// The grid's display rows. Cells of bound columns are read as bytes straight from the table,
// which is the text the grid shows, so a big page costs no conversions.
class GridRows final : public html::RowSource {
public:
    explicit GridRows(const GridView &grid)
        : grid_(grid)
        , table_(grid.table())
    {
        for (const GridSection &section : grid.sections()) {
            const int c = section.column;
            columns_.push_back(c);
            stored_.push_back(storedFieldOf(c));
        }
        if (table_)
            values_.resize(static_cast<std::size_t>(table_->storedFieldCount()));
    }

    std::size_t rowCount() const override { return grid_.displayRowCount(); }

    // The builder asks for a row's shape before its texts: the row is looked up once.
    html::RowShape shape(std::size_t row) const override
    {
        const GridDisplayRow &info = displayRow(row);
        return html::RowShape{info.kind == GridRowKind::Group ? html::RowKind::Group
                                                              : html::RowKind::Data,
                              info.level, info.expanded};
    }

    // "caption : value", as the grid shows it.
    std::string_view groupText(std::size_t row, std::string &scratch) const override
    {
        const GridDisplayRow &info = displayRow(row);
        const int stored = info.kind == GridRowKind::Group && info.tableRow < recordCount()
                               ? storedFieldOf(info.groupColumn)
                               : -1;
        if (stored < 0) {
            scratch = toCp1252(grid_.groupRowText(row));
            return scratch;
        }
        scratch = captionOf(info.groupColumn);
        scratch += " : ";
        scratch += table_->value(info.tableRow, fieldOf(stored));
        return scratch;
    }

    std::string_view cellText(std::size_t row, std::size_t column,
                              std::string &scratch) const override
    {
        const int stored = stored_[column];
        const GridDisplayRow &info = displayRow(row);
        if (stored >= 0 && info.kind == GridRowKind::Data && info.tableRow < recordCount())
            return table_->value(info.tableRow, fieldOf(stored));
        scratch = toCp1252(grid_.cellText(row, columns_[column]));
        return scratch;
    }

    // A record without TABs or line breaks in its values is split at its TABs in one pass,
    // which also tells whether any of its values needs escaping.
    bool dataCells(std::size_t row, std::span<std::string_view> cells,
                   std::vector<std::string> &scratch) const override
    {
        const GridDisplayRow &info = displayRow(row);
        if (info.kind != GridRowKind::Data || info.tableRow >= recordCount() ||
            !table_->recordIsClean(info.tableRow))
            return RowSource::dataCells(row, cells, scratch);
        const std::optional<bool> plain = splitRecord(recordOf(row, info.tableRow));
        if (!plain)
            return RowSource::dataCells(row, cells, scratch);
        bool allPlain = *plain;
        scratch.resize(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const int stored = stored_[c];
            if (stored >= 0) {
                cells[c] = values_[static_cast<std::size_t>(stored)];
            } else {
                scratch[c] = toCp1252(grid_.cellText(row, columns_[c]));
                cells[c] = scratch[c];
                allPlain = allPlain && scratch[c].find_first_of("&<>\"\r\n") == std::string::npos;
            }
        }
        return allPlain;
    }

private:
    std::size_t recordCount() const noexcept { return table_ ? table_->recordCount() : 0; }
    int fieldOf(int stored) const noexcept
    {
        return stored + table_->fieldCount() - table_->storedFieldCount();
    }

    // The stored field index shown by a grid column, -1 when it shows none (unbound, or the
    // record number, which the grid formats).
    int storedFieldOf(int column) const
    {
        const int field = table_ ? grid_.columnFieldIndex(column) : -1;
        return field >= 0 && !table_->isComputedField(field) ? table_->storedIndex(field) : -1;
    }

    // The grid's order is not the table's, so each record is a trip to memory. The records of
    // the rows ahead are looked up a batch at a time, so that those trips overlap, and their
    // bytes are fetched into the cache before they are read.
    static constexpr std::size_t kBatch = 16;
    std::string_view recordOf(std::size_t row, std::size_t tableRow) const
    {
        if (row + kBatch >= nextLookUp_)
            lookAhead(std::max(row, nextLookUp_));
#ifdef VELISTRA_EXPORT_SSE2
        // The record looked up a batch ago is fetched now, half a batch before it is read.
        if (const Ahead &soon = ahead_[(row + kBatch / 2) % ahead_.size()];
            soon.row == row + kBatch / 2) {
            for (std::size_t line = 0; line < soon.record.size(); line += 64)
                _mm_prefetch(soon.record.data() + line, _MM_HINT_T0);
        }
#endif
        const Ahead &ahead = ahead_[row % ahead_.size()];
        return ahead.row == row ? ahead.record : table_->recordBytes(tableRow);
    }
    void lookAhead(std::size_t from) const
    {
        const std::size_t to = std::min(from + kBatch, grid_.displayRowCount());
        for (std::size_t row = from; row < to; ++row) {
            const GridDisplayRow info = grid_.displayRow(row);
            if (info.kind != GridRowKind::Data || info.tableRow >= recordCount())
                continue;
            Ahead &ahead = ahead_[row % ahead_.size()];
            ahead.row = row;
            ahead.record = table_->recordBytes(info.tableRow);
        }
        nextLookUp_ = std::max(to, from + 1);
    }

    const std::string &captionOf(int column) const
    {
        const auto c = static_cast<std::size_t>(column);
        if (captions_.size() <= c)
            captions_.resize(c + 1);
        if (!captions_[c])
            captions_[c] = toCp1252(grid_.column(column).caption);
        return *captions_[c];
    }

    const GridDisplayRow &displayRow(std::size_t row) const
    {
        if (row != cachedRow_) {
            cached_ = grid_.displayRow(row);
            cachedRow_ = row;
        }
        return cached_;
    }

    static bool isMarkup(char byte) noexcept
    {
        return byte == '&' || byte == '<' || byte == '>' || byte == '"';
    }

    // Splits a clean record "v0\tv1\t..." (no TAB, CR or LF in its values) into values_.
    // Returns whether no value holds a markup character, or nothing when the record does not
    // hold one value per stored field.
    std::optional<bool> splitRecord(std::string_view record) const
    {
        const char *const data = record.data();
        const std::size_t size = record.size();
        std::size_t k = 0, begin = 0;
        bool markup = false;
        const auto valueEndsAt = [&](std::size_t tab) {
            if (k + 1 >= values_.size())
                return false;  // more values than fields
            values_[k++] = std::string_view(data + begin, tab - begin);
            begin = tab + 1;
            return true;
        };
        std::size_t i = 0;
#ifdef VELISTRA_EXPORT_SSE2
        // Sixteen bytes at a time, never past the record's end.
        const __m128i tab = _mm_set1_epi8('\t'), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                      gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"');
        for (; i + 16 <= size; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i marks =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, amp), _mm_cmpeq_epi8(block, lt)),
                             _mm_or_si128(_mm_cmpeq_epi8(block, gt), _mm_cmpeq_epi8(block, quote)));
            markup = markup || _mm_movemask_epi8(marks) != 0;
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tab)));
                 mask != 0; mask &= mask - 1)
                if (!valueEndsAt(i + static_cast<std::size_t>(std::countr_zero(mask))))
                    return std::nullopt;
        }
#endif
        for (; i < size; ++i) {
            if (data[i] == '\t') {
                if (!valueEndsAt(i))
                    return std::nullopt;
            } else {
                markup = markup || isMarkup(data[i]);
            }
        }
        if (values_.empty())
            return size == 0 ? std::optional<bool>(true) : std::nullopt;
        if (k + 1 != values_.size())
            return std::nullopt;
        values_[k] = std::string_view(data + begin, size - begin);
        return !markup;
    }

    const GridView &grid_;
    const MemTable *table_;
    std::vector<int> columns_;
    std::vector<int> stored_;                       // per shown column: its stored field, or -1
    mutable std::vector<std::string_view> values_;  // the stored values of the last split record
    mutable std::size_t cachedRow_ = GridDisplayRow::npos;
    mutable GridDisplayRow cached_;
    struct Ahead {
        std::size_t row = GridDisplayRow::npos;
        std::string_view record;
    };
    mutable std::array<Ahead, 2 * kBatch> ahead_;  // rows up to two batches ahead, by row
    mutable std::size_t nextLookUp_ = 0;
    mutable std::vector<std::optional<std::string>> captions_;  // of grouping columns, by column
};

// Removing a big file takes a while: its cached pages and its blocks are freed when the last
// reference to it goes, which is when a new page is renamed over it. So the older page is held
// (by a path handle, which opens nothing) until it has been replaced and let go on a thread of
// its own, and the export does not wait for that. The last such thread is waited for at the
// next export and when the program ends. Only where a path handle exists (Linux).
class OlderPage {
public:
    explicit OlderPage([[maybe_unused]] const std::string &path) noexcept
    {
#ifdef __linux__
        fd_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
#endif
    }
    ~OlderPage()
    {
        if (fd_ >= 0)
            closeHandle(fd_);
    }
    OlderPage(const OlderPage &) = delete;
    OlderPage &operator=(const OlderPage &) = delete;

    void releaseInBackground()
    {
        if (fd_ < 0)
            return;
        static std::future<void> pending;  // its destructor waits for the thread at exit
        if (pending.valid())
            pending.wait();
        const int fd = std::exchange(fd_, -1);
        try {
            pending = std::async(std::launch::async, [fd] { closeHandle(fd); });
        } catch (...) {
            closeHandle(fd);  // no thread to be had: let it go now
        }
    }

private:
    static void closeHandle([[maybe_unused]] int fd) noexcept
    {
#ifdef __linux__
        ::close(fd);
#endif
    }

    int fd_ = -1;
};

}  // namespace

std::string ChangeFileExtension(const std::string &fileName, const std::string &extension)
{
    if (extension.empty())
        return fileName;
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? fileName.substr(0, dot) : fileName) + '.' + extension;
}

std::string RenderGridHtml(const GridView &grid, const QString &title)
{
    const html::GridLayout layout = describe(grid, QGuiApplication::palette(), toCp1252(title));
    return html::BuildPage(layout, GridRows(grid));
}

void ExportGridToHtml(GridView &grid, const std::string &fileName, const std::string &extension)
{
    const std::string path = ChangeFileExtension(fileName, extension);
    grid.expandAll();
    // The title is the path as written to; the page builder escapes it like any other text.
    const QString title = QFile::decodeName(QByteArray::fromStdString(path));
    const html::GridLayout layout = describe(grid, QGuiApplication::palette(), toCp1252(title));
    // Written as it is made, so the page never stands whole in memory.
    SafeFileWriter writer(path);
    writer.open();
    // Made on two threads, each reading the grid and the table through a source of its own
    // (a source keeps per-row caches); neither changes while the page is made.
    html::WritePageInParallel(
        layout, GridRows(grid), GridRows(grid),
        [&writer](std::string_view piece) { writer.write(piece); }, std::size_t(2) << 20);
    writer.sync();
    OlderPage older(path);
    writer.commit();
    older.releaseInBackground();
}

}  // namespace kit
