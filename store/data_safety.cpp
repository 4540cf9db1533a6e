/*
 * Derives the names that stand for one data file inside the user's data folder, takes the run lock
 * for that file, and removes the temporary files that an interrupted save left. Each name comes
 * from the resolved path, so a data file reached through links gets the same name, lock and
 * cleanup as its target. UserDataNameFor feeds both the rescue path and the fallback lock file.
 */
#include "data_safety.h"

#include "app_dir.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/journal.h"
#include "kit/dataset/platform.h"

#include <cctype>
#include <cstdio>

namespace {

std::string nameOf(const std::string &path)
{
    // Without a separator the whole path is the name.
    const auto slash = kit::os::LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string UserDataDir()
{
    return kit::os::UserDataDir();
}

bool MakeUserDataDir()
{
    return kit::os::MakeFolders(UserDataDir());
}

std::string ResolvedDataPath(const std::string &dataPath)
{
    return kit::os::ResolvedPath(dataPath);
}

std::string UserDataNameFor(const std::string &dataPath)
{
    const std::string resolved = ResolvedDataPath(dataPath);
    // 16 hex digits plus the terminating NUL; %016llx pads with zeros, so "/srv/a/Te02data.dat"
    // becomes "Te02data.dat-" followed by exactly 16 digits.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(kit::FastHash(resolved)));
    return nameOf(resolved) + "-" + hex;
}

std::string RescuePathFor(const std::string &dataPath)
{
    return UserDataDir() + UserDataNameFor(dataPath) + ".salvataggio";
}

bool LockDataFile(kit::RunLock &lock, const std::string &dataPath)
{
    // Locking the folder rather than a file beside the data file leaves nothing behind and needs
    // no right to write there; following the links makes two folders that share one data file
    // share one lock.
    try {
        // Any FileError while locking the folder falls through to the lock file in the user's data
        // folder.
        return lock.acquire(kit::os::FolderOf(ResolvedDataPath(dataPath)));
    } catch (const kit::FileError &) {
    }
    // The lock file cannot be created before its folder exists.
    if (!MakeUserDataDir())
        throw kit::FileError("Cannot create file \"" + UserDataDir() + "\". " +
                             kit::os::ErrorText(kit::os::LastError()));
    return lock.acquireFile(UserDataDir() + UserDataNameFor(dataPath) + ".lock");
}

namespace {

bool isTempName(std::string_view name, std::string_view dataName)
{
    constexpr std::string_view marker = ".tmp-";
    // For "Te02data.dat" the name must be 12+5+6 = 23 characters: "Te02data.dat.tmp-a1B2c3"
    // passes, "Te02data.dat.tmp-a1B2c" fails on length and "Te02data.dat.tmp-a1B2c_" fails on its
    // last character.
    if (name.size() != dataName.size() + marker.size() + 6 || !name.starts_with(dataName) ||
        name.substr(dataName.size(), marker.size()) != marker)
        return false;
    for (const char c : name.substr(dataName.size() + marker.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void removeTempFilesOf(const std::string &path)
{
    const std::string folder = kit::os::FolderOf(path);
    const std::string name = nameOf(path);
    // Only regular files of the same folder are checked; subfolders are never touched.
    for (const std::string &entry : kit::os::RegularFilesIn(folder))
        if (isTempName(entry, name))
            kit::os::RemoveFile(folder + kit::os::PathSeparator + entry);
}

}  // namespace

void RemoveLeftoverTempFiles(const std::string &dataPath)
{
    removeTempFilesOf(dataPath);
    const std::string resolved = ResolvedDataPath(dataPath);
    // The target's folder is scanned only when it differs, so the same folder is not scanned
    // twice.
    if (resolved != dataPath)
        removeTempFilesOf(resolved);
    // The rescue file lives in the user's data folder, so its temporary files are removed there.
    removeTempFilesOf(RescuePathFor(dataPath));
}
