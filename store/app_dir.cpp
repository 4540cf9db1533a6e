#include "app_dir.h"

#include <algorithm>
#include <cstdlib>

#ifndef _WIN32
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/auxv.h>
#endif

std::string AppDir;

std::string AppDirOf(std::string_view executablePath)
{
    const auto last = kit::os::LastSeparator(executablePath);
    std::string dir(last == std::string_view::npos ? std::string_view()
                                                   : executablePath.substr(0, last + 1));
    if (PathSeparator != '/')
        std::replace(dir.begin(), dir.end(), '/', PathSeparator);
    if (dir.empty() || dir.back() != PathSeparator)
        dir.push_back(PathSeparator);
    return dir;
}

std::string ExecutablePath()
{
    return kit::os::ExecutablePath();
}

#ifdef _WIN32

// Windows always knows the executable's path (GetModuleFileNameW), so no other clue is followed:
// without the system's answer there is no path, never a guessed one.
ExecutableClues GatherExecutableClues(const char *argv0)
{
    ExecutableClues clues;
    clues.systemPath = ExecutablePath();
    if (argv0)
        clues.argv0 = argv0;
    return clues;
}

std::string ProbeExecutable(const std::string &candidate)
{
    return kit::os::IsRegularFile(candidate) ? candidate : std::string();
}

std::string FindExecutablePath(const ExecutableClues &clues, const ExecutableProbe &probe)
{
    (void)probe;
    return clues.systemPath;
}

#else

ExecutableClues GatherExecutableClues(const char *argv0)
{
    ExecutableClues clues;
    clues.systemPath = ExecutablePath();
#ifdef __linux__
    // The kernel keeps the path given to execve on the new process's stack, /proc or not.
    if (const auto execFn = reinterpret_cast<const char *>(::getauxval(AT_EXECFN)))
        clues.startPath = execFn;
#endif
    if (argv0)
        clues.argv0 = argv0;
    char buffer[PATH_MAX + 1];
    if (::getcwd(buffer, sizeof buffer))
        clues.workingDir = buffer;
    if (const char *path = std::getenv("PATH"))
        clues.searchPath = path;
    else
        clues.searchPath = "/bin:/usr/bin";  // what execvp searches without PATH
    return clues;
}

std::string ProbeExecutable(const std::string &candidate)
{
    char buffer[PATH_MAX + 1];
    if (!::realpath(candidate.c_str(), buffer))
        return {};
    struct stat info {};
    if (::stat(buffer, &info) != 0 || !S_ISREG(info.st_mode) || ::access(buffer, X_OK) != 0)
        return {};
    return buffer;
}

namespace {

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path.front() == PathSeparator;
}

std::string joined(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder.back() == PathSeparator)
        return folder + name;
    return folder + PathSeparator + name;
}

// One clue as the system read it when the program started: a path is taken from the working
// directory when relative. A bare name given to the shell (argv[0]) was searched in PATH, where
// an empty entry means the working directory; one given to the system itself (the start path)
// names a file in the working directory.
std::string resolve(const std::string &clue, bool searched, const ExecutableClues &clues,
                    const ExecutableProbe &probe)
{
    if (clue.empty())
        return {};
    if (!searched || clue.find(PathSeparator) != std::string::npos) {
        if (isAbsolute(clue))
            return probe(clue);
        return clues.workingDir.empty() ? std::string() : probe(joined(clues.workingDir, clue));
    }
    std::string_view rest = clues.searchPath;
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        if (folder.empty() || !isAbsolute(folder))
            folder = folder.empty() ? clues.workingDir : joined(clues.workingDir, folder);
        if (!clues.workingDir.empty() || isAbsolute(folder)) {
            std::string found = probe(joined(folder, clue));
            if (!found.empty())
                return found;
        }
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string FindExecutablePath(const ExecutableClues &clues, const ExecutableProbe &probe)
{
    if (isAbsolute(clues.systemPath))
        return clues.systemPath;
    for (const bool fromArgv0 : {false, true}) {
        std::string found =
            resolve(fromArgv0 ? clues.argv0 : clues.startPath, fromArgv0, clues, probe);
        if (isAbsolute(found))
            return found;
    }
    return {};
}

#endif

std::string FindExecutablePath(const char *argv0)
{
    return FindExecutablePath(GatherExecutableClues(argv0), ProbeExecutable);
}
