// Feeds arbitrary bytes to the saved-report loader: it must not crash or leak, must refuse a
// damaged report with its message, and must never ask for much more memory than the file could
// describe (libFuzzer's -malloc_limit_mb catches a single large request). A report it accepts
// saves to a form that loads and saves back to the same bytes.
#include "fuzz_check.h"
#include "kit/report/report_document.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    kit::ReportDocument doc;
    try {
        doc = kit::ReportDocument::load(bytes);
    } catch (const kit::ReportFileError &) {
        return 0;
    }
    // An accepted report may hold values its saved form writes canonically (any non-zero byte
    // of a flag, the spare fields of a colour), so what must hold is that its saved form loads
    // and saves back to the same bytes.
    const QByteArray saved = doc.save();
    check(kit::ReportDocument::load(saved).save() == saved);
    return 0;
}
