// Feeds arbitrary bytes to the filter-file reader: it must not crash, leak or run out of stack
// (however deep the groups nest), it either refuses the text with the filter builder's message
// or gives a tree no deeper than the limit, and that tree written and read back is the same.
#include "fuzz_check.h"
#include "kit/grid/filter_file.h"

#include <QByteArrayView>

#include <cstdint>

namespace {

int depth(const kit::FilterNode &node)
{
    int deepest = 0;
    for (const kit::FilterNode &child : node.children)
        deepest = std::max(deepest, depth(child));
    return (node.isGroup() ? 1 : 0) + deepest;
}

const std::vector<kit::FilterColumn> &columns()
{
    // The columns of the seed files in tests/data/filter.
    static const std::vector<kit::FilterColumn> list = {{"nome", "Nome", 1, false},
                                                        {"citta", "Citta", 2, false},
                                                        {"data", "Data", 3, false},
                                                        {"id", "Id", 0, true},
                                                        {"unbound", "Unbound", -1, false}};
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    kit::FilterNode root;
    try {
        root = kit::readFilterText(text, columns());
    } catch (const kit::FilterFileError &error) {
        check(std::string_view(error.what()) == "Can't build filter from source");
        return 0;
    }
    check(root.isGroup() && depth(root) <= kit::kMaxFilterDepth);
    check(kit::readFilterText(kit::writeFilterText(root, columns()), columns()) == root);
    return 0;
}
