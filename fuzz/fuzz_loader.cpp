// Feeds arbitrary bytes to the data-file loader: it must not crash or leak, every loaded value
// must fit its field and carry no TAB, CR, LF or NUL, and saving must give one line per record
// with a value for every field. What is saved loads again without losses into the same table:
// the same records with the same values, and saving that gives the same text. Loading the bytes
// in two parts at once, as big files are, gives the same table and the same losses.
#include "fuzz_check.h"
#include "store/UDM1.h"
#include "store/data_file.h"

#include <algorithm>
#include <cstring>

namespace {

std::unique_ptr<char[]> copyOf(const void *data, std::size_t size)
{
    auto buffer = std::make_unique<char[]>(size + 1);
    std::memcpy(buffer.get(), data, size);
    return buffer;
}

bool sameOutcome(const LoadOutcome &a, const LoadOutcome &b)
{
    if (a.loaded != b.loaded || a.utf8 != b.utf8)
        return false;
    for (std::size_t k = 0; k < a.losses.size(); ++k)
        if (a.losses[k].count != b.losses[k].count ||
            a.losses[k].firstLine != b.losses[k].firstLine)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    kit::MemTable table(ContactFieldDefs(), ContactField::Key, ContactField::RecId);
    table.open();
    LoadOutcome loaded;
    try {
        loaded = LoadDataFileBuffer(table, copyOf(data, size), size, "fuzz.dat");
    } catch (const NotADataFileError &) {
        check(table.recordCount() == 0);
        return 0;
    }
    check(!table.notificationsSuspended() && !table.isLoading());
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        for (int f = 1; f < table.fieldCount(); ++f) {
            const std::string_view v = table.value(row, f);
            check(v.size() <= static_cast<std::size_t>(table.fieldWidth(f)));
            check(v.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string_view::npos);
        }
    }
    const std::string text = DataFileText(table);
    check(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) ==
          table.recordCount() + 1);
    check(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t')) ==
          (ContactField::Count - 1) * (table.recordCount() + 1));

    // The save as it is written (unchanged records taken from the loaded text) is that text.
    std::string written;
    for (const std::string_view piece : DataFilePiecesOf(table).pieces)
        written.append(piece);
    check(written == text);

    kit::MemTable inParts(ContactFieldDefs(), ContactField::Key, ContactField::RecId);
    inParts.open();
    check(
        sameOutcome(LoadDataFileBuffer(inParts, copyOf(data, size), size, "fuzz.dat", 0), loaded));
    check(DataFileText(inParts) == text);
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        check(inParts.recId(row) == table.recId(row) &&
              inParts.recordIsClean(row) == table.recordIsClean(row));

    kit::MemTable again(ContactFieldDefs(), ContactField::Key, ContactField::RecId);
    again.open();
    const LoadOutcome outcome =
        LoadDataFileBuffer(again, copyOf(text.data(), text.size()), text.size(), "again");
    check(!outcome.lossy() && !outcome.utf8);
    check(again.recordCount() == table.recordCount());
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        for (int f = 1; f < table.fieldCount(); ++f)
            check(again.value(row, f) == table.value(row, f));
    check(DataFileText(again) == text);
    return 0;
}
