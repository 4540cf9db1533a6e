// The program folder and the names of the files that live in it.
#pragma once

#include "kit/dataset/platform.h"

#include <functional>
#include <string>
#include <string_view>

// The platform's separator: '\' on Windows, '/' elsewhere.
inline constexpr char PathSeparator = kit::os::PathSeparator;

// The folder of the executable, always ending with the path separator. Set once by
// TDM1::DataModuleCreate; nothing reads it before.
extern std::string AppDir;

inline constexpr const char *DataFileName = "Te02data.dat";
inline constexpr const char *HtmlFileName = "Te02Lst.html";

// The folder part of an executable's full path, up to and including its last separator, with a
// separator appended when the path has none at its end (never doubled, so "/" stays "/" and
// "C:\" stays "C:\"). On Windows '/' counts as a separator too and becomes '\'.
std::string AppDirOf(std::string_view executablePath);

// The full path of the running executable, from the system rather than from argv[0] or the
// working directory; empty when the system cannot tell (on Linux when /proc cannot be read;
// Windows always tells).
std::string ExecutablePath();

// What the program can learn of its own path at start-up, the most trusted first.
struct ExecutableClues {
    std::string systemPath;  // ExecutablePath()
    std::string startPath;   // the path the program was started by (Linux: AT_EXECFN)
    std::string argv0;       // the first command-line argument, as the starter set it
    std::string workingDir;  // the working directory at start-up, empty when unknown
    std::string searchPath;  // PATH, where a bare program name was looked up
};

// The clues of this process; `argv0` may be null.
ExecutableClues GatherExecutableClues(const char *argv0);

// Turns a candidate path into the full path of the existing executable file it names (links
// resolved), or empty when it names none.
using ExecutableProbe = std::function<std::string(const std::string &candidate)>;
std::string ProbeExecutable(const std::string &candidate);

// The executable's full path from the clues: the system's answer when it has one, else the
// start path, else argv[0]. A relative path is taken from the working directory, and a bare name
// is looked up in the folders of the search path as the program's starter did. Every candidate
// but the system's must pass `probe`. Empty when no clue leads to the executable: the caller
// must then not guess a folder.
std::string FindExecutablePath(const ExecutableClues &clues, const ExecutableProbe &probe);

// FindExecutablePath over this process's clues and the real file system.
std::string FindExecutablePath(const char *argv0);
