// A small table for the grid's tests and the helpers that show a grid's rows as one string.
#pragma once

#include "kit/dataset/data_source.h"
#include "kit/dataset/mem_table.h"
#include "kit/dataset/notification_pause.h"
#include "kit/grid/group_model.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace gridtest {

// Fields of the fixture table, with the record number first.
enum Field { RecIdField, CompanyField, DeptField, NameField, KeyField };
// Columns of a grid over it, in this order.
enum Column { CompanyColumn, DeptColumn, NameColumn, KeyColumn, RecIdColumn };

struct Record {
    const char *company, *dept, *name, *key;
};

// "company|dept|name|key" per record; the key defaults to the record's number.
class Fixture {
public:
    explicit Fixture(std::initializer_list<Record> records)
        : table({{"co", 50}, {"dept", 50}, {"name", 50}, {"key", 20}}, "key", "RecId")
        , source(&table)
    {
        table.open();
        load(records);
    }

    void load(std::initializer_list<Record> records)
    {
        const kit::NotificationPause pause(table);
        int n = int(table.recordCount());
        for (const Record &r : records) {
            const std::string key = r.key ? r.key : std::to_string(++n);
            const std::string_view values[] = {r.company, r.dept, r.name, key};
            table.appendStored(values);
        }
    }

    static std::vector<kit::GroupModel::Column> columns()
    {
        return {{QStringLiteral("Ditta"), QStringLiteral("co")},
                {QStringLiteral("Reparto"), QStringLiteral("dept")},
                {QStringLiteral("Nome"), QStringLiteral("name")},
                {QStringLiteral("Key"), QStringLiteral("key")},
                {QString(), QStringLiteral("recid")}};
    }

    kit::MemTable table;
    kit::DataSource source;
};

// The whole tree of a model: "[ACME[SALES[ROSSI VERDI]] BETA[...]]", each data row shown by
// `labelColumn`, read from the group nodes and the sorted positions (every group, open or not).
inline QString treeString(const kit::GroupModel &model, int labelColumn,
                          std::uint32_t parent = kit::GroupModel::kNone)
{
    QStringList items;
    const auto &groups = model.groups();
    const bool records = parent == kit::GroupModel::kNone
                             ? model.levelCount() == 0
                             : groups[parent].level + 1 == model.levelCount();
    if (records) {
        const std::size_t begin = parent == kit::GroupModel::kNone ? 0 : groups[parent].begin;
        const std::size_t end =
            parent == kit::GroupModel::kNone ? model.recordCount() : groups[parent].end;
        for (std::size_t p = begin; p < end; ++p) {
            const QString label = model.cellText(model.tableRowAt(p), labelColumn);
            items << (label.isEmpty() ? QStringLiteral("''") : label);
        }
    } else {
        for (std::uint32_t g = 0; g < groups.size(); ++g) {
            if (groups[g].parent != parent)
                continue;
            const QString value = model.groupValue(g);
            items << (value.isEmpty() ? QStringLiteral("''") : value) +
                         treeString(model, labelColumn, g);
        }
    }
    return QLatin1Char('[') + items.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// The rows on screen: group rows as value plus "+" (collapsed) or "-" (open), data rows by the
// label column.
inline QString displayString(const kit::GroupModel &model, int labelColumn)
{
    QStringList rows;
    for (std::size_t i = 0; i < model.displayRowCount(); ++i) {
        const kit::GridDisplayRow row = model.displayRow(i);
        if (row.kind == kit::GridRowKind::Group)
            rows << model.groupValue(model.displayTarget(i)) +
                        (row.expanded ? QStringLiteral("-") : QStringLiteral("+"));
        else
            rows << model.cellText(row.tableRow, labelColumn);
    }
    return rows.join(QLatin1Char(' '));
}

}  // namespace gridtest
