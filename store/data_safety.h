// Where the files that keep the directory safe live, and the run lock: one live copy of the
// program per data file.
#pragma once

#include "kit/dataset/run_lock.h"

#include <cstdint>
#include <string>
#include <string_view>

// The user's own data folder for this program ($XDG_DATA_HOME/velistra/, else
// ~/.local/share/velistra/; %LOCALAPPDATA%\velistra\ on Windows), with a trailing separator.
// Not created here.
std::string UserDataDir();
// Creates UserDataDir() and its parents when missing; false when that fails.
bool MakeUserDataDir();

// The data file with its symbolic links followed, when it exists; the path itself otherwise.
std::string ResolvedDataPath(const std::string &dataPath);

// A name that stands for one data file inside the user's data folder: its file name and a hash of
// its full resolved path, so that data files of several program folders never share one.
std::string UserDataNameFor(const std::string &dataPath);

// Where a save that must rewrite the data file in place first puts its whole content, so that an
// interrupted rewrite can be finished at the next start: in the user's data folder, since the data
// file's own folder is then mostly one that cannot take new files.
std::string RescuePathFor(const std::string &dataPath);

// Takes the lock of the data file at `dataPath`: on the folder that holds the file (after its
// links), or, when that folder cannot be opened, on a lock file in the user's data folder. Returns
// false when another live copy holds it. Creates nothing in the program folder.
bool LockDataFile(kit::RunLock &lock, const std::string &dataPath);

// Removes the temporary files that an interrupted save of the data file left (its name followed
// by ".tmp-" and six letters or digits), beside it, beside its link target and beside its rescue
// file; nothing else.
void RemoveLeftoverTempFiles(const std::string &dataPath);
