// Whole-file reading and safe writing through the platform layer: the bytes on disk, the sharing
// rules between two handles, and the messages of a save that cannot be made. Run natively and,
// cross-built, under Windows, where share modes and the system's error texts differ most.
#include "kit/dataset/file_io.h"
#include "kit/dataset/platform.h"
#include "tests/store/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

struct FileIo : ::testing::Test {
    TempDir dir;
    std::string path = dir.path("Te02data.dat");

    std::string read() const
    {
        const kit::FileBuffer buffer = kit::ReadWholeFile(path);
        return std::string(buffer.data.get(), buffer.size);
    }

    // The message of the FileError that `f` throws, or "" when it throws none.
    template <typename F> static std::string errorOf(F &&f)
    {
        try {
            f();
        } catch (const kit::FileError &e) {
            return e.what();
        }
        return {};
    }

    static void expectMessage(const std::string &message, const std::string &start)
    {
        ASSERT_EQ(message.rfind(start, 0), 0u) << message;
        const std::string reason = message.substr(start.size());
        EXPECT_FALSE(reason.empty()) << "the system's reason follows";
        // The system's texts end in a line break on Windows: it must not reach the message box.
        EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << message;
    }
};

// Every byte value, with the line endings and the bytes that text-mode I/O would change: CR LF,
// a lone LF and CR, Ctrl-Z (end of text for the Windows C runtime) and a NUL.
std::string everyByte()
{
    std::string bytes = "ditta\tnome\r\nCAFF\xC8\t\xE0\xE8\xEC\xF2\xF9\r\nlf\ncr\rz\x1Az\r\n";
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes + "\r\n";
}

}  // namespace

TEST_F(FileIo, WrittenAndReadBackByteForByte)
{
    const std::string bytes = everyByte();
    kit::WriteFileSafely(path, bytes);
    EXPECT_EQ(dir.read("Te02data.dat"), bytes) << "as another program reads it";
    EXPECT_EQ(read(), bytes);
    EXPECT_EQ(read().c_str()[bytes.size()], '\0') << "the buffer ends with a NUL";

    // A big file is read in two halves at once; they meet wherever its middle falls.
    std::string big;
    for (int i = 0; big.size() < (std::size_t(9) << 20); ++i)
        big += bytes + std::to_string(i);
    kit::WriteFileSafely(path, big);
    const kit::FileBuffer buffer = kit::ReadWholeFile(path);
    ASSERT_EQ(buffer.size, big.size());
    EXPECT_TRUE(std::string_view(buffer.data.get(), buffer.size) == big);
    EXPECT_EQ(buffer.data[buffer.size], '\0');

    kit::WriteFileSafely(path, "A\r\n");  // a shorter file replaces a longer one whole
    EXPECT_EQ(read(), "A\r\n");
    kit::WriteFileSafely(path, "");
    EXPECT_EQ(read(), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"}) << "no temporary file left";
}

// Paths are UTF-8 throughout; the Windows side must not hand them to the system's 8-bit API.
TEST_F(FileIo, AFolderWithAccentedLettersInItsName)
{
    const std::filesystem::path folder = std::filesystem::path(dir.path("")) / u8"Caffè Novità";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string utf8 =
        dir.path("Caff\xC3\xA8 Novit\xC3\xA0") + kit::os::PathSeparator + "T.dat";
    kit::WriteFileSafely(utf8, "x\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "T.dat"));
    EXPECT_TRUE(kit::FileExists(utf8));
    const kit::FileBuffer buffer = kit::ReadWholeFile(utf8);
    EXPECT_EQ(std::string(buffer.data.get(), buffer.size), "x\r\n");
}

TEST_F(FileIo, OnlyRegularFilesExist)
{
    EXPECT_FALSE(kit::FileExists(path));
    dir.write("Te02data.dat", "x");
    EXPECT_TRUE(kit::FileExists(path));
    std::filesystem::create_directory(dir.path("cartella"));
    EXPECT_FALSE(kit::FileExists(dir.path("cartella")));
}

// While the file is read, others may read it but nobody may write or replace it.
TEST_F(FileIo, AReadFileCanBeReadByOthersButNotWritten)
{
    dir.write("Te02data.dat", "old\r\n");
    int error = 0;
    kit::os::File reader = kit::os::OpenToRead(path, error);
    ASSERT_TRUE(reader.isOpen()) << kit::os::ErrorText(error);

    EXPECT_EQ(read(), "old\r\n") << "a second reader";
    kit::os::File writer = kit::os::HoldToReplace(path, error);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_NE(error, 0);
    expectMessage(errorOf([&] { kit::WriteFileSafely(path, "new\r\n"); }),
                  "Cannot create file \"" + path + "\". ");
#ifdef _WIN32
    // Share modes bind every program, not only those that take our locks.
    EXPECT_EQ(std::fopen(path.c_str(), "r+b"), nullptr) << "another program opening it to write";
    FILE *other = std::fopen(path.c_str(), "rb");
    EXPECT_NE(other, nullptr) << "another program opening it to read";
    if (other)
        std::fclose(other);
#endif
    reader.close();
    EXPECT_EQ(read(), "old\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
    kit::WriteFileSafely(path, "new\r\n");
    EXPECT_EQ(read(), "new\r\n") << "once the reader has gone";
}

// While the file is written, nobody else may open it, not even to read.
TEST_F(FileIo, AFileBeingWrittenCannotBeOpened)
{
    dir.write("Te02data.dat", "old\r\n");
    {
        kit::SafeFileWriter writer(path);
        writer.open();
        writer.write("new\r\n");
        expectMessage(errorOf([&] { read(); }), "Cannot open file \"" + path + "\". ");
        int error = 0;
        EXPECT_FALSE(kit::os::HoldToReplace(path, error).isOpen()) << "a second writer";
        EXPECT_NE(error, 0);
#ifdef _WIN32
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr) << "another program opening it";
#endif
        writer.sync();
        writer.commit();
    }
    EXPECT_EQ(read(), "new\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
}

// A writer given up before its commit leaves the old file and no temporary file.
TEST_F(FileIo, AnUncommittedWriteLeavesTheOldFile)
{
    dir.write("Te02data.dat", "old\r\n");
    {
        kit::SafeFileWriter writer(path);
        writer.open();
        writer.write("new\r\n");
        writer.sync();
    }
    EXPECT_EQ(read(), "old\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
}

// A rewrite in place with a rescue file, stopped at each step as a crash would stop it: the target
// is always either the old file or finished to the new one, never torn for good.
TEST_F(FileIo, ARewriteInPlaceIsFinishedFromItsRescueFileAfterAnInterruption)
{
    const std::string rescue = dir.path("salvataggio");
    const std::string oldText = "old, longer than the new text\r\n", newText = "new\r\n";
    enum class Stop { AfterWrite, AfterSync, MidCommit, Never };
    const struct {
        const char *what;
        Stop stop;
        std::string expected;
    } cases[] = {
        {"before the rescue file was on the disk", Stop::AfterWrite, oldText},
        {"with the rescue file on the disk, target untouched", Stop::AfterSync, newText},
        {"half-way through the target", Stop::MidCommit, newText},
        {"not at all", Stop::Never, newText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("Te02data.dat", oldText);
        const std::uint64_t identity = kit::os::FactsOf(path).identity;
        {
            kit::SafeFileWriter writer(path, rescue);
            writer.open(kit::SafeFileWriter::Placement::InPlace);
            writer.write(newText);
            if (c.stop != Stop::AfterWrite) {
                writer.sync();
                EXPECT_TRUE(writer.rescued());
                EXPECT_EQ(writer.newIdentity(), identity) << "the target keeps its identity";
            }
            if (c.stop == Stop::Never)
                writer.commit();
        }
        if (c.stop == Stop::AfterSync) {
            EXPECT_EQ(read(), oldText) << "the target is untouched until the commit";
        }
        if (c.stop == Stop::MidCommit)
            dir.write("Te02data.dat", "ne");  // what a crash in the middle may leave
        const bool interrupted = c.stop == Stop::AfterSync || c.stop == Stop::MidCommit;
        EXPECT_EQ(kit::FinishInterruptedRewrite(path, rescue), interrupted);
        EXPECT_EQ(read(), c.expected);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
        EXPECT_FALSE(kit::FinishInterruptedRewrite(path, rescue)) << "nothing is done twice";
    }
}

TEST_F(FileIo, SavesThatCannotBeMadeSayWhyAndKeepTheOldFile)
{
    std::filesystem::create_directory(dir.path("cartella"));
    const struct {
        const char *what;
        std::string target;
    } cases[] = {
        {"a folder that does not exist", dir.path("manca") + kit::os::PathSeparator + "T.dat"},
        {"a folder in the file's place", dir.path("cartella")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectMessage(errorOf([&] { kit::WriteFileSafely(c.target, "x"); }),
                      "Cannot create file \"" + c.target + "\". ");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("cartella")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("cartella")));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"cartella"}) << "no temporary file left";
}

TEST_F(FileIo, AReadOnlyFileIsNotReplaced)
{
    dir.write("Te02data.dat", "old\r\n");
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
#endif
    expectMessage(errorOf([&] { kit::WriteFileSafely(path, "new\r\n"); }),
                  "Cannot create file \"" + path + "\". ");
    EXPECT_EQ(read(), "old\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Te02data.dat"});
#ifdef _WIN32
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
#endif
}

TEST_F(FileIo, AMissingFileCannotBeOpened)
{
    expectMessage(errorOf([&] { read(); }), "Cannot open file \"" + path + "\". ");
    std::filesystem::create_directory(dir.path("cartella"));
    const std::string folder = dir.path("cartella");
    expectMessage(errorOf([&] { kit::ReadWholeFile(folder); }),
                  "Cannot open file \"" + folder + "\". ");
}

TEST(LocalTime, BreaksDownTheClockInTheLocalZone)
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = kit::os::LocalTime(now);
    std::tm copy = local;
    EXPECT_EQ(std::mktime(&copy), now) << "mktime reads local time back to the same instant";
    EXPECT_GE(local.tm_year, 120);
}
