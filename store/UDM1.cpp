#include "UDM1.h"

#include "app_dir.h"
#include "data_file.h"
#include "data_safety.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/platform.h"

#include <ctime>
#include <exception>
#include <string_view>

TDM1 *DM1 = nullptr;

std::vector<kit::FieldDef> ContactFieldDefs()
{
    std::vector<kit::FieldDef> defs;
    defs.reserve(ContactField::Count);
    for (const ContactField::Def &def : ContactField::All)
        defs.push_back({def.name, def.width});
    return defs;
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
    RemoveLeftoverTempFiles(dataPath);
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
    // A new entry starts blank but for its key, the moment it was made.
    for (const ContactField::Def &def : ContactField::All)
        table.fieldByName(def.name).setAsString(
            std::string_view(def.name) == ContactField::Key ? LocalTimeStamp() : std::string());
}

void TDM1::DataModuleCreate()
{
    AppDir = AppDirOf(executablePath_);
    const std::string path = DataFilePath();
    LoadData();
    changesAfterLoad_ = ScadData.changeCount();
    // The journal binds itself to the file as it stood when loaded; changes of an earlier run
    // that ended without its save come back on top of it.
    journal_ = std::make_unique<DataJournal>(ScadData, path, loadedStamp_, reportError_);
    recoveredChanges_ = journal_->recover([this] { LoadData(false); });
    journal_->attach();
}

void TDM1::LoadData(bool report)
{
    if (ScadData.isOpen())
        ScadData.close();
    ScadData.open();
    const std::string path = DataFilePath();
    loadFailed_ = false;
    try {
        FinishInterruptedSave(path);
        loadedStamp_ = StampOf(path);
        // Anything at the path is read, or refused with its reason: a folder or a named pipe in
        // the data file's place must not pass for a missing file that the save may replace.
        if (kit::EntryExists(path)) {
            const LoadOutcome outcome = LoadDataFile(ScadData, path);
            if (outcome.lossy()) {
                keepOriginal_ = true;
                if (report && reportError_)
                    reportError_(
                        LossReport(outcome, path, kit::FreeNumberedPath(OriginalCopyBase())));
            }
        }
    } catch (const std::exception &error) {
        loadFailed_ = true;
        if (reportError_)
            reportError_(error.what());
    }
}

// A save of the last run that was rewriting the data file in place when it stopped is finished
// first: its content waits complete in the rescue file. Until it is finished the data file may be
// torn, so it is not loaded, and the run's own entries go beside it at the end.
void TDM1::FinishInterruptedSave(const std::string &path)
{
    const std::string rescue = RescuePathFor(path);
    try {
        if (kit::FinishInterruptedRewrite(path, rescue) && reportError_)
            reportError_("Il salvataggio della rubrica \"" + path +
                         "\", interrotto al termine della sessione precedente, è stato "
                         "completato.");
    } catch (const kit::FileError &error) {
        throw kit::FileError(std::string(error.what()) +
                             "\nIl contenuto completo della rubrica è conservato in \"" + rescue +
                             "\".");
    }
}

void TDM1::DataModuleDestroy()
{
    try {
        if (loadFailed_) {
            SaveAfterFailedLoad();
        } else if (ScadData.isOpen() && ChangedOutside()) {
            SaveBeside();
        } else {
            KeepOriginal();
            // Should the file have to be rewritten in place, its whole new content waits first
            // in the user's data folder, from where an interrupted rewrite is finished.
            const std::string rescue =
                MakeUserDataDir() ? RescuePathFor(DataFilePath()) : std::string();
            SaveDataFile(
                ScadData, DataFilePath(),
                [this](const kit::SafeFileWriter &writer) {
                    if (journal_)
                        journal_->noteSave(writer.written(), writer.newIdentity());
                },
                rescue);
        }
        // Only now that the save is on the disk may the journal go.
        if (journal_)
            journal_->discard();
    } catch (const std::exception &error) {
        std::string message = error.what();
        if (journal_ && journal_->holdsChanges())
            message += "\nLe modifiche di questa sessione non sono perse: sono conservate in \"" +
                       journal_->path() +
                       "\" e saranno recuperate al prossimo avvio del programma.";
        if (reportError_)
            reportError_(message);
    }
    journal_.reset();
    if (ScadData.isOpen())
        ScadData.close();
}

// True when another program changed or replaced the data file while the directory was open. One
// that was removed meanwhile holds nothing to keep: the directory is saved at its place again.
bool TDM1::ChangedOutside() const
{
    const FileStamp now = StampOf(DataFilePath());
    return now.exists && now != loadedStamp_;
}

// Another program changed or replaced the data file while the directory was open: its file stays
// as it is, and the table goes to a new file beside it.
void TDM1::SaveBeside()
{
    const std::string path = DataFilePath();
    const std::string side = kit::WriteNewFile(path + ".conflitto", DataFileText(ScadData));
    if (reportError_)
        reportError_(
            "Il file \"" + path +
            "\" è stato modificato da un altro programma mentre la rubrica era aperta e "
            "non è stato sovrascritto. La rubrica di questa sessione è stata salvata in \"" +
            side + "\"");
}

// The data file could not be read, so the table holds only the entries of this run (and those of
// an earlier run on the same unreadable file that the journal brought back): writing it over the
// file would lose the file's own. The file stays as it is; the entries go beside it.
void TDM1::SaveAfterFailedLoad()
{
    if (!ScadData.isOpen() || ScadData.changeCount() == changesAfterLoad_ ||
        ScadData.recordCount() == 0)
        return;
    const std::string path = DataFilePath();
    const std::string side = kit::WriteNewFile(path + ".recovered", DataFileText(ScadData));
    const char *which = recoveredChanges_ > 0
                            ? "Le voci inserite in questa sessione e quelle recuperate dalla "
                              "sessione precedente sono state salvate in \""
                            : "Le voci inserite in questa sessione sono state salvate in \"";
    if (reportError_)
        reportError_("Il file \"" + path + "\" non è stato letto e non è stato sovrascritto. " +
                     which + side + "\"");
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
