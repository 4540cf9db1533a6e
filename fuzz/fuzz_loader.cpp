// Feeds arbitrary bytes to the data-file loader: it must not crash or leak, every loaded value
// must fit its field and carry no TAB, CR, LF or NUL, and saving must give one line per record
// with a value for every field. What is saved loads again without losses into the same table:
// the same records with the same values, and saving that gives the same text.
#include "fuzz_check.h"
#include "store/UDM1.h"
#include "store/data_file.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    kit::MemTable table(ContactFieldDefs(), ContactField::Key, ContactField::RecId);
    table.open();
    auto buffer = std::make_unique<char[]>(size + 1);
    std::memcpy(buffer.get(), data, size);
    try {
        LoadDataFileBuffer(table, std::move(buffer), size, "fuzz.dat");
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

    kit::MemTable again(ContactFieldDefs(), ContactField::Key, ContactField::RecId);
    again.open();
    auto saved = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(saved.get(), text.data(), text.size());
    const LoadOutcome outcome = LoadDataFileBuffer(again, std::move(saved), text.size(), "again");
    check(!outcome.lossy() && !outcome.utf8);
    check(again.recordCount() == table.recordCount());
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        for (int f = 1; f < table.fieldCount(); ++f)
            check(again.value(row, f) == table.value(row, f));
    check(DataFileText(again) == text);
    return 0;
}
