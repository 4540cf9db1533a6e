/*
 * Tests how TDM1 loads and saves its tab-separated data file in the executable's folder, and how
 * AppDirOf and ExecutablePath find that folder. Each DataModule test builds a TDM1 on a fresh
 * TempDir through create(), which collects every reported message in errors. Most checks on the
 * files come only after the module is destroyed with reset(), because the tests expect the save to
 * happen at shutdown. The cases cover a first run, lossy and unreadable files, numbered copies and
 * recovery files that never replace earlier ones, a journal brought back after a crash, a failed
 * save and the lock that refuses a second copy on one directory. The POSIX-only cases fork a child
 * to stand for a second program or a crashed run.
 */
#include "hang_guard.h"
#include "kit/dataset/file_io.h"
#include "kit/dataset/platform.h"
#include "store/UDM1.h"
#include "store/app_dir.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The header a saved file is expected to begin with: seventeen field names joined by sixteen tabs
// and ended by CRLF. Checks use substr at kHeaderLine.size() to reach the first record.
const std::string kHeaderLine =
    "ditta\treparto\tnome\tcellulare1\tcellulare2\ttelefono1\ttelefono2\t"
    "fax1\tfax2\tlocalita\tprovincia\te_mail\tam_daore\tam_aore\t"
    "pm_daore\tpm_aore\tNumScad\r\n";

// Fixture that gives each test its own folder and a sink for the module's messages.
struct DataModule : ::testing::Test {
    // Its path("Velistra") is passed to TDM1 as the executable's path, so the data file is looked
    // for in this folder, and AppDir is expected to equal dir.dir().
    TempDir dir;
    // Messages in the order TDM1 reports them. Tests count them to tell a report made at start-up
    // from one made at shutdown.
    std::vector<std::string> errors;

    std::unique_ptr<TDM1> create()
    {
        // The callback captures this, so messages sent while the module is being destroyed still
        // reach errors, and checks can read them after reset().
        return std::make_unique<TDM1>(dir.path("Velistra"),
                                      [this](const std::string &m) { errors.push_back(m); });
    }

    // Appends one record with only ditta set and posts it. This is the single change the tests
    // make so that shutdown has something to write.
    static void addEntry(TDM1 &dm, const char *company)
    {
        // append() starts a new record in the table. The key test below expects that record to
        // begin empty, with numscad set.
        dm.ScadData.append();
        dm.ScadData.fieldByName("ditta").setAsString(company);
        dm.ScadData.post();
    }
};

}  // namespace

// Each case pairs an executable path with the folder AppDirOf must return, always ending in
// exactly one separator.
TEST(AppDirOf, IsTheFolderOfTheExecutableWithOneTrailingSeparator)
{
    struct Case {
        const char *executable, *folder;
    };
#ifdef _WIN32
    // On Windows, forward slashes come back as backslashes. A drive root keeps its single
    // separator. A bare file name gives a lone separator.
    const Case cases[] = {
        {"C:\\Programmi\\Velistra\\Velistra.exe", "C:\\Programmi\\Velistra\\"},
        {"C:\\Velistra.exe", "C:\\"},  // a drive's root: no second separator
        {"\\\\server\\share\\Velistra.exe", "\\\\server\\share\\"},
        {"C:/Programmi/Velistra/Velistra.exe", "C:\\Programmi\\Velistra\\"},
        {"C:\\Programmi/Velistra.exe", "C:\\Programmi\\"},
        {"C:\\Dati àè\\Velistra.exe", "C:\\Dati àè\\"},
        {"Velistra.exe", "\\"},
    };
#else
    // On POSIX only '/' separates. A bare name gives "/".
    const Case cases[] = {
        {"/opt/velistra/Velistra", "/opt/velistra/"},
        {"/Velistra", "/"},
        {"Velistra", "/"},
        {"/opt/a\\b/Velistra", "/opt/a\\b/"},  // a backslash is part of a POSIX name
    };
#endif
    // The executable is streamed after a failed check so the message names the failing case.
    for (const Case &c : cases)
        EXPECT_EQ(AppDirOf(c.executable), c.folder) << c.executable;
}

// Checks that ExecutablePath returns an absolute path to a file that exists.
TEST(ExecutablePath, ComesFromTheSystemNotTheWorkingDirectory)
{
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
#ifdef _WIN32
    // A size above 3 keeps both substr calls below inside the string.
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".exe") << path;
    EXPECT_EQ(AppDirOf(path).back(), '\\');
#else
    EXPECT_EQ(path.front(), '/');
#endif
    EXPECT_TRUE(kit::FileExists(path));
}

// Start-up is expected to leave the folder empty; the destructor then writes a file that holds
// only the header.
TEST_F(DataModule, FirstRunCreatesNothingUntilShutdownWritesTheHeader)
{
    auto dm = create();
    EXPECT_EQ(AppDir, dir.dir());
    EXPECT_TRUE(dm->ScadData.isOpen());
    // entries() lists everything in the folder. Empty means neither a data file nor any other file
    // has appeared before shutdown.
    EXPECT_TRUE(dir.entries().empty()) << "nothing is created at start-up";
    // Destroying the module is what triggers the save checked on the next line.
    dm.reset();
    EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine);
    EXPECT_TRUE(errors.empty());
}

// A loaded record and an appended one must both reach the file written at shutdown.
TEST_F(DataModule, LoadsTheFileBesideTheExecutableAndSavesChangesAtTheEnd)
{
    dir.write("Te02data.dat", kHeaderLine + "ACME\r\n");
    auto dm = create();
    ASSERT_EQ(dm->ScadData.recordCount(), 1u);
    addEntry(*dm, "BETA");
    dm.reset();
    const std::string file = dir.read("Te02data.dat");
    // A record with only ditta set keeps all sixteen tabs, so the six characters after the header
    // are "ACME" followed by two tabs.
    EXPECT_EQ(file.substr(kHeaderLine.size(), 6), "ACME\t\t");
    EXPECT_NE(file.find("\r\nBETA\t\t"), std::string::npos);
    // The header plus two records gives three line ends.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
}

// The new record's key must be the local time of the append, in the form yymmddHHMMSS.
TEST_F(DataModule, AnAppendStartsEmptyWithTheLocalTimeAsKey)
{
    auto dm = create();
    // Reading the clock before and after the append gives bounds that the key must fall between.
    const std::time_t before = std::time(nullptr);
    dm->ScadData.append();
    const std::time_t after = std::time(nullptr);
    const std::string key = dm->ScadData.fieldByName("numscad").asString();
    // Twelve characters: two digits each for year, month, day, hour, minute and second.
    ASSERT_EQ(key.size(), 12u);
    char lo[16], hi[16];
    const std::tm from = kit::os::LocalTime(before), to = kit::os::LocalTime(after);
    std::strftime(lo, sizeof lo, "%y%m%d%H%M%S", &from);
    std::strftime(hi, sizeof hi, "%y%m%d%H%M%S", &to);
    // Fixed-width digit strings compare in the same order as the times they stand for, so string
    // comparison bounds the key.
    EXPECT_GE(key, std::string(lo));
    EXPECT_LE(key, std::string(hi));
    EXPECT_EQ(dm->ScadData.fieldByName("ditta").asString(), "");
    // Cancelling the append leaves the table unchanged.
    dm->ScadData.cancel();
}

// A file that another open handle keeps from being read must be reported once and left untouched.
TEST_F(DataModule, AnUnreadableFileIsReportedAndNeverOverwritten)
{
    const std::string original = kHeaderLine + "ACME\r\n";
    dir.write("Te02data.dat", original);
    int error = 0;
    // The test expects this handle from kit to keep TDM1 from opening the file while it is held.
    kit::os::File writer = kit::os::HoldToReplace(dir.path("Te02data.dat"), error);
    ASSERT_TRUE(writer.isOpen()) << kit::os::ErrorText(error);
    auto dm = create();
    // The handle is closed after start-up, so the later read of the file and the shutdown save are
    // not blocked by it.
    writer.close();
    ASSERT_EQ(errors.size(), 1u);
    // rfind(prefix, 0) == 0 tests that the message begins with prefix.
    EXPECT_EQ(errors[0].rfind("Cannot open file \"" + dir.path("Te02data.dat") + "\". ", 0), 0u);
    EXPECT_TRUE(dm->ScadData.isOpen());
    EXPECT_EQ(dm->ScadData.recordCount(), 0u);
    // LoadFailed() reports the failed read even though the table is open and empty.
    EXPECT_TRUE(dm->LoadFailed());
    dm.reset();
    EXPECT_EQ(dir.read("Te02data.dat"), original) << "unchanged table: nothing is written";
    // No second message at shutdown, because nothing was changed.
    EXPECT_EQ(errors.size(), 1u);
}

// The data file must stay untouched, and an existing .recovered file must not be replaced, so the
// changes go to .recovered.2.
TEST_F(DataModule, ChangesAfterAFailedLoadGoToANumberedRecoveryFile)
{
    // A header of quoted names, which the module is expected to reject as not one of its files.
    const std::string original = "\"ditta\"\t\"nome\"\r\nACME\tROSSI\r\n";
    dir.write("Te02data.dat", original);
    // The first recovery name is already taken, which pushes the save to the next number.
    dir.write("Te02data.dat.recovered", "older");
    auto dm = create();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("non è un archivio della rubrica"), std::string::npos);
    addEntry(*dm, "NUOVA");
    dm.reset();
    EXPECT_EQ(dir.read("Te02data.dat"), original);
    EXPECT_EQ(dir.read("Te02data.dat.recovered"), "older");
    // kHeaderLine.size() + 5 covers the header and the five letters of NUOVA.
    EXPECT_EQ(dir.read("Te02data.dat.recovered.2").substr(0, kHeaderLine.size() + 5),
              kHeaderLine + "NUOVA");
    ASSERT_EQ(errors.size(), 2u);
    // The second message, sent at shutdown, must name the file that actually received the changes.
    EXPECT_NE(errors[1].find(dir.path("Te02data.dat.recovered.2")), std::string::npos) << errors[1];
}

namespace {

using namespace std::string_literals;

// The three bytes the UTF-8 cases put before their text.
const std::string kBom = "\xEF\xBB\xBF";
// A record with its first two fields set is followed by 15 tabs; with only one field set, it has
// all 16.
const std::string kTabs15(15, '\t');
const std::string kTabs16(16, '\t');

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Empties the folder between loop cases. remove_all also removes the folder that one case creates
// in place of the data file.
void removeEverythingIn(const TempDir &dir)
{
    for (const auto &name : dir.entries())
        std::filesystem::remove_all(dir.path(name));
}

}  // namespace

// A file that loaded with losses: one message at start-up says what is not kept; the first save
// keeps the file as it was beside the data file, never over an earlier copy, then saves as usual;
// the next run finds a file the table keeps whole and adds nothing.
TEST_F(DataModule, ALossyFileIsKeptBesideAtTheFirstSaveOnly)
{
    // For each case: the file to load, whether a .orig is already there, the line the start-up
    // message must contain, and the records expected after the header once saved.
    const struct {
        const char *name;
        std::string file;
        bool earlierCopy;  // a ".orig" from before is there already
        std::string told;
        std::string savedLines;
    } cases[] = {
        {"text after a NUL byte", kHeaderLine + "A\r\nB\0C\r\nD\r\n"s, true,
         "- 6 byte dopo un carattere NUL, che termina il testo (riga 3)",
         "A" + kTabs16 + "\r\nB" + kTabs16 + "\r\n"},
        {"a column that names no field", "ditta\tcolore\r\nA\tblu\r\n", false,
         "- 1 valore in una colonna che non corrisponde a nessun campo (riga 2)",
         "A" + kTabs16 + "\r\n"},
        {"values longer than their field", "provincia\r\nTORINO\r\nMI\r\nROMA\r\n", false,
         "- 2 valori più lunghi del loro campo, che vengono troncati (il primo alla riga 2)",
         kTabs16.substr(6) + "TO" + kTabs16.substr(10) + "\r\n" + kTabs16.substr(6) + "MI" +
             kTabs16.substr(10) + "\r\n" + kTabs16.substr(6) + "RO" + kTabs16.substr(10) + "\r\n"},
        {"a lone line that is a record", "ACME\tROSSI\r\n", false, "- l'unica riga del file", ""},
        {"a UTF-8 character without a Windows-1252 byte",
         kBom + "ditta\r\nSTUDIO \xCE\xA9\r\nCAFF\xC3\x88\r\n", false,
         "- 1 carattere senza equivalente in Windows-1252, sostituito da \"?\" (riga 2)",
         "STUDIO ?" + kTabs16 + "\r\nCAFF\xC8" + kTabs16 + "\r\n"},
    };
    // Full path of the data file, as the messages quote it.
    const std::string data = dir.path("Te02data.dat");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        removeEverythingIn(dir);
        errors.clear();
        dir.write("Te02data.dat", c.file);
        // With .orig already taken, the kept copy must go to .orig.2.
        if (c.earlierCopy)
            dir.write("Te02data.dat.orig", "an earlier copy");
        const std::string copy = c.earlierCopy ? "Te02data.dat.orig.2" : "Te02data.dat.orig";

        // Start-up must produce exactly one message that lists what is lost and names where the
        // original will be kept.
        auto dm = create();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Il file \"" + data +
                                      "\" contiene testo che la rubrica non può "
                                      "conservare:\n",
                                  0),
                  0u)
            << errors[0];
        EXPECT_TRUE(contains(errors[0], "\n" + c.told)) << errors[0];
        EXPECT_TRUE(contains(errors[0], "conservato invariato in \"" + dir.path(copy) + "\"."))
            << errors[0];
        // KeepsOriginal() is true while the first save still has to keep the file as it was.
        EXPECT_TRUE(dm->KeepsOriginal());
        EXPECT_FALSE(dm->LoadFailed());
        // Shutdown writes the copy and then the data file.
        dm.reset();
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(dir.read(copy), c.file) << "the original, byte for byte";
        EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine + c.savedLines);
        if (c.earlierCopy) {
            EXPECT_EQ(dir.read("Te02data.dat.orig"), "an earlier copy");
        }
        // The folder as it stands after the first save, to compare with after the second run.
        const auto after = dir.entries();

        // Second run on the file that was just saved. It must load whole, keep no copy, send no
        // message and leave the folder unchanged.
        dm = create();
        EXPECT_FALSE(dm->KeepsOriginal());
        dm.reset();
        EXPECT_EQ(errors.size(), 1u) << "the saved file loads whole";
        EXPECT_EQ(dir.entries(), after) << "nothing piles up run after run";
        EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine + c.savedLines);
    }
}

// A UTF-8 file with its mark, whose characters all have Windows-1252 bytes, loads with no message
// and is saved without a copy.
TEST_F(DataModule, AUtf8FileWithItsMarkLoadsItsLettersAndNeedsNoCopy)
{
    dir.write("Te02data.dat", kBom + "ditta\treparto\r\nCAFF\xC3\x88 L\xE2\x80\x99"
                                     "ANGOLO\tVENDITE\r\n");
    auto dm = create();
    EXPECT_TRUE(errors.empty()) << errors[0];
    // The table is expected to hold the text as Windows-1252 bytes.
    EXPECT_EQ(dm->ScadData.fieldByName("ditta").asString(), "CAFF\xC8 L\x92"
                                                            "ANGOLO");
    dm.reset();
    // With ditta and reparto set, the second value is followed by 15 tabs.
    EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine +
                                            "CAFF\xC8 L\x92"
                                            "ANGOLO\tVENDITE" +
                                            kTabs15 + "\r\n");
    // Only the data file is in the folder: no copy was kept.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
}

// A data file that cannot be read at all: never overwritten, no hang; entries added during the
// run go to a new file beside it, and the message says that it holds only those. With no change,
// nothing is written.
TEST_F(DataModule, AFileThatCannotBeReadIsNeverOverwrittenNorWaitedFor)
{
    // Path that each case below makes unreadable in its own way.
    const std::string data = dir.path("Te02data.dat");
    // A byte-order mark followed by two bytes per character. The module is expected to name this
    // form in its message.
    const std::string utf16 = "\xFF\xFE"
                              "d\0i\0t\0t\0a\0\r\0\n\0A\0C\0M\0E\0\r\0\n\0"s;
    // Shared by all cases. Only the locked case opens it, and it is closed after every run.
    kit::os::File held;  // the other program's hold on the file, while it has one
    const struct {
        const char *name;
        std::function<void()> make;
        std::string toldAtStart;
        std::function<void()> unchanged;
    } cases[] = {
    // Windows keeps named pipes out of folders (\\.\pipe\...): none can take the file's place.
#ifndef _WIN32
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(data.c_str(), 0644), 0); },
         "Cannot open file \"" + data + "\". ",
         [&] {
             // Checks with lstat that the pipe itself is still there and is still a FIFO.
             struct stat st {};
             EXPECT_TRUE(::lstat(data.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
         }},
#endif
        {"a folder",
         [&] {
             // A directory with the data file's name, holding one file so the test can show it was
             // left alone.
             std::filesystem::create_directory(data);
             dir.write("Te02data.dat" + std::string(1, kit::os::PathSeparator) + "inside", "x");
         },
         "Cannot open file \"" + data + "\". ",
         [&] {
             EXPECT_EQ(dir.read("Te02data.dat" + std::string(1, kit::os::PathSeparator) + "inside"),
                       "x");
         }},
        {"UTF-16", [&] { dir.write("Te02data.dat", utf16); },
         "Il file \"" + data + "\" è in formato UTF-16",
         [&] { EXPECT_EQ(dir.read("Te02data.dat"), utf16); }},
        {"locked by another program",
         [&] {
             dir.write("Te02data.dat", kHeaderLine + "ACME\r\n");
             int error = 0;
             // Kept open for the module's whole life. It is released at the close after the inner
             // block.
             held = kit::os::HoldToReplace(data, error);
             EXPECT_TRUE(held.isOpen()) << kit::os::ErrorText(error);
         },
         "Cannot open file \"" + data + "\". ",
         [&] { EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine + "ACME\r\n"); }},
    };
    for (const auto &c : cases) {
        // Each case runs twice: with no change, nothing must be written; with one entry, the entry
        // must go beside the file.
        for (const bool change : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (change ? ", one entry added" : ", no change"));
            removeEverythingIn(dir);
            errors.clear();
            c.make();
            {
                // Opening a FIFO for reading blocks until a writer appears. The guard covers the
                // module's whole life, from the start-up read to the shutdown save.
                HangGuard guard(10, c.name);
                auto dm = create();
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0].rfind(c.toldAtStart, 0), 0u) << errors[0];
                EXPECT_TRUE(dm->LoadFailed());
                EXPECT_EQ(dm->ScadData.recordCount(), 0u);
                if (change)
                    addEntry(*dm, "NUOVA");
                dm.reset();
            }
            // Released only after the module is gone, so unchanged() can read the file.
            held.close();
            c.unchanged();
            // With no change there must be no second message and no .recovered file.
            if (!change) {
                EXPECT_EQ(errors.size(), 1u);
                EXPECT_FALSE(std::filesystem::exists(dir.path("Te02data.dat.recovered")));
                continue;
            }
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_EQ(errors[1], "Il file \"" + data +
                                     "\" non è stato letto e non è stato sovrascritto. Le voci "
                                     "inserite in questa sessione sono state salvate in \"" +
                                     data + ".recovered\"");
            const std::string side = dir.read("Te02data.dat.recovered");
            // The side file holds the header and NUOVA's record: two line ends.
            EXPECT_EQ(side.substr(0, kHeaderLine.size() + 6), kHeaderLine + "NUOVA\t");
            EXPECT_EQ(std::count(side.begin(), side.end(), '\n'), 2);
        }
    }
}

// A run on an unreadable file that ends in a crash: the next run, on the file still unreadable,
// brings its entries back from the journal and puts them beside the file with its own, and the
// message says that the file holds both. (A named pipe and fork: POSIX only.)
#ifndef _WIN32
TEST_F(DataModule, EntriesOfACrashedRunOnAnUnreadableFileGoBesideItAtTheNextRun)
{
    // Both runs use a named pipe, so the file stays unreadable across the crash.
    const std::string data = dir.path("Te02data.dat");
    ASSERT_EQ(::mkfifo(data.c_str(), 0644), 0);
    // One guard covers the child's run and the second run.
    HangGuard guard(20, "two runs on a named pipe");
    const pid_t child = ::fork();
    // The child adds an entry and is killed, so no destructor or save runs. Only what the module
    // wrote during the run can survive.
    if (child == 0) {
        TDM1 dm(dir.path("Velistra"), {});
        addEntry(dm, "PRIMA");
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that the child died by a signal and did not exit normally.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto dm = create();
    addEntry(*dm, "SECONDA");
    dm.reset();
    // Three messages: the failed read, the entry brought back from the crashed run, and where both
    // entries were saved.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("Cannot open file \"" + data + "\". ", 0), 0u) << errors[0];
    EXPECT_TRUE(contains(errors[1], "recuperate 1 modifica")) << errors[1];
    EXPECT_EQ(errors[2], "Il file \"" + data +
                             "\" non è stato letto e non è stato sovrascritto. Le voci inserite in "
                             "questa sessione e quelle recuperate dalla sessione precedente sono "
                             "state salvate in \"" +
                             data + ".recovered\"");
    const std::string side = dir.read("Te02data.dat.recovered");
    EXPECT_TRUE(contains(side, "\r\nPRIMA\t") && contains(side, "\r\nSECONDA\t")) << side;
    // The header and two records: three line ends.
    EXPECT_EQ(std::count(side.begin(), side.end(), '\n'), 3);
    // Only the pipe and the side file remain in the folder.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Te02data.dat", "Te02data.dat.recovered"}))
        << "the pipe stays, the journal is gone";
}
#endif

// Without read permission the file is treated like any unreadable one. Root reads every file, so
// as root the run happens in a child process that has given up root. Windows has no write-only
// files to try this with.
#ifndef _WIN32
TEST_F(DataModule, AFileWithoutReadPermissionIsNeverOverwritten)
{
    const std::string original = kHeaderLine + "ACME\r\n";
    dir.write("Te02data.dat", original);
    // Mode 0200 gives the owner write permission but no read permission.
    ASSERT_EQ(::chmod(dir.path("Te02data.dat").c_str(), 0200), 0);
    // Returns a bool rather than using EXPECT, so the same check works in a forked child, where
    // only the exit code reaches the parent.
    const auto run = [&] {
        auto dm = create();
        addEntry(*dm, "NUOVA");
        dm.reset();
        return errors.size() == 2 && contains(errors[0], "Cannot open file") &&
               contains(errors[1], "Le voci inserite in questa sessione");
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(run()) << (errors.empty() ? "" : errors[0]);
    } else {
        // Opens the folder to everyone, so the child can create files in it once it no longer runs
        // as the owner.
        ASSERT_EQ(::chmod(dir.dir().c_str(), 0777), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Exit code 77 means the child could not give up root. The parent reads 77 as a reason
            // to skip.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(77);
            ::_exit(run() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "running as root and cannot give up root to lose read permission";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "no read error, or the entry not saved beside";
    }
    // Restores read permission for the checks that follow.
    ASSERT_EQ(::chmod(dir.path("Te02data.dat").c_str(), 0600), 0);
    EXPECT_EQ(dir.read("Te02data.dat"), original);
    EXPECT_TRUE(std::filesystem::exists(dir.path("Te02data.dat.recovered")));
}
#endif

// If the new file cannot be created at shutdown, the failure must be reported and the old file
// kept as it was.
TEST_F(DataModule, AFailedSaveIsReportedAndTheOldFileKept)
{
    dir.write("Te02data.dat", kHeaderLine);
    auto dm = create();
    addEntry(*dm, "ACME");
    int error = 0;
    // The test expects this open read handle to make creating the replacement fail.
    kit::os::File reader = kit::os::OpenToRead(dir.path("Te02data.dat"), error);
    ASSERT_TRUE(reader.isOpen()) << kit::os::ErrorText(error);
    dm.reset();
    // Closed after the save attempt, so the file can be read back.
    reader.close();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot create file \"", 0), 0u) << errors[0];
    EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine);
}

// The tests with a second process fork it; on Windows the copy in this same process stands for
// it, since the lock conflicts between two handles of one process too.
#ifndef _WIN32
namespace {

// A child process that opens the directory of `dir` and holds it until killed. Returns its pid
// once it holds the data module, or -1 when it failed.
pid_t holdInChild(const TempDir &dir)
{
    // The child writes one byte on this pipe once it holds the directory. The parent waits on it.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        try {
            // If the constructor throws, for example because the directory is already in use, the
            // child exits with 1 and never writes the byte.
            TDM1 dm(dir.path("Velistra"), {});
            const char ok = 1;
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(2);
            // Waits for signals forever, holding the module until SIGKILL.
            for (;;)
                ::pause();
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(ready[1]);
    char ok = 0;
    // The write end is closed in the parent, so if the child exits without writing, read returns 0
    // and held is false.
    const bool held = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    return held ? child : -1;
}

// Kills the child and waits for it, so its hold ends before the next step.
void killAndReap(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

#endif

TEST_F(DataModule, ASecondCopyOnTheSameDirectoryIsRefusedBeforeItReadsOrWrites)
{
    dir.write("Te02data.dat", kHeaderLine + "ACME\r\n");
    auto first = create();
    addEntry(*first, "BETA");
    try {
        // The result is discarded. Reaching FAIL means the second construction did not throw.
        create();
        FAIL() << "a second copy opened the directory";
    } catch (const DirectoryInUseError &error) {
        EXPECT_EQ(std::string(error.what()), "La rubrica \"" + dir.path("Te02data.dat") +
                                                 "\" è già aperta in un'altra copia del programma");
    }
    // The refused copy must not have written the file.
    EXPECT_EQ(dir.read("Te02data.dat"), kHeaderLine + "ACME\r\n") << "the refused copy wrote";
    first.reset();
    // The first copy's shutdown saved its entry.
    EXPECT_NE(dir.read("Te02data.dat").find("BETA"), std::string::npos);
    // Once the first copy is destroyed, the lock is free again.
    EXPECT_NO_THROW(create()) << "the lock ends with the copy that held it";
}

#ifndef _WIN32
TEST_F(DataModule, ALiveCopyElsewhereHoldsTheDirectoryAndAKilledOneNever)
{
    const pid_t child = holdInChild(dir);
    ASSERT_GT(child, 0);
    EXPECT_THROW(create(), DirectoryInUseError);
    // SIGKILL runs no cleanup in the child.
    killAndReap(child);  // as a crash or kill -9 would end it
    // A killed holder must not leave the directory locked.
    EXPECT_NO_THROW(create());
}

// Symbolic links need a privilege on Windows that a test run does not have.
TEST_F(DataModule, TwoProgramFoldersLinkedToOneDataFileShareOneLock)
{
    // A second program folder whose data file is a symbolic link to the first one's.
    TempDir other;
    dir.write("Te02data.dat", kHeaderLine);
    ASSERT_EQ(::symlink(dir.path("Te02data.dat").c_str(), other.path("Te02data.dat").c_str()), 0);
    auto first = create();
    // The lock follows the data file, not the folder, so the linked folder is refused.
    EXPECT_THROW(TDM1(other.path("Velistra"), {}), DirectoryInUseError);
}
#endif
