#include "data_safety.h"

#include "app_dir.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cctype>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of(PathSeparator);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string(1, PathSeparator) : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.find_last_of(PathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string UserDataDir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.local/share";
    }
    return base + "/velistra/";
}

bool MakeUserDataDir()
{
    std::string dir = UserDataDir();
    for (std::size_t at = 1; at < dir.size(); ++at) {
        if (dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ResolvedDataPath(const std::string &dataPath)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dataPath.c_str(), nullptr),
                                                     &std::free);
    return real ? std::string(real.get()) : dataPath;
}

std::string UserDataNameFor(const std::string &dataPath)
{
    const std::string resolved = ResolvedDataPath(dataPath);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(kit::FastHash(resolved)));
    return nameOf(resolved) + "-" + hex;
}

bool LockDataFile(kit::RunLock &lock, const std::string &dataPath)
{
    // Locking the folder rather than a file beside the data file leaves nothing behind and needs
    // no right to write there; following the links makes two folders that share one data file
    // share one lock.
    try {
        return lock.acquire(folderOf(ResolvedDataPath(dataPath)));
    } catch (const kit::FileError &) {
    }
    if (!MakeUserDataDir())
        throw kit::FileError("Cannot create file \"" + UserDataDir() + "\". " +
                             std::strerror(errno));
    return lock.acquireFile(UserDataDir() + UserDataNameFor(dataPath) + ".lock");
}

namespace {

bool isTempName(std::string_view name, std::string_view dataName)
{
    constexpr std::string_view marker = ".tmp-";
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
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    struct CloseDir {
        void operator()(DIR *d) const noexcept { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (!isTempName(entry->d_name, name))
            continue;
        const std::string victim = folder + "/" + entry->d_name;
        struct stat st {};
        if (::lstat(victim.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(victim.c_str());
    }
}

}  // namespace

void RemoveLeftoverTempFiles(const std::string &dataPath)
{
    removeTempFilesOf(dataPath);
    const std::string resolved = ResolvedDataPath(dataPath);
    if (resolved != dataPath)
        removeTempFilesOf(resolved);
}
