// What keeps the user's changes: the journal through a crash, failed saves, files changed or
// shared by others, links, permissions and leftovers of interrupted saves.
#include "kit/dataset/journal.h"
#include "kit/dataset/platform.h"
#include "store/UDM1.h"
#include "store/data_file.h"
#include "store/data_safety.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Checks that a data module (TDM1) keeps the user's changes through crashes, failed saves and
// interference by other programs. A fixed session of changes runs in a child process that kills
// itself. A fresh TDM1 on the same folder must then recover the journal, report through its
// message callback and save when it is destroyed. The fixture collects those messages in errors
// and builds the reference content by running the same session to a normal end in a separate
// folder. Other tests alter the journal with kit::JournalWriter, replace the data file between
// runs, or set permissions, umask and a file-size limit, then compare messages, file bytes and
// folder entries. kHeader is the 17-column, tab-separated, CRLF-ended header row that every row
// built below must match.
const std::string kHeader = "ditta\treparto\tnome\tcellulare1\tcellulare2\ttelefono1\ttelefono2\t"
                            "fax1\tfax2\tlocalita\tprovincia\te_mail\tam_daore\tam_aore\t"
                            "pm_daore\tpm_aore\tNumScad\r\n";

// Builds one row with the same 17 columns: 2 TABs after the company plus 14 more put key in the
// 17th column, NumScad, and leave columns 4 to 16 empty.
std::string line(const std::string &company, const std::string &key)
{
    return company + "\tREP\tNOME" + std::string(14, '\t') + key + "\r\n";
}

// Three rows with keys 1, 2 and 3; the session's numbers below start from these.
const std::string kStart = kHeader + line("ALFA", "1") + line("BETA", "2") + line("GAMMA", "3");

// A substring search over all messages; an empty vector gives false.
bool contains(const std::vector<std::string> &messages, const std::string &part)
{
    for (const auto &m : messages)
        if (m.find(part) != std::string::npos)
            return true;
    return false;
}

// One message per line, used only to make failure output readable.
std::string joined(const std::vector<std::string> &messages)
{
    std::string out;
    for (const auto &m : messages)
        out += m + "\n";
    return out;
}

// The user's data folder of the program, pointed into a test folder.
void setUserDataHome(const std::string &dir)
{
#ifdef _WIN32
    ::_putenv_s("LOCALAPPDATA", dir.c_str());
#else
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
#endif
}

// What a run that gets killed does before it dies.
enum class KilledRun { Session, OneMoreEntry };

// Declared ahead because the POSIX runKilled calls it in the forked child, while its body needs
// Safety::session, which is defined later.
void runThenDie(TDM1 &dm, KilledRun what);

#ifdef _WIN32
// Windows has no fork: the test program runs itself again with only SafetyChild.Run, told by the
// environment where and what to run, and that copy ends itself with TerminateProcess, which like
// SIGKILL runs no destructor and saves nothing.
constexpr const char *kChildDir = "VELISTRA_TEST_KILLED_RUN_DIR";
// The child inherits the environment set here, which is how it learns the folder and which
// KilledRun to perform.
constexpr const char *kChildWhat = "VELISTRA_TEST_KILLED_RUN_WHAT";

void runKilled(const TempDir &dir, KilledRun what)
{
    ::_putenv_s(kChildDir, dir.dir().c_str());
    ::_putenv_s(kChildWhat, std::to_string(static_cast<int>(what)).c_str());
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // The filter makes the copy run only SafetyChild.Run, not the whole suite again.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=SafetyChild.Run";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &child));
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    ::_putenv_s(kChildDir, "");
    // TerminateProcess in runThenDie gives exit code 9, so any other code means the child skipped,
    // failed or returned before it got there.
    EXPECT_EQ(status, 9u) << "the run did not get as far as its end";
}
#else
void runKilled(const TempDir &dir, KilledRun what)
{
    // The child never returns from this branch: runThenDie ends it with SIGKILL, so no destructor
    // saves and only the journal keeps the changes.
    const pid_t child = ::fork();
    if (child == 0) {
        // No message callback: the killed run's messages are not checked.
        TDM1 dm(dir.path("Velistra"), {});
        runThenDie(dm, what);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A normal exit would mean the child got past the kill and so had a chance to save.
    ASSERT_TRUE(WIFSIGNALED(status));
}
#endif

// Fixture: dir holds the data file, userData stands in for the user's data folder, where rescue
// files and relocated journals go, and errors gathers every message the data modules report.
struct Safety : ::testing::Test {
    TempDir dir;
    TempDir userData;
    std::vector<std::string> errors;

    // This must run before any TDM1 is made, so that nothing touches the real user data folder.
    void SetUp() override { setUserDataHome(userData.dir()); }

    // The data file is saved when the module is destroyed, so create().reset() is a full start
    // followed by a close and save.
    std::unique_ptr<TDM1> create(const TempDir &where)
    {
        return std::make_unique<TDM1>(where.path("Velistra"),
                                      [this](const std::string &m) { errors.push_back(m); });
    }
    std::unique_ptr<TDM1> create() { return create(dir); }

    // The same session every time: an entry added, one edited, one deleted, one more added.
    static void session(TDM1 &dm)
    {
        // Net effect on the three start rows: append DELTA (4 rows), edit row 0, delete row 1 (3
        // rows), append EPSILON (4 rows), four changes in all, the counts the recovery tests
        // expect.
        auto &t = dm.ScadData;
        t.append();
        t.fieldByName("ditta").setAsString("DELTA");
        t.fieldByName("NumScad").setAsString("4");
        t.post();
        t.moveTo(0);
        t.edit();
        t.fieldByName("nome").setAsString("CAMBIATO");
        t.post();
        t.moveTo(1);
        t.deleteCurrent();
        t.append();
        t.fieldByName("ditta").setAsString("EPSILON");
        t.fieldByName("NumScad").setAsString("5");
        t.post();
    }

    // What the data file holds after the session run to its normal end.
    std::string expectedAfterSession()
    {
        // A separate folder, so the reference run never sees a journal or other leftovers in dir.
        TempDir clean;
        clean.write("Te02data.dat", kStart);
        {
            // The inner scope destroys dm, and so saves, before the file is read back.
            TDM1 dm(clean.path("Velistra"), {});
            session(dm);
        }
        return clean.read("Te02data.dat");
    }

    // Runs the session in a child process that is then killed, as a crash would end it.
    void sessionKilled() { runKilled(dir, KilledRun::Session); }
};

// OneMoreEntry adds one row, ZETA; either way the process then ends itself without running
// destructors.
void runThenDie(TDM1 &dm, KilledRun what)
{
    if (what == KilledRun::Session) {
        Safety::session(dm);
    } else {
        dm.ScadData.append();
        dm.ScadData.fieldByName("ditta").setAsString("ZETA");
        dm.ScadData.post();
    }
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#else
    ::kill(::getpid(), SIGKILL);
#endif
}

}  // namespace

#ifdef _WIN32
TEST(SafetyChild, Run)
{
    const char *where = std::getenv(kChildDir);
    const char *what = std::getenv(kChildWhat);
    // A plain run of the suite has no such environment, so this case skips unless runKilled
    // started it.
    if (!where || !*where || !what)
        GTEST_SKIP() << "only run by a test, as the run that gets killed";
    TDM1 dm(std::string(where) + "Velistra", {});
    runThenDie(dm, static_cast<KilledRun>(std::atoi(what)));
}
#endif

// Four changes are journalled, recovered once at the next start, saved at its close, and not
// reported again by the start after that.
TEST_F(Safety, EveryConfirmedChangeOfAKilledRunComesBackOnceAndIsSavedByTheNextRun)
{
    dir.write("Te02data.dat", kStart);
    sessionKilled();
    EXPECT_EQ(dir.read("Te02data.dat"), kStart) << "the data file is written only at the end";
    EXPECT_TRUE(std::filesystem::exists(dir.path("Te02data.dat.journal")));

    // The start recovers and reports, and the close saves the recovered rows and removes the
    // journal.
    create().reset();
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Sono state recuperate 4 modifiche della sessione precedente, che non "
                          "era stata chiusa correttamente. Saranno salvate alla chiusura del "
                          "programma."});
    EXPECT_EQ(dir.read("Te02data.dat"), expectedAfterSession());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"}) << "the journal is gone";

    errors.clear();
    // A start with no journal left must report nothing.
    create().reset();
    EXPECT_TRUE(errors.empty()) << "nothing is recovered twice: " << joined(errors);
}

// Keeps the journal through a hard link and kills with fork: POSIX only.
#ifndef _WIN32
TEST_F(Safety, ACrashAfterTheSaveButBeforeTheJournalWentNeitherReplaysNorWarns)
{
    dir.write("Te02data.dat", kStart);
    sessionKilled();
    // A hard link keeps the journal as the save leaves it just before removing it.
    ASSERT_EQ(::link(dir.path("Te02data.dat.journal").c_str(), dir.path("kept").c_str()), 0);
    // Saving removes the journal's name, but the hard link made above still holds its last
    // contents.
    create().reset();
    const std::string saved = dir.read("Te02data.dat");
    ASSERT_EQ(saved, expectedAfterSession());
    // Puts the journal back as if the crash had fallen between the save and the journal's removal.
    std::filesystem::rename(dir.path("kept"), dir.path("Te02data.dat.journal"));

    errors.clear();
    {
        auto dm = create();
        // Four rows, not eight: the journal's changes are recognised as already in the saved file.
        EXPECT_EQ(dm->ScadData.recordCount(), 4u) << "nothing is applied twice";
    }
    EXPECT_TRUE(errors.empty()) << joined(errors);
    EXPECT_EQ(dir.read("Te02data.dat"), saved);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
}
#endif

// The run after a killed one saves in place (its folder takes no new files) and is killed itself
// half-way through that rewrite, after its content reached the rescue file and the journal noted
// the save: the next start finishes the rewrite, and the journal, whose changes are in it, goes.
struct InterruptedRewrite : Safety {
    // expected is the content after a normal session end; rescue is the path of the rescue file
    // for the data file.
    std::string expected, rescue;

    void SetUp() override
    {
        Safety::SetUp();
        dir.write("Te02data.dat", kStart);
        sessionKilled();
        expected = expectedAfterSession();
        // The rescue file lives in the user data folder, so that folder must exist before writing
        // to it.
        rescue = RescuePathFor(dir.path("Te02data.dat"));
        ASSERT_TRUE(MakeUserDataDir());
        kit::WriteFileSafely(rescue, expected);
        // Keeps only the first half of the bytes, as a rewrite cut off half-way would leave them.
        dir.write("Te02data.dat", expected.substr(0, expected.size() / 2));  // torn
        const std::string journal = dir.path("Te02data.dat.journal");
        // The writer continues after validSize, so the note follows the last complete entry.
        const kit::JournalContents contents = kit::ReadJournal(journal);
        // The note records the full saved size and the identity of the data file as it is now,
        // which lets the next start tell this torn file apart from a different file.
        kit::JournalWriter(journal, contents.binding, contents.validSize)
            .append({kit::JournalEntry::Kind::Note,
                     {},
                     {"saved", std::to_string(expected.size()),
                      std::to_string(kit::os::FactsOf(dir.path("Te02data.dat")).identity)}});
    }
};

// Finishing the rewrite copies the rescue content into place, so the journal is not replayed on
// top of it: four rows and one message.
TEST_F(InterruptedRewrite, IsFinishedAtTheNextStartAndNothingIsAppliedTwice)
{
    {
        auto dm = create();
        EXPECT_EQ(dm->ScadData.recordCount(), 4u);
    }
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_NE(errors[0].find("è stato completato"), std::string::npos) << errors[0];
    EXPECT_EQ(dir.read("Te02data.dat"), expected);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"}) << "the journal is gone";
    EXPECT_FALSE(std::filesystem::exists(rescue));
}

TEST_F(InterruptedRewrite, ThatCannotBeFinishedKeepsTheTornFileUnreadAndTheRescueFile)
{
    int error = 0;
    // The test expects this open handle to keep the next start from completing the rewrite.
    kit::os::File held = kit::os::OpenToRead(dir.path("Te02data.dat"), error);
    ASSERT_TRUE(held.isOpen());
    const std::string torn = dir.read("Te02data.dat");
    {
        auto dm = create();
        // The torn half is neither loaded nor overwritten, and the message names the rescue file
        // that holds the full content.
        EXPECT_TRUE(dm->LoadFailed());
        EXPECT_EQ(dm->ScadData.recordCount(), 0u) << "a torn file is not loaded";
    }
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("conservato in \"" + rescue + "\""), std::string::npos) << errors[0];
    EXPECT_EQ(dir.read("Te02data.dat"), torn);
    EXPECT_TRUE(std::filesystem::exists(rescue));

    // Once the handle is released, a later start finishes the rewrite and removes the rescue file.
    held.close();
    errors.clear();
    create().reset();
    EXPECT_TRUE(contains(errors, "è stato completato")) << joined(errors);
    EXPECT_EQ(dir.read("Te02data.dat"), expected);
    EXPECT_FALSE(std::filesystem::exists(rescue));
}

TEST_F(Safety, AJournalThatFailsHalfWayOnALossyFileIsKeptAsideAndTheLossToldOnce)
{
    // The extra row has 17 TABs, so 19 fields against 17 header columns; the first of the two
    // expected messages comes from this row.
    dir.write("Te02data.dat", kStart + "DITTA\tREP\tNOME" + std::string(15, '\t') + "9\textra\r\n");
    sessionKilled();
    // A change that no longer fits the file after the good ones.
    const std::string journal = dir.path("Te02data.dat.journal");
    const kit::JournalContents contents = kit::ReadJournal(journal);
    // An Edit entry after the valid ones, which the test comment says no longer fits the file.
    kit::JournalWriter(journal, contents.binding, contents.validSize)
        .append({kit::JournalEntry::Kind::Edit, {77}, {"X"}});
    {
        auto dm = create();
        // Four rows are the file as written, 3 plus the extra row, not the 5 a full replay of the
        // session would give, so nothing is half-applied.
        EXPECT_EQ(dm->ScadData.recordCount(), 4u) << "the file as it is, nothing half-applied";
    }
    // Exactly two messages: the first is not about the journal, and only the second reports it as
    // not applied.
    ASSERT_EQ(errors.size(), 2u) << joined(errors);
    EXPECT_NE(errors[1].find("non è stato applicato"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[0].find("non è stato applicato"), std::string::npos) << errors[0];
}

TEST_F(Safety, ChangesAfterARecoveryJoinTheSameJournal)
{
    dir.write("Te02data.dat", kStart);
    sessionKilled();
    // A second run that recovers, adds one more entry and is killed too.
    runKilled(dir, KilledRun::OneMoreEntry);
    auto dm = create();
    EXPECT_TRUE(contains(errors, "recuperate 5 modifiche")) << joined(errors);
    // 3 start rows, plus 1 net from the session, plus ZETA, gives 5.
    EXPECT_EQ(dm->ScadData.recordCount(), 5u);
}

TEST_F(Safety, AJournalThatDoesNotFitTheDataFileIsKeptAsideAndNeverReplayed)
{
    dir.write("Te02data.dat", kStart);
    sessionKilled();
    // Another program rewrites the file before the next start.
    const std::string theirs = kHeader + line("OTHER", "9");
    // The journal was written against kStart, and the file now holds a single different row.
    dir.write("Te02data.dat", theirs);
    {
        auto dm = create();
        EXPECT_EQ(dm->ScadData.recordCount(), 1u);
    }
    // The journal is renamed beside the data file with this suffix instead of being replayed or
    // deleted.
    const std::string aside = dir.path("Te02data.dat.journal.non-applicato");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("non è stato applicato"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(aside), std::string::npos) << "the message says where it is";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(dir.read("Te02data.dat"), theirs);
}

// Permission bits, the umask and the file-size limit are POSIX's; Windows does not enforce a
// read-only folder.
#ifndef _WIN32
// Faults met at the save, each through the data module as the program runs it.
TEST_F(Safety, FaultsAtTheSave)
{
    // Some cases need permission bits to stop the process and others need the power to change
    // owners, so the effective user decides which cases run.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *name;
        // Each case gets a fresh folder holding kStart; before runs before the module opens it.
        std::function<void(TempDir &)> before;  // sets the scene, before the run
        // during runs after the session but while the module still exists, so before its
        // destructor saves.
        std::function<void(TempDir &)> during;  // while the directory is open
        std::function<void(TempDir &, const std::vector<std::string> &)> check;
        bool needsNonRoot = false;
        bool needsRoot = false;
    };
    // Shared by reference between the first case's lambdas: during opens it and check closes it.
    kit::os::File held;
    const std::string expected = expectedAfterSession();
    const std::vector<Case> cases = {
        {"file held by another program: reported, kept, recovered at the next start",
         [](TempDir &) {},
         [&](TempDir &d) {
             int error = 0;
             held = kit::os::OpenToRead(d.path("Te02data.dat"), error);
         },
         [&](TempDir &d, const std::vector<std::string> &messages) {
             ASSERT_EQ(messages.size(), 1u);
             // The message must begin with this text and later say the changes will be recovered
             // at the next start.
             EXPECT_EQ(messages[0].rfind("Cannot create file \"" + d.path("Te02data.dat"), 0), 0u)
                 << messages[0];
             EXPECT_NE(messages[0].find("saranno recuperate al prossimo avvio"), std::string::npos)
                 << messages[0];
             EXPECT_EQ(d.read("Te02data.dat"), kStart);
             held.close();
             // Clearing errors here is why the loop hands check a copy of the messages.
             errors.clear();
             create(d).reset();
             EXPECT_TRUE(contains(errors, "recuperate 4 modifiche")) << joined(errors);
             EXPECT_EQ(d.read("Te02data.dat"), expected);
         }},
        {"read-only file: reported, kept, recovered once it may be written",
         [](TempDir &d) { ::chmod(d.path("Te02data.dat").c_str(), 0444); },
         {},
         [&](TempDir &d, const std::vector<std::string> &messages) {
             ASSERT_EQ(messages.size(), 1u);
             EXPECT_NE(messages[0].find("saranno recuperate"), std::string::npos) << messages[0];
             EXPECT_EQ(d.read("Te02data.dat"), kStart);
             ::chmod(d.path("Te02data.dat").c_str(), 0644);
             // A start with the file writable again recovers the journal and saves it.
             create(d).reset();
             EXPECT_EQ(d.read("Te02data.dat"), expected);
         },
         true},
        {"changed by another program meanwhile: theirs kept, ours beside it",
         {},
         [](TempDir &d) { d.write("Te02data.dat", kHeader + line("THEIRS", "7")); },
         [&](TempDir &d, const std::vector<std::string> &messages) {
             EXPECT_EQ(d.read("Te02data.dat"), kHeader + line("THEIRS", "7"));
             // The module's content goes to a .conflitto file beside theirs, and with it saved
             // there the journal is removed.
             EXPECT_EQ(d.read("Te02data.dat.conflitto"), expected);
             ASSERT_EQ(messages.size(), 1u);
             EXPECT_NE(messages[0].find(d.path("Te02data.dat.conflitto")), std::string::npos);
             EXPECT_FALSE(std::filesystem::exists(d.path("Te02data.dat.journal")));
         }},
        {"removed by another program meanwhile: saved at its place again",
         {},
         [](TempDir &d) { std::filesystem::remove(d.path("Te02data.dat")); },
         [&](TempDir &d, const std::vector<std::string> &messages) {
             EXPECT_TRUE(messages.empty()) << joined(messages);
             EXPECT_EQ(d.read("Te02data.dat"), expected);
             EXPECT_EQ(d.entries(), std::vector<std::string>{"Te02data.dat"});
         }},
        {"a symbolic link stays and its target gets the content",
         [](TempDir &d) {
             std::filesystem::create_directory(d.path("real"));
             std::filesystem::rename(d.path("Te02data.dat"), d.path("real/data.dat"));
             // A relative target, resolved from the link's folder.
             std::filesystem::create_symlink("real/data.dat", d.path("Te02data.dat"));
         },
         {},
         [&](TempDir &d, const std::vector<std::string> &messages) {
             EXPECT_TRUE(messages.empty()) << joined(messages);
             EXPECT_TRUE(std::filesystem::is_symlink(d.path("Te02data.dat")));
             EXPECT_EQ(d.read("real/data.dat"), expected);
         }},
        {"the mode of an existing file is kept",
         [](TempDir &d) { ::chmod(d.path("Te02data.dat").c_str(), 0640); },
         {},
         [&](TempDir &d, const std::vector<std::string> &) {
             struct stat st {};
             ::stat(d.path("Te02data.dat").c_str(), &st);
             // Only the permission and special bits are compared; the file type bits are masked
             // off.
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_EQ(d.read("Te02data.dat"), expected);
         }},
        {"owner and group of an existing file are kept",
         [](TempDir &d) { ASSERT_EQ(::chown(d.path("Te02data.dat").c_str(), 4321, 4321), 0); },
         {},
         [&](TempDir &d, const std::vector<std::string> &) {
             struct stat st {};
             ::stat(d.path("Te02data.dat").c_str(), &st);
             EXPECT_EQ(st.st_uid, 4321u);
             EXPECT_EQ(st.st_gid, 4321u);
             EXPECT_EQ(d.read("Te02data.dat"), expected);
         },
         false,
         true},
        {"a writable file in a read-only folder is rewritten in place",
         [](TempDir &d) { ::chmod(d.dir().c_str(), 0555); },
         {},
         [&](TempDir &d, const std::vector<std::string> &messages) {
             ::chmod(d.dir().c_str(), 0755);
             EXPECT_TRUE(messages.empty()) << joined(messages);
             EXPECT_EQ(d.read("Te02data.dat"), expected);
             EXPECT_EQ(d.entries(), std::vector<std::string>{"Te02data.dat"});
             EXPECT_FALSE(std::filesystem::exists(RescuePathFor(d.path("Te02data.dat"))));
         },
         true},
        {"leftovers of interrupted saves go, look-alikes stay",
         [](TempDir &d) {
             // Of these four, only Te02data.dat.tmp-Ab12Z9 is expected to be removed; the short
             // suffix, the other name and the extra suffix stay.
             for (const char *name : {"Te02data.dat.tmp-Ab12Z9", "Te02data.dat.tmp-short",
                                      "Other.dat.tmp-Ab12Z9", "Te02data.dat.tmp-Ab12Z9.keep"})
                 d.write(name, "x");
         },
         {},
         [&](TempDir &d, const std::vector<std::string> &) {
             EXPECT_EQ(d.entries(), (std::vector<std::string>{
                                        "Other.dat.tmp-Ab12Z9", "Te02data.dat",
                                        "Te02data.dat.tmp-Ab12Z9.keep", "Te02data.dat.tmp-short"}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A skipped case is printed in gtest's style but does not fail or skip the whole test.
        if ((c.needsNonRoot && root) || (c.needsRoot && !root)) {
            std::cout << "[  SKIPPED ] " << c.name
                      << (root ? ": permission bits do not stop root"
                               : ": only root may hand a file to another owner")
                      << "\n";
            continue;
        }
        TempDir d;
        d.write("Te02data.dat", kStart);
        if (c.before)
            c.before(d);
        errors.clear();
        {
            auto dm = create(d);
            session(*dm);
            if (c.during)
                c.during(d);
        }
        // A copy, because check may clear errors while it reads the messages.
        const auto messages = errors;
        c.check(d, messages);
    }
}

TEST_F(Safety, ANewFileFollowsTheUmask)
{
    // No data file is written first, so the close creates a new one; the expected 0640 is 0666
    // with the umask's 027 bits cleared.
    const mode_t old = ::umask(027);
    create().reset();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("Te02data.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Safety, AFileSizeLimitGivesTheWriteErrorAndNoDeathNorTemporaryFile)
{
    // The save outgrows the limit; the journal of the run's few changes does not.
    std::string start = kHeader;
    // Keys 0 to 9 give 30-byte rows, 10 to 99 give 31 and 100 to 119 give 32: 3730 bytes plus the
    // 140-byte header is 3870, leaving 226 under the limit.
    for (int i = 0; i < 120; ++i)
        start += line("ALFA", std::to_string(i));
    ASSERT_LT(start.size(), 4096u);
    dir.write("Te02data.dat", start);
    const pid_t child = ::fork();
    if (child == 0) {
        // RLIMIT_FSIZE caps every file this child writes, the saved file and the journal alike.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<std::string> messages;
        {
            TDM1 dm(dir.path("Velistra"), [&](const std::string &m) { messages.push_back(m); });
            // Ten 50-character values push the save past the 226 spare bytes, while the journal of
            // ten short changes stays under 4096.
            for (int i = 0; i < 10; ++i) {
                dm.ScadData.append();
                dm.ScadData.fieldByName("ditta").setAsString(std::string(50, 'A' + i % 26));
                dm.ScadData.post();
            }
        }
        ::_exit(messages.size() == 1 && messages[0].rfind("Stream write error", 0) == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The default action of SIGXFSZ ends the process, so a normal exit shows the save reported the
    // failed write instead of dying.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the message is not the write error";
    // The failed save leaves the original bytes and the journal, and no temporary file.
    EXPECT_EQ(dir.read("Te02data.dat"), start);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Te02data.dat", "Te02data.dat.journal"}))
        << "no temporary file is left, the journal keeps the changes";
}

TEST_F(Safety, AJournalGoesToTheUserDataFolderWhenTheProgramFolderIsReadOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    dir.write("Te02data.dat", kStart);
    ::chmod(dir.dir().c_str(), 0555);
    // The killed run cannot create its journal in dir, so it writes it in the user data folder
    // instead.
    sessionKilled();
    ::chmod(dir.dir().c_str(), 0755);
    // Nothing was left in the program folder, yet the next start below still finds and recovers
    // the four changes.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
    create().reset();
    EXPECT_TRUE(contains(errors, "recuperate 4 modifiche")) << joined(errors);
    EXPECT_EQ(dir.read("Te02data.dat"), expectedAfterSession());
}

#endif

TEST(SavePieces, AreTheFileTextByteForByte)
{
    // Line ends of every kind, a blank line, values cut at their width, then edits, deletes,
    // appends and a value holding a TAB: the pieces must join to exactly the built text.
    TempDir dir;
    // Rows end in CRLF, LF and CR, a blank line follows, one value is 70 characters and the last
    // row has no line end.
    dir.write("d.dat", "ditta\tnome\tNumScad\r\nA\tN1\t1\nB\tN2\t2\rC\tN3\t3\r\n\r\nD\t" +
                           std::string(70, 'x') + "\t5\r\nE\tN6\t6");
    kit::MemTable table(ContactFieldDefs(), ContactField::Key, ContactField::RecId);
    table.open();
    LoadDataFile(table, dir.path("d.dat"));
    // Joining every piece must give exactly the text DataFileText builds for the same table.
    const auto check = [&](const char *step) {
        std::string text;
        for (const auto piece : DataFilePiecesOf(table).pieces)
            text += piece;
        EXPECT_EQ(text, DataFileText(table)) << step;
    };
    check("as loaded");
    table.moveTo(2);
    table.edit();
    table.fieldByName("nome").setAsString("TAB\tINSIDE");
    table.post();
    table.moveTo(0);
    table.deleteCurrent();
    table.append();
    table.fieldByName("ditta").setAsString("NEW");
    table.post();
    check("after changes");
    // The saved file must also match that text byte for byte.
    SaveDataFile(table, dir.path("d.dat"));
    EXPECT_EQ(dir.read("d.dat"), DataFileText(table));
}
