// POSIX side of the platform interface: file descriptors, advisory flock locks standing in for
// Windows' share modes, mkostemp, rename and fsync.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::os {

namespace {

int fdOf(std::intptr_t handle) noexcept
{
    return static_cast<int>(handle);
}

std::string folderOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

}  // namespace

std::size_t LastSeparator(std::string_view path) noexcept
{
    return path.find_last_of('/');
}

std::string ExecutablePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::tm LocalTime(std::time_t t)
{
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
}

int LastError() noexcept
{
    return errno;
}

std::string ErrorText(int code)
{
    return std::strerror(code);
}

int ErrorCode(Error e) noexcept
{
    switch (e) {
    case Error::IsADirectory:
        return EISDIR;
    case Error::NotFound:
        return ENOENT;
    }
    return EINVAL;
}

bool IsNotFound(int code) noexcept
{
    return code == ENOENT;
}

File::~File()
{
    close();
}

File::File(File &&other) noexcept
    : handle_(other.handle_)
    , mode_(other.mode_)
{
    other.handle_ = -1;
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        mode_ = other.mode_;
        other.handle_ = -1;
    }
    return *this;
}

bool File::isOpen() const noexcept
{
    return handle_ >= 0;
}

void File::close() noexcept
{
    if (handle_ >= 0)
        ::close(fdOf(handle_));
    handle_ = -1;
}

std::int64_t File::read(char *into, std::size_t size) noexcept
{
    for (;;) {
        const ssize_t got = ::read(fdOf(handle_), into, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

bool File::writeAll(std::string_view bytes) noexcept
{
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fdOf(handle_), p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

bool File::flush() noexcept
{
    return ::fsync(fdOf(handle_)) == 0;
}

std::int64_t File::size() const noexcept
{
    struct stat st {};
    return ::fstat(fdOf(handle_), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool IsRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveFile(const std::string &path) noexcept
{
    ::unlink(path.c_str());
}

File OpenToRead(const std::string &path, int &error)
{
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer that may never come.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    error = 0;
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    struct stat st {};
    // Others may go on reading, but a writer holding the file keeps us out and we keep it out.
    if (::flock(fdOf(file.handle_), LOCK_SH | LOCK_NB) != 0 ||
        ::fstat(fdOf(file.handle_), &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EISDIR;
    if (error != 0)
        file.close();
    return file;
}

File HoldToReplace(const std::string &path, int &error)
{
    // O_NONBLOCK, as in OpenToRead: a named pipe in the file's place is refused, not waited on.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    error = 0;
    if (!file.isOpen()) {
        if (errno != ENOENT)
            error = errno;
        return file;
    }
    struct stat st {};
    if (::flock(fdOf(file.handle_), LOCK_EX | LOCK_NB) != 0) {
        error = errno;
    } else if (::fstat(fdOf(file.handle_), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            error = EISDIR;  // a folder, a named pipe or a device is never replaced
        file.mode_ = st.st_mode & 07777;
    }
    if (error == 0 && ::access(path.c_str(), W_OK) != 0)
        error = errno;
    if (error != 0)
        file.close();
    return file;
}

File CreateTempFile(const std::string &path, const File &model, std::string &tempPath, int &error)
{
    tempPath = path + ".tmp-XXXXXX";
    File file(::mkostemp(tempPath.data(), O_CLOEXEC));
    error = 0;
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    file.mode_ = model.isOpen() ? model.mode_ : 0644;
    ::fchmod(fdOf(file.handle_), file.mode_);
    if (::flock(fdOf(file.handle_), LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        file.close();
        ::unlink(tempPath.c_str());
    }
    return file;
}

bool PutInPlace(File &temp, std::string_view tempPath, File &held, const std::string &path,
                int &error)
{
    // The old file stays locked until the new one has taken its name.
    if (::rename(std::string(tempPath).c_str(), path.c_str()) != 0) {
        error = errno;
        return false;
    }
    temp.close();
    // Make the rename itself durable.
    File folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(fdOf(folder.handle_));
    held.close();
    return true;
}

}  // namespace kit::os
