// Saved reports that are damaged: each is refused with the loader's message, and the memory the
// loader takes stays within a small multiple of the file's size whatever its counts claim. The
// program's allocations are counted by replacing the global operator new.
#include "kit/report/report_document.h"

#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Bytes held through operator new now, and the most held since the last reset.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in front, so operator delete knows how much is given back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

void *operator new(std::size_t size)
{
    void *block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t *>(block) = size;
    const std::size_t live = liveBytes += size;
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char *>(block) + kHeader;
}

void operator delete(void *p) noexcept
{
    if (!p)
        return;
    void *block = static_cast<char *>(p) - kHeader;
    liveBytes -= *static_cast<std::size_t *>(block);
    std::free(block);
}

void operator delete(void *p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr quint32 kMagic = 0x4B525054;
constexpr quint16 kVersion = 1;
constexpr quint32 kHuge = 0xFFFFFFFF;
// Damaged files of this size took more than a gigabyte before their counts were checked.
constexpr qsizetype kPadding = 8 * 1024 * 1024;

// A saved report written field by field, so each case damages exactly one count.
class ReportBytes {
public:
    ReportBytes()
        : out_(&bytes_, QIODevice::WriteOnly)
    {
        out_.setVersion(QDataStream::Qt_6_4);
        out_ << kMagic << kVersion << QStringLiteral("Damaged");
        out_ << qint32(21000) << qint32(29700) << qint32(1000) << qint32(1000) << qint32(500)
             << qint32(500);
    }
    ReportBytes &count(quint32 n)
    {
        out_ << n;
        return *this;
    }
    // A band header up to (without) its element count.
    ReportBytes &bandHead()
    {
        out_ << QStringLiteral("detail") << quint8(1) << qint32(1530);
        return *this;
    }
    // A label element with no texts.
    ReportBytes &label()
    {
        out_ << QString() << quint8(0) << qint32(0) << qint32(0) << qint32(100) << qint32(100)
             << QString() << QString() << qreal(9) << false << false << false << QColor(Qt::black)
             << quint8(0) << false << qint32(1) << qint32(-1);
        return *this;
    }
    ReportBytes &placement(quint16 band, qint32 top)
    {
        out_ << band << top;
        return *this;
    }
    ReportBytes &zeros(qsizetype n)
    {
        out_.writeRawData(QByteArray(n, '\0').constData(), static_cast<int>(n));
        return *this;
    }
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    QDataStream out_;
};

}  // namespace

class ReportFileTest : public QObject {
    Q_OBJECT
private slots:
    void aWellFormedReportLoads();
    void theFixtureFileLoadsAndSavesByteForByte();
    void damagedReportIsRefusedInBoundedMemory_data();
    void damagedReportIsRefusedInBoundedMemory();
    void fontSizeThatIsNotANumberIsDamage_data();
    void fontSizeThatIsNotANumberIsDamage();
};

// The writer above matches the format, so the damaged cases below are damaged only where they
// say: the same bytes with sound counts load.
void ReportFileTest::aWellFormedReportLoads()
{
    const QByteArray bytes = ReportBytes()
                                 .count(1)
                                 .bandHead()
                                 .count(1)
                                 .label()
                                 .count(2)
                                 .count(1)
                                 .placement(0, 1000)
                                 .count(1)
                                 .placement(0, 1000)
                                 .bytes();
    const kit::ReportDocument doc = kit::ReportDocument::load(bytes);
    QCOMPARE(doc.bands.size(), std::size_t(1));
    QCOMPARE(doc.bands[0].elements.size(), std::size_t(1));
    QCOMPARE(doc.pages.size(), std::size_t(2));
    QCOMPARE(doc.save(), bytes);
}

// A report saved by an earlier build: the format stays readable, and saving gives the same bytes.
void ReportFileTest::theFixtureFileLoadsAndSavesByteForByte()
{
    QFile file(QStringLiteral(VELISTRA_TEST_DATA "/report/small.krp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const kit::ReportDocument doc = kit::ReportDocument::load(bytes);
    QCOMPARE(doc.title, QStringLiteral("Rubrica"));
    QCOMPARE(doc.bands.size(), std::size_t(2));
    QCOMPARE(doc.bands[1].fieldCount, 2);
    QCOMPARE(doc.pages.size(), std::size_t(2));
    QCOMPARE(doc.pages[0].placements().size(), std::size_t(3));
    QCOMPARE(doc.pages[0].text(2), std::string_view("BETA \xE8"));
    QCOMPARE(doc.pages[1].text(1), std::string_view("02 55"));
    QCOMPARE(doc.save(), bytes);
}

void ReportFileTest::damagedReportIsRefusedInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("band count beyond the file")
        << ReportBytes().count(kHuge).zeros(kPadding).bytes();
    QTest::newRow("element count beyond the file")
        << ReportBytes().count(1).bandHead().count(kHuge).zeros(kPadding).bytes();
    // Counts that zero bytes could hold if items took one byte each.
    QTest::newRow("element count as large as the file")
        << ReportBytes().count(1).bandHead().count(kPadding).zeros(kPadding).bytes();
    QTest::newRow("element count the file could hold, then zeros")
        << ReportBytes().count(1).bandHead().count(kPadding / 64).zeros(kPadding).bytes();
    QTest::newRow("page count beyond the file")
        << ReportBytes().count(1).bandHead().count(1).label().count(kHuge).zeros(kPadding).bytes();
    QTest::newRow("page count as large as the file, then empty pages") << ReportBytes()
                                                                              .count(1)
                                                                              .bandHead()
                                                                              .count(1)
                                                                              .label()
                                                                              .count(kPadding / 4)
                                                                              .zeros(kPadding)
                                                                              .bytes();
    QTest::newRow("page count the file could hold, then empty pages") << ReportBytes()
                                                                             .count(1)
                                                                             .bandHead()
                                                                             .count(1)
                                                                             .label()
                                                                             .count(kPadding / 10)
                                                                             .zeros(kPadding)
                                                                             .bytes();
    QTest::newRow("placement count beyond the file") << ReportBytes()
                                                            .count(1)
                                                            .bandHead()
                                                            .count(1)
                                                            .label()
                                                            .count(1)
                                                            .count(kHuge)
                                                            .zeros(kPadding)
                                                            .bytes();
    QTest::newRow("placement of a band that does not exist")
        << ReportBytes().count(1).bandHead().count(0).count(1).count(1).placement(7, 1000).bytes();
}

void ReportFileTest::damagedReportIsRefusedInBoundedMemory()
{
    QFETCH(QByteArray, bytes);
    peakBytes = liveBytes.load();
    const std::size_t before = liveBytes;
    try {
        kit::ReportDocument::load(bytes);
        QFAIL("a damaged report was loaded");
    } catch (const kit::ReportFileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The saved report is damaged"));
    }
    const std::size_t taken = peakBytes - before;
    QVERIFY2(
        taken <= 10 * static_cast<std::size_t>(bytes.size()),
        qPrintable(QStringLiteral("%1 bytes taken for a file of %2").arg(taken).arg(bytes.size())));
}

void ReportFileTest::fontSizeThatIsNotANumberIsDamage_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::newRow("not a number") << QByteArray("\x7f\xf8\0\0\0\0\0\0", 8);
    QTest::newRow("infinite") << QByteArray("\x7f\xf0\0\0\0\0\0\0", 8);
}

// A report whose font size reads as NaN saved back unequal to itself; such a size is damage.
void ReportFileTest::fontSizeThatIsNotANumberIsDamage()
{
    QFETCH(QByteArray, size);
    QFile file(QStringLiteral(VELISTRA_TEST_DATA "/report/small.krp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const QByteArray fourteenPoints("\x40\x2c\0\0\0\0\0\0", 8);
    const qsizetype at = bytes.indexOf(fourteenPoints);
    QVERIFY(at >= 0);
    bytes.replace(at, size.size(), size);
    QVERIFY_THROWS_EXCEPTION(kit::ReportFileError, kit::ReportDocument::load(bytes));
}

QTEST_GUILESS_MAIN(ReportFileTest)
#include "tst_report_file.moc"
