#include "kit/grid/filter_file.h"

#include "kit/dataset/file_io.h"

#include <QFile>

#include <optional>
#include <string_view>

namespace kit {

// The filter file format, version 1. UTF-8 text, one item per line; lines end with LF (a CR
// before it is ignored); leading blanks only show the nesting and are ignored; empty lines and
// lines starting with "#" are comments.
//
//   velistra-filter 1                 first line: the format and its version
//   group <and|or|notand|notor>       opens a group; the first one is the root
//   condition <operator> <column>     a condition on the column of that name (the rest of the
//                                     line, escaped as values are)
//   value <text>                      one value of the condition above, in order; the text is
//                                     the rest of the line after one blank, with "\\", "\n",
//                                     "\r" and "\t" standing for a backslash, LF, CR and TAB
//   end                               closes the innermost group
//
// The operators' words are those of kFilterOperators and kFilterGroupOperators
// (filter_operator.h). A condition carries exactly the number of values its operator
// takes (a list at least one). Nothing but comments may follow the root's "end". Groups nest
// at most kMaxFilterDepth deep, the root counting as the first.
//
// Example:
//   velistra-filter 1
//   group and
//     condition beginswith ditta
//     value ROSSI
//     group or
//       condition equal provincia
//       value MI
//       condition blank localita
//     end
//   end

namespace {

constexpr const char *kMagic = "velistra-filter";
constexpr int kVersion = 1;

QByteArray escape(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescape(QByteArrayView text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (++i >= text.size())
                throw FilterFileError();
            switch (text[i]) {
            case '\\':
                c = '\\';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                throw FilterFileError();
            }
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

void writeNode(QByteArray &out, const FilterNode &node, const std::vector<FilterColumn> &columns,
               int depth)
{
    const QByteArray indent(depth * 2, ' ');
    if (node.isGroup()) {
        out += indent + "group " + filterGroupOperatorInfo(node.groupOperator).word + '\n';
        for (const FilterNode &child : node.children)
            writeNode(out, child, columns, depth + 1);
        out += indent + "end\n";
        return;
    }
    if (node.column < 0 || node.column >= static_cast<int>(columns.size()))
        return;
    out += indent + "condition " + filterOperatorInfo(node.op).word + ' ' +
           escape(columns[node.column].name) + '\n';
    for (const QString &value : node.values)
        out += indent + "value " + escape(value) + '\n';
}

class Reader {
public:
    Reader(QByteArrayView text, const std::vector<FilterColumn> &columns)
        : text_(text)
        , columns_(columns)
    {}

    FilterNode read()
    {
        QByteArrayView line;
        if (!nextLine(line) ||
            line != QByteArrayView(QByteArray(kMagic) + ' ' + QByteArray::number(kVersion)))
            throw FilterFileError();
        if (!nextLine(line) || !line.startsWith("group "))
            throw FilterFileError();
        FilterNode root = readGroup(line, 1);
        if (nextLine(line))
            throw FilterFileError();  // something after the root
        return root;
    }

private:
    // The next line that is not a comment, without its leading blanks and line end.
    bool nextLine(QByteArrayView &line)
    {
        while (at_ < text_.size()) {
            qsizetype end = text_.indexOf('\n', at_);
            if (end < 0)
                end = text_.size();
            line = text_.sliced(at_, end - at_);
            at_ = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            while (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t'))
                line = line.sliced(1);
            if (!line.isEmpty() && line.front() != '#')
                return true;
        }
        return false;
    }

    // The operator a word names, through the operators' table.
    template <typename Op>
    static Op operatorOf(std::optional<Op> (*ofWord)(std::string_view) noexcept,
                         QByteArrayView word)
    {
        const std::optional<Op> op = ofWord(std::string_view(word.data(), word.size()));
        if (!op)
            throw FilterFileError();
        return *op;
    }

    int columnIndex(const QString &name) const
    {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        throw FilterFileError();
    }

    // `line` is the group's opening line; reads up to and including its "end". The depth is
    // checked before going down, so a hostile file cannot exhaust the stack here, nor later in
    // the code that walks the tree recursively (evaluation, description, the builder).
    FilterNode readGroup(QByteArrayView line, int depth)
    {
        if (depth > kMaxFilterDepth)
            throw FilterFileError();
        FilterNode group = FilterNode::group(operatorOf(filterGroupOperatorOfWord, line.sliced(6)));
        FilterNode *condition = nullptr;
        while (nextLine(line)) {
            if (line == "end") {
                checkValues(condition);
                return group;
            }
            if (line.startsWith("value ")) {
                if (!condition)
                    throw FilterFileError();
                condition->values << unescape(line.sliced(6));
                continue;
            }
            checkValues(condition);
            condition = nullptr;
            if (line.startsWith("group ")) {
                group.children.push_back(readGroup(line, depth + 1));
            } else if (line.startsWith("condition ")) {
                const QByteArrayView rest = line.sliced(10);
                const qsizetype blank = rest.indexOf(' ');
                if (blank <= 0)
                    throw FilterFileError();
                const FilterOperator op = operatorOf(filterOperatorOfWord, rest.first(blank));
                const int column = columnIndex(unescape(rest.sliced(blank + 1)));
                group.children.push_back(FilterNode::condition(column, op));
                condition = &group.children.back();
            } else {
                throw FilterFileError();
            }
        }
        throw FilterFileError();  // the group was never closed
    }

    static void checkValues(const FilterNode *condition)
    {
        if (!condition)
            return;
        const int arity = filterOperatorArity(condition->op);
        const qsizetype count = condition->values.size();
        if (arity < 0 ? count < 1 : count != arity)
            throw FilterFileError();
    }

    QByteArrayView text_;
    const std::vector<FilterColumn> &columns_;
    qsizetype at_ = 0;
};

std::string localPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

}  // namespace

FilterFileError::FilterFileError()
    : std::runtime_error(gridText("Can't build filter from source").toStdString())
{}

QByteArray writeFilterText(const FilterNode &root, const std::vector<FilterColumn> &columns)
{
    QByteArray out = QByteArray(kMagic) + ' ' + QByteArray::number(kVersion) + '\n';
    if (root.isGroup()) {
        writeNode(out, root, columns, 0);
    } else {
        out += "group and\n";
        writeNode(out, root, columns, 1);
        out += "end\n";
    }
    return out;
}

FilterNode readFilterText(QByteArrayView text, const std::vector<FilterColumn> &columns)
{
    return Reader(text, columns).read();
}

void saveFilterFile(const QString &path, const FilterNode &root,
                    const std::vector<FilterColumn> &columns)
{
    const QByteArray text = writeFilterText(root, columns);
    WriteFileSafely(localPath(path), std::string_view(text.constData(), text.size()));
}

FilterNode loadFilterFile(const QString &path, const std::vector<FilterColumn> &columns)
{
    const FileBuffer buffer = ReadWholeFile(localPath(path));
    return readFilterText(QByteArrayView(buffer.data.get(), static_cast<qsizetype>(buffer.size)),
                          columns);
}

}  // namespace kit
