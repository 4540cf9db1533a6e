// The directory report on generated directories, against baselines measured in the same run:
// B_scan reads the printed fields of every record into one buffer (the copying that generation
// cannot avoid); B_blank_pdf writes the same number of pages to a PDF with one line of text each.
// document_MB counts what the pages hold; process_peak_MB is the whole process with its table.
// Run without a display: QT_QPA_PLATFORM defaults to offscreen.
#include "bench/generator/directory_generator.h"
#include "kit/report/page_renderer.h"
#include "kit/report/report.h"
#include "kit/report/report_generator.h"
#include "kit/report/report_printing.h"
#include "report/UFQRSTSCAD.h"
#include "store/UDM1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

// One generated directory per size, kept for the whole run.
kit::MemTable &directory(std::size_t entries)
{
    // Each size's table is generated on its first request and kept in this static map for the
    // whole run. So the 100000-entry table built for B_generate is reused by B_scan, and the
    // 1000-entry one is shared by B_print_pdf and B_paint_page, which keeps generation out of
    // their timings.
    static std::map<std::size_t, std::unique_ptr<kit::MemTable>> tables;
    // operator[] inserts an empty pointer for a new size, so the null test below is what decides
    // whether to build and fill.
    auto &table = tables[entries];
    if (!table) {
        table = std::make_unique<kit::MemTable>(ContactFieldDefs(), "NumScad", "RecId");
        table->open();
        dirgen::FillTable(*table, entries, 1);
    }
    return *table;
}

// One form is built on first use and shared by every benchmark. Its QRSTScad keeps whichever table
// was set last, so each benchmark that reports from it calls setTable first.
TFFQRSTSCAD &form()
{
    static TFFQRSTSCAD instance;
    return instance;
}

// ru_maxrss is the peak of the whole process so far and is in kilobytes on Linux. It never falls,
// so a later benchmark's value includes the tables of earlier ones.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Estimates the document's memory from vector capacities rather than sizes, plus each text's bytes
// and one 32-bit entry per text. For example, a page with 3 texts of 10 bytes adds 30 + 3 × 4 = 42
// bytes on top of its placements.
std::size_t documentBytes(const kit::ReportDocument &doc)
{
    std::size_t bytes = doc.pages.capacity() * sizeof(kit::ReportPage);
    for (const kit::ReportPage &page : doc.pages) {
        bytes += page.placements().capacity() * sizeof(kit::BandPlacement);
        std::size_t text = 0;
        for (std::size_t i = 0; i < page.textCount(); ++i)
            text += page.text(i).size();
        bytes += text + page.textCount() * sizeof(std::uint32_t);
    }
    return bytes;
}

// A fresh generator each iteration means building the document is timed. The counters report the
// document of the last iteration.
void B_generate(benchmark::State &state)
{
    kit::MemTable &table = directory(static_cast<std::size_t>(state.range(0)));
    form().QRSTScad->setTable(&table);
    std::size_t pages = 0, bytes = 0;
    for (auto _ : state) {
        kit::ReportGenerator generator(*form().QRSTScad);
        generator.run();
        pages = generator.document().pages.size();
        bytes = documentBytes(generator.document());
        benchmark::DoNotOptimize(generator.document());
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["document_MB"] = bytes / 1e6;
    state.counters["process_peak_MB"] = peakResidentKilobytes() / 1e3;
}

// Field indexes are looked up once, outside the timing. The buffer is recreated each iteration, so
// its growth is part of what is measured.
void B_scan(benchmark::State &state)
{
    kit::MemTable &table = directory(static_cast<std::size_t>(state.range(0)));
    std::vector<int> fields;
    for (const char *name : {"nome", "telefono1", "fax1", "cellulare1", "telefono2", "fax2",
                             "cellulare2", "e_mail", "ditta", "reparto"})
        fields.push_back(table.fieldByName(name).index());
    for (auto _ : state) {
        std::string buffer;
        for (std::size_t row = 0; row < table.recordCount(); ++row)
            for (int field : fields)
                buffer.append(table.value(row, field));
        benchmark::DoNotOptimize(buffer.data());
    }
}

// From the command to the first paint of the first page, through ShowReportPreview on DM1.
class FirstPaint : public QObject {
public:
    QElapsedTimer clock;
    // -1 means no page has been painted yet. Only the first Paint of a widget named pageView after
    // each reset is recorded.
    qint64 nanoseconds = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && nanoseconds < 0 &&
            watched->objectName() == QLatin1String("pageView")) {
            nanoseconds = clock.nsecsElapsed();
            QWidget *window = static_cast<QWidget *>(watched)->window();
            // The close is queued, to run after this paint event has been handled rather than
            // inside it.
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        // Returning false lets every event, the recorded paint included, reach its widget as
        // usual.
        return false;
    }
};

void B_first_page_shown(benchmark::State &state)
{
    QTemporaryDir dir;
    TDM1 dm(dir.filePath(QStringLiteral("Velistra")).toStdString(), [](const std::string &) {});
    // The preview reaches its data through the global DM1. It is cleared before dm goes out of
    // scope, so it never points at a destroyed object.
    DM1 = &dm;
    dirgen::FillTable(dm.ScadData, static_cast<std::size_t>(state.range(0)), 1);
    FirstPaint probe;
    qApp->installEventFilter(&probe);
    for (auto _ : state) {
        probe.nanoseconds = -1;
        probe.clock.start();
        form().ShowReportPreview();
        // Under UseManualTime only this value is reported: command to first paint, not the whole
        // preview.
        state.SetIterationTime(probe.nanoseconds / 1e9);
    }
    qApp->removeEventFilter(&probe);
    DM1 = nullptr;
}

void printTo(QPrinter &printer, const QString &path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

void B_print_pdf(benchmark::State &state)
{
    kit::MemTable &table = directory(static_cast<std::size_t>(state.range(0)));
    form().QRSTScad->setTable(&table);
    QTemporaryDir dir;
    for (auto _ : state) {
        // A new printer each iteration writes the whole PDF again to the same path.
        QPrinter printer(QPrinter::HighResolution);
        printTo(printer, dir.filePath(QStringLiteral("rubrica.pdf")));
        benchmark::DoNotOptimize(kit::printReport(printer, *form().QRSTScad));
    }
}

void B_blank_pdf(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printTo(printer, dir.filePath(QStringLiteral("blank.pdf")));
        QPainter painter(&printer);
        painter.setFont(QFont(QStringLiteral("Courier New"), 9));
        for (int page = 0; page < state.range(0); ++page) {
            // The painter starts on the first page, so newPage comes only before the second and
            // later ones.
            if (page > 0)
                printer.newPage();
            painter.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
        }
    }
}

// One page painted at the preview's page-width zoom of a 1280-pixel-wide window.
void B_paint_page(benchmark::State &state)
{
    kit::MemTable &table = directory(1000);
    form().QRSTScad->setTable(&table);
    kit::ReportGenerator generator(*form().QRSTScad);
    generator.run();
    const kit::PageRenderer renderer(generator.document());
    QImage image(1240, 1754, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        // Maps 210000 document units across the image's 1240 pixels: 210000 × 1240 / 210 / 1000 =
        // 1240.
        painter.scale(1240 / 210.0 / 1000, 1240 / 210.0 / 1000);
        renderer.paint(painter, 1);
    }
}

}  // namespace

BENCHMARK(B_generate)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(B_scan)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(B_first_page_shown)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(B_blank_pdf)->Arg(56)->Unit(benchmark::kMillisecond);
BENCHMARK(B_print_pdf)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(B_paint_page)->Unit(benchmark::kMillisecond);

// Holds the handler that was installed before quietOffscreenWarnings, so every message not dropped
// goes on to it.
QtMessageHandler standardHandler = nullptr;

// The offscreen platform warns on every maximised window; that says nothing about the report.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        standardHandler(type, context, text);
}

int main(int argc, char **argv)
{
    // The platform is set only when the caller has not chosen one. It has to be set before
    // QApplication is constructed, which is when Qt picks the platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before any benchmark makes widgets, painters or printers. It gets
    // argc and argv before benchmark::Initialize does.
    QApplication app(argc, argv);
    standardHandler = qInstallMessageHandler(quietOffscreenWarnings);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
