#include "UDM1.h"

#include "app_dir.h"
#include "data_file.h"
#include "data_safety.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/platform.h"

#include <ctime>
#include <exception>

TDM1 *DM1 = nullptr;

std::vector<kit::FieldDef> ContactFieldDefs()
{
    return {
        {"ditta", 50},      {"reparto", 50},   {"nome", 50},      {"cellulare1", 35},
        {"cellulare2", 35}, {"telefono1", 35}, {"telefono2", 35}, {"fax1", 35},
        {"fax2", 35},       {"localita", 50},  {"provincia", 2},  {"e_mail", 60},
        {"am_daore", 5},    {"am_aore", 5},    {"pm_daore", 5},   {"pm_aore", 5},
        {"NumScad", 20},
    };
}

namespace {

// The local date and time as "yymmddhhnnss".
std::string LocalTimeStamp()
{
    const std::tm local = kit::os::LocalTime(std::time(nullptr));
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
    return text;
}

}  // namespace

DirectoryInUseError::DirectoryInUseError(const std::string &dataPath)
    : std::runtime_error("La rubrica \"" + dataPath +
                         "\" è già aperta in un'altra copia del programma")
    , dataPath_(dataPath)
{}

TDM1::TDM1(std::string executablePath, ErrorReporter reportError)
    : ScadData(ContactFieldDefs(), ContactField::Key, ContactField::RecId)
    , DSScad(&ScadData)
    , executablePath_(std::move(executablePath))
    , reportError_(std::move(reportError))
{
    const std::string dataPath = AppDirOf(executablePath_) + DataFileName;
    try {
        if (!LockDataFile(runLock_, dataPath))
            throw DirectoryInUseError(dataPath);
    } catch (const kit::FileError &) {
        // No place to hold a lock: the run goes on unguarded rather than not at all.
    }
    ScadData.setAfterInsert([this](kit::MemTable &table) { ScadDataAfterInsert(table); });
    DataModuleCreate();
}

TDM1::~TDM1()
{
    DataModuleDestroy();
}

std::string TDM1::DataFilePath() const
{
    return AppDir + DataFileName;
}

void TDM1::ScadDataAfterInsert(kit::MemTable &table)
{
    for (const char *name :
         {"ditta", "reparto", "nome", "cellulare1", "cellulare2", "telefono1", "telefono2", "fax1",
          "fax2", "localita", "provincia", "e_mail", "am_daore", "am_aore", "pm_daore", "pm_aore"})
        table.fieldByName(name).setAsString("");
    table.fieldByName(ContactField::Key).setAsString(LocalTimeStamp());
}

void TDM1::DataModuleCreate()
{
    AppDir = AppDirOf(executablePath_);
    if (ScadData.isOpen())
        ScadData.close();
    ScadData.open();
    const std::string path = DataFilePath();
    try {
        // Anything at the path is read, or refused with its reason: a folder or a named pipe in
        // the data file's place must not pass for a missing file that the save may replace.
        if (kit::EntryExists(path)) {
            const LoadOutcome outcome = LoadDataFile(ScadData, path);
            if (outcome.lossy()) {
                keepOriginal_ = true;
                if (reportError_)
                    reportError_(
                        LossReport(outcome, path, kit::FreeNumberedPath(OriginalCopyBase())));
            }
        }
    } catch (const std::exception &error) {
        loadFailed_ = true;
        if (reportError_)
            reportError_(error.what());
    }
    changesAfterLoad_ = ScadData.changeCount();
}

void TDM1::DataModuleDestroy()
{
    try {
        if (loadFailed_) {
            SaveAfterFailedLoad();
        } else {
            KeepOriginal();
            SaveDataFile(ScadData, DataFilePath());
        }
    } catch (const std::exception &error) {
        if (reportError_)
            reportError_(error.what());
    }
    if (ScadData.isOpen())
        ScadData.close();
}

// The data file could not be read, so the table holds only the entries of this run: writing it
// over the file would lose the file's own. The file stays as it is; the entries go beside it.
void TDM1::SaveAfterFailedLoad()
{
    if (!ScadData.isOpen() || ScadData.changeCount() == changesAfterLoad_ ||
        ScadData.recordCount() == 0)
        return;
    const std::string path = DataFilePath();
    const std::string side = kit::WriteNewFile(path + ".recovered", DataFileText(ScadData));
    if (reportError_)
        reportError_("Il file \"" + path +
                     "\" non è stato letto e non è stato sovrascritto. Le voci inserite in questa "
                     "sessione sono state salvate in \"" +
                     side + "\"");
}

// The file loaded with losses: before the first save replaces it, its bytes are kept under a name
// that no earlier copy has. When that fails the save does not happen either.
void TDM1::KeepOriginal()
{
    const std::string path = DataFilePath();
    if (!keepOriginal_ || !ScadData.isOpen() || !kit::EntryExists(path))
        return;
    kit::CopyToNewFile(path, OriginalCopyBase());
    keepOriginal_ = false;
}

std::string TDM1::OriginalCopyBase() const
{
    return DataFilePath() + ".orig";
}
