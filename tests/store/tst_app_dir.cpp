// Where the program learns its own path: the system's answer, and when /proc cannot be read the
// start path and argv[0] resolved as the system resolved them, never a guessed folder.
#include "store/app_dir.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace {

// A file system of executables: candidate path -> the full path it leads to.
struct FakeFiles {
    // Maps a candidate path to the full path it resolves to; a candidate with no entry names no
    // executable.
    std::map<std::string, std::string> files;
    // Every candidate the probe was asked about, in order, so a test can check both the order and
    // where the search stopped.
    std::vector<std::string> probed;
    // The returned probe captures this, so the FakeFiles must outlive every call to it.
    ExecutableProbe probe()
    {
        return [this](const std::string &candidate) {
            probed.push_back(candidate);
            const auto found = files.find(candidate);
            // An empty string means no executable, as ProbeExecutable gives for a missing file.
            return found == files.end() ? std::string() : found->second;
        };
    }
};

struct Case {
    const char *name;
    // By position, as the cases use them: the system's answer, the start path, argv[0], the
    // working directory and PATH.
    ExecutableClues clues;
    std::map<std::string, std::string> files;
    std::string expected;
};

// Relative clues are joined to the working directory as they stand, as in
// "/home/u/./bin/Velistra". A bare argv[0] with PATH "/usr/local/bin:/opt/v:/usr/bin" probes
// /usr/local/bin/Velistra, finds nothing, and takes /opt/v/Velistra.
const Case kCases[] = {
    {"the system's answer is taken as it is",
     {"/opt/v/Velistra", "/elsewhere/Velistra", "x", "/", "/usr/bin"},
     {},
     "/opt/v/Velistra"},
    {"no /proc: the absolute start path",
     {"", "/opt/v/Velistra", "Velistra", "/home/u", "/usr/bin"},
     {{"/opt/v/Velistra", "/opt/v/Velistra"}, {"/usr/bin/Velistra", "/usr/bin/Velistra"}},
     "/opt/v/Velistra"},
    {"no /proc: a relative start path from the working directory, links resolved",
     {"", "./bin/Velistra", "./bin/Velistra", "/home/u", "/usr/bin"},
     {{"/home/u/./bin/Velistra", "/opt/v/Velistra"}},
     "/opt/v/Velistra"},
    {"a bare start path names a file of the working directory, not one in PATH",
     {"", "Velistra", "Velistra", "/home/u", "/usr/bin"},
     {{"/home/u/Velistra", "/home/u/Velistra"}, {"/usr/bin/Velistra", "/usr/bin/Velistra"}},
     "/home/u/Velistra"},
    {"a start path that names no file gives way to argv[0]",
     {"", "/dev/fd/3", "/opt/v/Velistra", "/", "/usr/bin"},
     {{"/opt/v/Velistra", "/opt/v/Velistra"}},
     "/opt/v/Velistra"},
    {"argv[0] with a folder, from the working directory",
     {"", "", "../v/Velistra", "/opt/x", "/usr/bin"},
     {{"/opt/x/../v/Velistra", "/opt/v/Velistra"}},
     "/opt/v/Velistra"},
    {"a bare argv[0]: the first PATH folder that holds it",
     {"", "", "Velistra", "/home/u", "/usr/local/bin:/opt/v:/usr/bin"},
     {{"/opt/v/Velistra", "/opt/v/Velistra"}, {"/usr/bin/Velistra", "/usr/bin/Velistra"}},
     "/opt/v/Velistra"},
    {"an empty PATH entry is the working directory, a relative one is below it",
     {"", "", "Velistra", "/home/u", "/usr/local/bin::bin"},
     {{"/home/u/Velistra", "/home/u/Velistra"}, {"/home/u/bin/Velistra", "/home/u/bin/Velistra"}},
     "/home/u/Velistra"},
    {"relative PATH entries need the working directory",
     {"", "", "Velistra", "", "bin::/opt/v"},
     {{"bin/Velistra", "/x/bin/Velistra"}, {"/opt/v/Velistra", "/opt/v/Velistra"}},
     "/opt/v/Velistra"},
    {"a bare argv[0] in no PATH folder",
     {"", "", "Velistra", "/home/u", "/usr/bin:/bin"},
     {{"/home/u/Velistra", "/home/u/Velistra"}},
     ""},
    {"relative clues without a working directory",
     {"", "bin/Velistra", "bin/Velistra", "", "/usr/bin"},
     {{"bin/Velistra", "/home/u/bin/Velistra"}},
     ""},
    {"no clue at all", {"", "", "", "/home/u", "/usr/bin"}, {}, ""},
    {"a relative system answer is no answer",
     {"Velistra", "", "", "/home/u", "/usr/bin"},
     {{"/home/u/Velistra", "/home/u/Velistra"}},
     ""},
};

}  // namespace

// Each case gets its own fake files, and its name is printed on a mismatch.
TEST(FindExecutablePath, FollowsTheCluesInOrderAndNeverGuesses)
{
    for (const Case &c : kCases) {
        FakeFiles fs{c.files, {}};
        EXPECT_EQ(FindExecutablePath(c.clues, fs.probe()), c.expected) << c.name;
    }
}

// /a holds nothing and /b holds the file, so /c must never be probed even though it holds one too.
TEST(FindExecutablePath, ProbesPathFoldersInOrderAndStopsAtTheFirstFound)
{
    FakeFiles fs{{{"/b/Velistra", "/b/Velistra"}, {"/c/Velistra", "/c/Velistra"}}, {}};
    EXPECT_EQ(FindExecutablePath({"", "", "Velistra", "/w", "/a:/b:/c"}, fs.probe()),
              "/b/Velistra");
    EXPECT_EQ(fs.probed, (std::vector<std::string>{"/a/Velistra", "/b/Velistra"}));
}

// Works on real files: an executable script, a non-executable data file, a symlink to the script
// and a folder with execute permission.
TEST(ProbeExecutable, AcceptsOnlyAnExecutableRegularFileAndResolvesLinks)
{
    TempDir dir;
    dir.write("prog", "#!/bin/sh\n");
    dir.write("data", "x");
    ::chmod(dir.path("prog").c_str(), 0755);
    ::chmod(dir.path("data").c_str(), 0644);
    std::filesystem::create_symlink(dir.path("prog"), dir.path("link"));
    std::filesystem::create_directory(dir.path("sub"));
    ::chmod(dir.path("sub").c_str(), 0755);
    const std::string real = ProbeExecutable(dir.path("prog"));
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.front(), '/');
    // The path through the folder, "..", and the link must lead to the same real path as the
    // script itself.
    EXPECT_EQ(ProbeExecutable(dir.path("sub/../link")), real);
    EXPECT_EQ(ProbeExecutable(dir.path("data")), "") << "not executable";
    EXPECT_EQ(ProbeExecutable(dir.path("sub")), "") << "a folder";
    EXPECT_EQ(ProbeExecutable(dir.path("none")), "");
}

TEST(FindExecutablePath, ThisProcessFindsItself)
{
    // "no-such-name" as argv[0] names no file, so the path must come from the system's answer or
    // the start path.
    const ExecutableClues clues = GatherExecutableClues("no-such-name");
    EXPECT_FALSE(clues.workingDir.empty());
    const std::string self = FindExecutablePath("no-such-name");
    EXPECT_EQ(self, ExecutablePath());
    // Without the system's answer the start path leads to the same file.
    ExecutableClues noProc = clues;
    // Clearing the system's answer forces the start-path clue; the result is compared with the
    // probed self path because the probe resolves links.
    noProc.systemPath.clear();
    EXPECT_EQ(FindExecutablePath(noProc, ProbeExecutable), ProbeExecutable(self));
}
