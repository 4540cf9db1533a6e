// The program as its shell starts it (the data module, the main window, the editor, the report
// form, the information window) in a fresh program folder, with the message boxes and the
// desktop replaced by recorders.
#pragma once

#include "app/shell.h"
#include "kit/dbctrls/db_edit.h"
#include "report/UFQRSTSCAD.h"
#include "store/UDM1.h"
#include "store/app_dir.h"
#include "store/contact_fields.h"
#include "tests/kit/forms/desktop_stub.h"
#include "tests/store/temp_dir.h"
#include "ui/editor/UFMFSCAD.h"
#include "ui/info/UFMINFO.h"
#include "ui/main/UFFMAIN.h"

#include <QStringList>
#include <QTimer>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Documents as "file|parameters|folder|show mode", addresses as they are.
struct RecordingDesktop : DesktopStub {
    QStringList opened;
    RecordingDesktop()
    {
        documents = [this](QWidget *, const QString &file, const QString &parameters,
                           const QString &folder, int showMode) {
            opened << QStringLiteral("%1|%2|%3|%4").arg(file, parameters, folder).arg(showMode);
        };
        urls = [this](const QString &address) { opened << address; };
    }
};

// A data file with the header line and one line per entry; missing values are empty.
inline std::string DataFile(std::initializer_list<std::vector<std::string>> entries)
{
    std::string bytes;
    for (const ContactField::Def &def : ContactField::All)
        bytes.append(bytes.empty() ? "" : "\t").append(def.name);
    bytes += "\r\n";
    for (const auto &entry : entries) {
        for (std::size_t k = 0; k < ContactField::Count; ++k) {
            if (k)
                bytes += '\t';
            if (k < entry.size())
                bytes += entry[k];
        }
        bytes += "\r\n";
    }
    return bytes;
}

class UiFixture {
public:
    explicit UiFixture(const std::string &dataFile = {})
    {
        if (!dataFile.empty())
            dir.write(DataFileName, dataFile);
        desktop.messages = [this](kit::MessageKind, const QString &text) {
            messages << text;
            return answer;
        };
        desktop.errors = [this](const QString &text) { errors << text; };
        shell_ = std::make_unique<Shell>(dir.path("Velistra"));
    }
    UiFixture(const UiFixture &) = delete;
    UiFixture &operator=(const UiFixture &) = delete;

    kit::MemTable &table() { return DM1->ScadData; }
    std::string value(std::size_t row, const char *field)
    {
        return std::string(table().value(row, table().findField(field)));
    }
    std::string current(const char *field)
    {
        return table().currentValue(table().findField(field));
    }

    // Runs `steps` once the next modal window is open (they must end it).
    static void whenModal(std::function<void()> steps) { QTimer::singleShot(0, std::move(steps)); }

    // Declared in this order so that the shell, which saves as it ends, goes first.
    TempDir dir;
    RecordingDesktop desktop;
    QStringList messages;  // plain and confirmation boxes
    QStringList errors;    // error boxes
    bool answer = true;

private:
    std::unique_ptr<Shell> shell_;
};
