// The operating system's services that the rest of the program needs, in one small interface with
// a POSIX and a Win32 implementation (platform_posix.cpp, platform_win32.cpp), chosen when
// building. Paths are UTF-8 on every system; the Win32 side converts them to UTF-16 for the API.
//
// File sharing follows one rule on both systems: while a file is read others may read it but not
// write it, and while it is written nobody else may open it. Windows enforces this with share
// modes; POSIX systems have no such modes, so there the rule holds between programs that take the
// matching advisory locks (flock), as every copy of this program does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::os {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Windows accepts both slashes in a path; POSIX systems only '/'.
constexpr bool IsPathSeparator(char c) noexcept
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The position of the last separator in `path`, or npos.
std::size_t LastSeparator(std::string_view path) noexcept;

// The full path of the running executable, asked of the system (not argv[0], not the working
// directory); empty when the system cannot tell.
std::string ExecutablePath();

// The broken-down local time of `t`.
std::tm LocalTime(std::time_t t);

// A hint that `p` will be read soon.
inline void Prefetch(const void *p) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The system's last error code (errno, GetLastError) and its text for the user.
int LastError() noexcept;
std::string ErrorText(int code);

// Error codes that the portable code reports itself.
enum class Error { IsADirectory, NotFound };
int ErrorCode(Error e) noexcept;
bool IsNotFound(int code) noexcept;
bool IsAlreadyExists(int code) noexcept;
// The folder refuses new files (no right to write there, a read-only medium).
bool IsNoRightToCreate(int code) noexcept;
// Something other than a regular file or a folder (a named pipe, a device); no system code.
inline constexpr int NotARegularFile = -2;

// An open file, closed when destroyed.
class File {
public:
    File() noexcept = default;
    ~File() { close(); }
    // The handle moves; the one moved from is left closed. The same on every system: -1 is no
    // file descriptor and no HANDLE (INVALID_HANDLE_VALUE).
    File(File &&other) noexcept
        : handle_(std::exchange(other.handle_, -1))
        , mode_(other.mode_)
        , owner_(other.owner_)
        , group_(other.group_)
    {}
    File &operator=(File &&other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
            mode_ = other.mode_;
            owner_ = other.owner_;
            group_ = other.group_;
        }
        return *this;
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool isOpen() const noexcept;
    void close() noexcept;

    // Reads up to `size` bytes from `offset` on: the count read, 0 at the end, -1 on error (see
    // LastError). Several threads may read the same file at once.
    std::int64_t readAt(std::uint64_t offset, char *into, std::size_t size) noexcept;
    // Writes all of `bytes`; false on error or when the disk took less (see LastError).
    bool writeAll(std::string_view bytes) noexcept;
    // Writes the pieces one after the other (gather writes where the system has them).
    bool writeAll(std::span<const std::string_view> pieces) noexcept;
    // Flushes the file's data to the disk.
    bool flush() noexcept;
    // Flushes the data and what is needed to read it back (the size), not the other metadata.
    bool flushData() noexcept;
    // Cuts or extends the file to `size` bytes and puts the write position at its end.
    bool truncateAndSeekEnd(std::uint64_t size) noexcept;
    // The file's size in bytes, -1 on error.
    std::int64_t size() const noexcept;
    // What tells this file from others on its volume (FileFacts::identity); 0 on error.
    std::uint64_t identity() const noexcept;

private:
    friend File OpenToRead(const std::string &, int &, bool);
    friend File HoldToReplace(const std::string &, int &);
    friend File CreateTempFile(const std::string &, const File &, std::string &, int &);
    friend File CreateNewFile(const std::string &, unsigned, int &);
    friend File OpenToAppend(const std::string &, int &);
    friend File CreateOrTruncate(const std::string &, unsigned, int &);
    friend File TakeRunLock(const std::string &, bool, int &);
    friend File OpenToRewrite(const File &, const std::string &, int &);
    friend bool HandOnOwner(File &, const File &);
    friend bool PutInPlace(File &, std::string_view, File &, const std::string &, int &);
    explicit File(std::intptr_t handle) noexcept
        : handle_(handle)
    {}

    std::intptr_t handle_ = -1;       // a file descriptor or a HANDLE
    unsigned mode_ = 0644;            // POSIX permission bits, handed on to a replacement
    unsigned owner_ = 0, group_ = 0;  // POSIX owner, handed on likewise
};

bool IsRegularFile(const std::string &path);

// What tells one state of a file from another (after links).
struct FileFacts {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;    // last modification, nanoseconds since 1970
    std::uint64_t identity = 0;  // the inode, or Windows' file index
};
FileFacts FactsOf(const std::string &path);
// Something is at `path` (after links), or it cannot be looked at for another reason than a
// missing entry.
bool EntryExists(const std::string &path);
// A directory entry of that name exists, whatever it is (a link is not followed).
bool NameTaken(const std::string &path);
// The file's read and write permissions as POSIX bits (0666 for a writable file on Windows,
// 0444 for a read-only one); 0666 when it cannot be looked at.
unsigned PermissionsOf(const std::string &path);
void RemoveFile(const std::string &path) noexcept;
// The names of the regular files in `folder` (links not followed, so a link is none); empty when
// it cannot be read.
std::vector<std::string> RegularFilesIn(const std::string &folder);
// Makes the creation, removal or renaming of entries in the folder of `path` durable, where the
// system needs this asked separately.
void SyncFolderOf(const std::string &path) noexcept;

// Opens an existing regular file for reading; others may read it too, but not write it. Never
// waits (a named pipe is refused, not read). Not open on failure, with `error` set.
// `othersMayWrite`: a file that its one writer appends to while it is read (a journal); on
// POSIX the same as without, since such a writer takes no lock.
File OpenToRead(const std::string &path, int &error, bool othersMayWrite = false);

// Holds an existing file that is about to be replaced, so that nobody else may open it meanwhile.
// Not open, with `error` set, when the file is held by someone else, is a folder or may not be
// written; not open with `error` = 0 when there is no such file.
File HoldToReplace(const std::string &path, int &error);

// Creates a file at `path` for writing when nothing is there (IsAlreadyExists(error) when
// something is), with `permissions` (POSIX bits) less the umask.
File CreateNewFile(const std::string &path, unsigned permissions, int &error);

// Opens an existing file for writing (a journal being continued).
File OpenToAppend(const std::string &path, int &error);
// Creates a file for writing, or empties an existing one, with `permissions` for a new one.
File CreateOrTruncate(const std::string &path, unsigned permissions, int &error);

// Takes an exclusive lock for the whole run on an existing file or folder (`createFile`: on a
// file, created when missing), without changing it. The system drops it when the process ends,
// however it ends. A second lock of the same path conflicts, in this process too. Not open on
// failure: IsLockBusy(error) when someone else holds it.
//   POSIX: flock on the file or folder.
//   Windows: a folder by a named mutex of its path (a handle that shut others out of the folder
//   would stop programs from listing it); a file with LockFileEx.
File TakeRunLock(const std::string &path, bool createFile, int &error);
bool IsLockBusy(int code) noexcept;

// The folder of `path` without its trailing separator ("." for a bare name; the root keeps its
// separator, "C:\" too).
std::string FolderOf(const std::string &path);
// `path` with its links followed, when it exists; `path` itself otherwise.
std::string ResolvedPath(const std::string &path);
// The user's own folder for this program's files, with a trailing separator; not created:
// $XDG_DATA_HOME/velistra/ or ~/.local/share/velistra/ on POSIX, %LOCALAPPDATA%\velistra\ on
// Windows.
std::string UserDataDir();
// Creates `dir` (ending with a separator) and its missing parents, private to the user where the
// system allows; true when it exists as a folder afterwards.
bool MakeFolders(const std::string &dir);

// Makes a write beyond a file-size limit fail as an error rather than end the process (POSIX's
// SIGXFSZ). Call before writing files.
void PrepareForWrites() noexcept;

// Creates a new file "<path>.tmp-XXXXXX" in the folder of `path` that nobody else may open,
// with the permissions of `model` when it is open, else those a new file gets (0666 less the
// umask). Its name goes to `tempPath`.
File CreateTempFile(const std::string &path, const File &model, std::string &tempPath, int &error);

// Gives `file` the owner and group of `model` (POSIX); false when that is not allowed.
bool HandOnOwner(File &file, const File &model);

// Opens the file that `held` holds (named `path`) for rewriting it where it stands, from its
// start.
File OpenToRewrite(const File &held, const std::string &path, int &error);

// Puts the written and flushed `temp` file (named `tempPath`) in place of `path`, durably, and
// closes both handles. False with `error` set when the replacement failed; `path` is then as it
// was.
bool PutInPlace(File &temp, std::string_view tempPath, File &held, const std::string &path,
                int &error);

}  // namespace kit::os
