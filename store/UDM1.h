// The data module: owns the contact table, its data source and the data file's life cycle.
#pragma once

#include "kit/dataset/data_source.h"
#include "kit/dataset/mem_table.h"
#include "kit/dataset/run_lock.h"
#include "store/contact_fields.h"
#include "store/data_journal.h"

#include <functional>
#include <stdexcept>
#include <string>

// The fields of a contact record (ContactField::All) as the table's field definitions.
std::vector<kit::FieldDef> ContactFieldDefs();

// Another live copy of the program has the same data file open. Thrown by TDM1's constructor
// before anything is read or written; the message is the user's (UTF-8).
class DirectoryInUseError : public std::runtime_error {
public:
    explicit DirectoryInUseError(const std::string &dataPath);
    const std::string &dataPath() const noexcept { return dataPath_; }

private:
    std::string dataPath_;
};

class TDM1 {
public:
    // Receives the message of an error that DataModuleCreate or DataModuleDestroy met, to show it
    // to the user; both carry on afterwards.
    using ErrorReporter = std::function<void(const std::string &message)>;

    // Takes the run lock of the data file (throws DirectoryInUseError when another copy holds
    // it), builds the table and the data source, then runs DataModuleCreate with the
    // executable's full path.
    TDM1(std::string executablePath, ErrorReporter reportError);
    // Runs DataModuleDestroy.
    ~TDM1();
    TDM1(const TDM1 &) = delete;
    TDM1 &operator=(const TDM1 &) = delete;

    kit::MemTable ScadData;
    kit::DataSource DSScad;

    void ScadDataAfterInsert(kit::MemTable &table);
    // Full path of the data file.
    std::string DataFilePath() const;
    // True when the data file exists but could not be read: it is then never overwritten.
    bool LoadFailed() const noexcept { return loadFailed_; }
    // True while the data file holds text that the table did not keep: the next save keeps the
    // file as it is beside the new one first.
    bool KeepsOriginal() const noexcept { return keepOriginal_; }

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    void SaveAfterFailedLoad();
    bool ChangedOutside() const;
    void SaveBeside();
    // `report`: whether what the load could not keep is told (once per run is enough).
    void LoadData(bool report = true);
    void FinishInterruptedSave(const std::string &path);
    void KeepOriginal();
    std::string OriginalCopyBase() const;

    std::string executablePath_;
    ErrorReporter reportError_;
    kit::RunLock runLock_;
    bool loadFailed_ = false;
    bool keepOriginal_ = false;
    std::uint64_t changesAfterLoad_ = 0;
    std::size_t recoveredChanges_ = 0;  // replayed from the journal of an earlier run
    FileStamp loadedStamp_;
    // Declared last so that it goes first: it is the table's change observer.
    std::unique_ptr<DataJournal> journal_;
};

extern TDM1 *DM1;
