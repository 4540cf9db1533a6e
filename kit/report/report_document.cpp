/*
 * Saves a ReportDocument as one QDataStream byte sequence and reads it back: a magic number and a
 * version, then the title, the page setup, the bands with their elements, and the pages with their
 * placements and field texts. Each write function has a read counterpart that must take the same
 * fields in the same order. Loading checks every count against the bytes still left before it
 * allocates, rejects out-of-range kinds and broken field numbering, and throws ReportFileError on
 * any damage or trailing bytes. A ReportPage keeps all of its texts in one string with end
 * offsets, and each placement records where its texts begin.
 */
#include "kit/report/report_document.h"

#include "kit/dataset/file_io.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>
#include <limits>

namespace kit {

namespace {

constexpr quint32 kMagic = 0x4B525054;  // "KRPT"
constexpr quint16 kVersion = 1;
// One fixed stream version for writing, reading and savedSize, so the measured minimum sizes match
// the bytes in the file.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

void writeStyle(QDataStream &out, const TextStyle &style)
{
    // The alignment goes down as a single byte; readStyle must read these fields in exactly this
    // order.
    out << style.font.family << style.font.pointSize << style.font.bold << style.font.italic
        << style.font.underline << style.color << static_cast<quint8>(style.alignment)
        << style.autoSize;
}

void readStyle(QDataStream &in, TextStyle &style)
{
    quint8 alignment = 0;
    in >> style.font.family >> style.font.pointSize >> style.font.bold >> style.font.italic >>
        style.font.underline >> style.color >> alignment >> style.autoSize;
    // A size that is not a number could never be drawn, nor compared equal to itself.
    if (alignment > static_cast<quint8>(TextAlignment::Right) ||
        !std::isfinite(style.font.pointSize))
        in.setStatus(QDataStream::ReadCorruptData);
    // The cast value is stored even when it was refused; load rejects the file through the stream
    // status.
    style.alignment = static_cast<TextAlignment>(alignment);
}

void writeBox(QDataStream &out, const Box &box)
{
    out << box.left << box.top << box.width << box.height;
}

void readBox(QDataStream &in, Box &box)
{
    in >> box.left >> box.top >> box.width >> box.height;
}

// The fewest bytes an item takes in a saved report: what `write` puts down for the item with
// every text empty.
template <typename Write> qint64 savedSize(Write write)
{
    // The size comes from a real write, so it stays correct when the write functions change.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    write(out);
    return bytes.size();
}

// Reads a count of items that take at least `itemBytes` each and checks it against the bytes
// left in the stream, so a damaged count is refused before anything is allocated for it and
// memory stays proportional to the file's size.
quint32 readCount(QDataStream &in, qint64 itemBytes)
{
    quint32 count = 0;
    in >> count;
    // Comparing against bytes left divided by itemBytes cannot overflow. For example, with 100
    // bytes left and itemBytes 20, a count of 5 passes and 6 is refused.
    if (in.status() == QDataStream::Ok && count > in.device()->bytesAvailable() / itemBytes)
        in.setStatus(QDataStream::ReadCorruptData);
    // On failure the result is 0, so callers resize to nothing.
    return in.status() == QDataStream::Ok ? count : 0;
}

void writeElement(QDataStream &out, const ElementLayout &e)
{
    out << e.name << static_cast<quint8>(e.kind);
    writeBox(out, e.box);
    out << e.text;
    writeStyle(out, e.style);
    // Both are written as qint32, which is what readBand reads them into.
    out << qint32(e.penWidth) << qint32(e.fieldSlot);
}

void writeBand(QDataStream &out, const BandLayout &band)
{
    out << band.name << static_cast<quint8>(band.kind) << band.height
        << static_cast<quint32>(band.elements.size());
    for (const ElementLayout &e : band.elements)
        writeElement(out, e);
}

void readBand(QDataStream &in, BandLayout &band)
{
    // Measured once from a default element.
    static const qint64 elementBytes =
        savedSize([](QDataStream &out) { writeElement(out, ElementLayout{}); });
    quint8 kind = 0;
    in >> band.name >> kind >> band.height;
    // The cast happens before the range check; Detail is the highest kind accepted.
    band.kind = static_cast<BandKind>(kind);
    if (kind > static_cast<quint8>(BandKind::Detail))
        in.setStatus(QDataStream::ReadCorruptData);
    band.elements.resize(readCount(in, elementBytes));
    // fieldCount is rebuilt from the elements, not stored. Each Field element must carry a slot
    // equal to the number of Field elements before it, and every other element must carry -1. For
    // example, Field, non-field, Field gives slots 0, -1, 1 and a fieldCount of 2.
    band.fieldCount = 0;
    for (ElementLayout &e : band.elements) {
        // Reading stops at the first error; the elements after it keep their defaults.
        if (in.status() != QDataStream::Ok)
            return;
        quint8 elementKind = 0;
        qint32 penWidth = 0, fieldSlot = 0;
        in >> e.name >> elementKind;
        readBox(in, e.box);
        in >> e.text;
        readStyle(in, e.style);
        in >> penWidth >> fieldSlot;
        e.kind = static_cast<ElementKind>(elementKind);
        e.penWidth = penWidth;
        e.fieldSlot = fieldSlot;
        const bool isField = e.kind == ElementKind::Field;
        if (elementKind > static_cast<quint8>(ElementKind::Rule) ||
            (isField ? fieldSlot != band.fieldCount : fieldSlot != -1))
            in.setStatus(QDataStream::ReadCorruptData);
        if (isField)
            ++band.fieldCount;
    }
}

// A page is its placements in order, each with its band's field texts.
void writePage(QDataStream &out, const ReportPage &page, const std::vector<BandLayout> &bands)
{
    out << static_cast<quint32>(page.placements().size());
    for (const BandPlacement &p : page.placements()) {
        out << p.band << p.top;
        // A placement's texts are exactly its band's fieldCount, taken in order from firstText.
        for (int i = 0; i < bands.at(p.band).fieldCount; ++i) {
            const std::string_view text = page.text(p.firstText + static_cast<std::size_t>(i));
            // writeBytes puts down a 32-bit length before the bytes, which is what readBytes at
            // load expects.
            out.writeBytes(text.data(), static_cast<uint>(text.size()));
        }
    }
}

// A placement takes at least its band number and position.
constexpr qint64 kPlacementBytes = sizeof(std::uint16_t) + sizeof(Length);

void readPage(QDataStream &in, ReportPage &page, const std::vector<BandLayout> &bands,
              bool mayBeEmpty)
{
    const quint32 placements = readCount(in, kPlacementBytes);
    // A page with no placements is accepted only when it is the document's only page.
    if (placements == 0 && !mayBeEmpty)
        in.setStatus(QDataStream::ReadCorruptData);
    for (quint32 n = 0; n < placements && in.status() == QDataStream::Ok; ++n) {
        std::uint16_t band = 0;
        Length top = 0;
        in >> band >> top;
        if (band >= bands.size()) {
            in.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        // The placement is added before its texts, so its firstText is the index of the next text
        // added.
        page.addPlacement(band, top);
        for (int i = 0; i < bands[band].fieldCount && in.status() == QDataStream::Ok; ++i) {
            char *bytes = nullptr;
            uint length = 0;
            in.readBytes(bytes, length);
            // readBytes allocates the buffer with new[] and leaves it null for an empty text.
            const std::unique_ptr<char[]> owner(bytes);
            page.addText({bytes ? bytes : "", bytes ? length : 0});
        }
    }
}

}  // namespace

std::string_view ReportPage::text(std::size_t index) const
{
    // textEnds_ holds the end offset of each text. For texts "ab", "" and "cde", texts_ is "abcde"
    // and textEnds_ is {2,2,5}, so text(2) is substr(2, 3), which gives "cde". An index out of
    // range throws through at().
    const std::uint32_t begin = index == 0 ? 0 : textEnds_.at(index - 1);
    return std::string_view(texts_).substr(begin, textEnds_.at(index) - begin);
}

void ReportPage::addPlacement(std::uint16_t band, Length top)
{
    // firstText is the number of texts stored so far.
    placements_.push_back({band, top, static_cast<std::uint32_t>(textEnds_.size())});
}

void ReportPage::addText(std::string_view bytes)
{
    texts_.append(bytes);
    textEnds_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

QByteArray ReportDocument::save() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // The order here must match load step for step.
    out << kMagic << kVersion << title;
    out << setup.paperWidth << setup.paperHeight << setup.topMargin << setup.bottomMargin
        << setup.leftMargin << setup.rightMargin;
    out << static_cast<quint32>(bands.size());
    for (const BandLayout &band : bands)
        writeBand(out, band);
    out << static_cast<quint32>(pages.size());
    for (const ReportPage &page : pages)
        writePage(out, page, bands);
    return bytes;
}

ReportDocument ReportDocument::load(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    // A stream too short to hold the magic and version counts as not a saved report.
    if (in.status() != QDataStream::Ok || magic != kMagic)
        throw ReportFileError("The file is not a saved report");
    if (version != kVersion)
        throw ReportFileError("The saved report has an unknown version " + std::to_string(version));
    static const qint64 bandBytes =
        savedSize([](QDataStream &out) { writeBand(out, BandLayout{}); });
    ReportDocument doc;
    in >> doc.title;
    PageSetup &s = doc.setup;
    in >> s.paperWidth >> s.paperHeight >> s.topMargin >> s.bottomMargin >> s.leftMargin >>
        s.rightMargin;
    const quint32 bandCount = readCount(in, bandBytes);
    // Up to 65536 bands are allowed, because 16-bit band numbers reach index 65535.
    if (bandCount > std::numeric_limits<std::uint16_t>::max() + 1u)
        in.setStatus(QDataStream::ReadCorruptData);  // placements number bands in 16 bits
    else
        doc.bands.resize(bandCount);
    for (BandLayout &band : doc.bands) {
        if (in.status() != QDataStream::Ok)
            break;
        readBand(in, band);
    }
    // Pages are counted against the bytes of a page with one placement: only a report whose
    // definition prints nothing at all has a page without any, and then it is its only page.
    constexpr qint64 pageBytes = sizeof(quint32) + kPlacementBytes;
    quint32 pageCount = 0;
    in >> pageCount;
    // A count of 0 or 1 is accepted without the byte check. Larger counts are measured per page as
    // its placement count plus one placement.
    if (in.status() == QDataStream::Ok && pageCount > 1 &&
        pageCount > in.device()->bytesAvailable() / pageBytes)
        in.setStatus(QDataStream::ReadCorruptData);
    if (in.status() == QDataStream::Ok)
        doc.pages.resize(pageCount);
    for (ReportPage &page : doc.pages) {
        if (in.status() != QDataStream::Ok)
            break;
        // Only a single-page report may have a page with no placements.
        readPage(in, page, doc.bands, doc.pages.size() == 1);
    }
    // Bytes left over after the last page also reject the file.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw ReportFileError("The saved report is damaged");
    return doc;
}

void ReportDocument::saveToFile(const QString &path) const
{
    const QByteArray bytes = save();
    WriteFileSafely(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
}

ReportDocument ReportDocument::loadFromFile(const QString &path)
{
    const FileBuffer file = ReadWholeFile(path.toStdString());
    try {
        // fromRawData wraps the buffer without copying it. The file buffer outlives load, and
        // everything load keeps is copied out of the stream.
        return load(QByteArray::fromRawData(file.data.get(), static_cast<qsizetype>(file.size)));
    } catch (const ReportFileError &error) {
        // The error is rethrown with the path added in front of its message.
        throw ReportFileError(QStringLiteral("Cannot load \"%1\". %2.")
                                  .arg(path, QString::fromUtf8(error.what()))
                                  .toStdString());
    }
}

}  // namespace kit
