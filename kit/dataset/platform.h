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
#include <string>
#include <string_view>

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

// An open file, closed when destroyed.
class File {
public:
    File() noexcept = default;
    ~File();
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool isOpen() const noexcept;
    void close() noexcept;

    // Reads up to `size` bytes; the count read, 0 at the end, -1 on error (see LastError).
    std::int64_t read(char *into, std::size_t size) noexcept;
    // Writes all of `bytes`; false on error or when the disk took less (see LastError).
    bool writeAll(std::string_view bytes) noexcept;
    // Flushes the file's data to the disk.
    bool flush() noexcept;
    // The file's size in bytes, -1 on error.
    std::int64_t size() const noexcept;

private:
    friend File OpenToRead(const std::string &, int &);
    friend File HoldToReplace(const std::string &, int &);
    friend File CreateTempFile(const std::string &, const File &, std::string &, int &);
    friend bool PutInPlace(File &, std::string_view, File &, const std::string &, int &);
    explicit File(std::intptr_t handle) noexcept
        : handle_(handle)
    {}

    std::intptr_t handle_ = -1;  // a file descriptor or a HANDLE
    unsigned mode_ = 0644;       // POSIX permission bits, handed on to a replacement
};

bool IsRegularFile(const std::string &path);
void RemoveFile(const std::string &path) noexcept;

// Opens an existing regular file for reading; others may read it too, but not write it.
// Not open on failure, with `error` set.
File OpenToRead(const std::string &path, int &error);

// Holds an existing file that is about to be replaced, so that nobody else may open it meanwhile.
// Not open, with `error` set, when the file is held by someone else, is a folder or may not be
// written; not open with `error` = 0 when there is no such file.
File HoldToReplace(const std::string &path, int &error);

// Creates a new file "<path>.tmp-XXXXXX" in the folder of `path` that nobody else may open,
// with the permissions of `model` when it is open. Its name goes to `tempPath`.
File CreateTempFile(const std::string &path, const File &model, std::string &tempPath, int &error);

// Puts the written and flushed `temp` file (named `tempPath`) in place of `path`, durably, and
// closes both handles. False with `error` set when the replacement failed; `path` is then as it
// was.
bool PutInPlace(File &temp, std::string_view tempPath, File &held, const std::string &path,
                int &error);

}  // namespace kit::os
