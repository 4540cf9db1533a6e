#include "file_io.h"

#include "large_pages.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kit {

namespace {

constexpr const char *kNotRegular = "Not a regular file";

std::string reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void cannotOpen(const std::string &path, int error)
{
    throw FileError("Cannot open file \"" + path + "\". " + reason(error));
}

[[noreturn]] void cannotCreate(const std::string &path, int error)
{
    throw FileError("Cannot create file \"" + path + "\". " + reason(error));
}

[[noreturn]] void writeError()
{
    throw FileError("Stream write error");
}

class Fd {
public:
    explicit Fd(int fd) noexcept
        : fd_(fd)
    {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool FileExists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EntryExists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

FileBuffer ReadWholeFile(const std::string &path)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        cannotOpen(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        cannotOpen(path, errno);
    if (S_ISDIR(st.st_mode))
        cannotOpen(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw FileError("Cannot open file \"" + path + "\". " + kNotRegular);
    // Others may go on reading, but a writer holding the file keeps us out and we keep it out.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        cannotOpen(path, errno);
    FileBuffer buffer;
    std::size_t capacity = static_cast<std::size_t>(st.st_size);
    buffer.data = std::unique_ptr<char[]>(new char[capacity + 1]);
    PreferLargePages(buffer.data.get(), capacity + 1);
    for (;;) {
        const ssize_t got =
            ::read(fd.get(), buffer.data.get() + buffer.size, capacity - buffer.size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            cannotOpen(path, errno);
        }
        if (got == 0)
            break;
        buffer.size += static_cast<std::size_t>(got);
        if (buffer.size == capacity) {
            // The file may have grown since fstat; look for more before stopping.
            char probe;
            const ssize_t more = ::read(fd.get(), &probe, 1);
            if (more <= 0)
                break;
            capacity = capacity * 2 + 4096;
            auto bigger = std::unique_ptr<char[]>(new char[capacity + 1]);
            std::memcpy(bigger.get(), buffer.data.get(), buffer.size);
            bigger[buffer.size++] = probe;
            buffer.data = std::move(bigger);
        }
    }
    buffer.data[buffer.size] = '\0';
    return buffer;
}

std::string FreeNumberedPath(const std::string &base)
{
    std::string candidate = base;
    struct stat st {};
    for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n)
        candidate = base + "." + std::to_string(n);
    return candidate;
}

std::string WriteNewFile(const std::string &base, std::string_view bytes, unsigned mode)
{
    std::string path = base;
    int fd = -1;
    // O_EXCL makes the choice of a free name and its creation one step, so no earlier file is
    // ever replaced.
    for (int n = 2;; ++n) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode & 07777));
        if (fd >= 0 || errno != EEXIST)
            break;
        path = base + "." + std::to_string(n);
    }
    if (fd < 0)
        cannotCreate(path, errno);
    Fd file(fd);
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t put = ::write(fd, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        if (ok) {
            p += put;
            left -= static_cast<std::size_t>(put);
        }
    }
    if (!ok || ::fsync(fd) != 0) {
        ::unlink(path.c_str());
        writeError();
    }
    Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return path;
}

std::string CopyToNewFile(const std::string &from, const std::string &base)
{
    struct stat st {};
    const unsigned mode = ::stat(from.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0666;
    const FileBuffer source = ReadWholeFile(from);
    return WriteNewFile(base, std::string_view(source.data.get(), source.size), mode);
}

SafeFileWriter::SafeFileWriter(std::string path)
    : path_(std::move(path))
{}

SafeFileWriter::~SafeFileWriter()
{
    if (tempFd_ >= 0 && !inPlace_) {
        ::close(tempFd_);
        ::unlink(tempPath_.c_str());
    }
    if (targetFd_ >= 0)
        ::close(targetFd_);
}

namespace {

// A file-size limit must fail the write with EFBIG, not end the process.
void ignoreFileSizeSignal()
{
    static const bool once = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)once;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

void SafeFileWriter::open()
{
    ignoreFileSizeSignal();
    // A symbolic link stays a link: its target gets the new content.
    if (char *real = ::realpath(path_.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    } else {
        target_ = path_;
    }
    // A new file follows the user's umask, as any program's new file does.
    mode_t mode = 0666 & ~currentUmask();
    struct stat st {};
    bool existing = false;
    // An existing file that another program holds stays as it is: we do not replace it.
    // O_NONBLOCK: a named pipe in the file's place must not hang the save; it is refused below.
    targetFd_ = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (targetFd_ >= 0) {
        if (::fstat(targetFd_, &st) == 0) {
            if (S_ISDIR(st.st_mode))
                cannotCreate(path_, EISDIR);
            if (!S_ISREG(st.st_mode))
                throw FileError("Cannot create file \"" + path_ + "\". " + kNotRegular);
            mode = st.st_mode & 07777;
            existing = true;
        }
        if (::flock(targetFd_, LOCK_EX | LOCK_NB) != 0)
            cannotCreate(path_, errno);
        if (::access(target_.c_str(), W_OK) != 0)
            cannotCreate(path_, errno);
    } else if (errno != ENOENT) {
        cannotCreate(path_, errno);
    }
    tempPath_ = target_ + ".tmp-XXXXXX";
    tempFd_ = ::mkostemp(tempPath_.data(), O_CLOEXEC);
    if (tempFd_ < 0) {
        // A writable file in a folder that is not: it is rewritten where it stands.
        if (existing && (errno == EACCES || errno == EROFS || errno == EPERM))
            return openInPlace();
        cannotCreate(path_, errno);
    }
    ::fchmod(tempFd_, mode);
    if (::flock(tempFd_, LOCK_EX | LOCK_NB) != 0)
        cannotCreate(path_, errno);
    // The replacement keeps the file's owner and group; when it cannot, the file is rewritten
    // in place rather than handed to another owner.
    if (existing && ::fchown(tempFd_, st.st_uid, st.st_gid) != 0) {
        ::close(tempFd_);
        ::unlink(tempPath_.c_str());
        tempFd_ = -1;
        openInPlace();
    }
}

void SafeFileWriter::openInPlace()
{
    inPlace_ = true;
    tempFd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (tempFd_ < 0)
        cannotCreate(path_, errno);
}

void SafeFileWriter::write(std::string_view bytes)
{
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(tempFd_, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            writeError();
        p += put;
        left -= static_cast<std::size_t>(put);
        written_ += static_cast<std::uint64_t>(put);
    }
}

void SafeFileWriter::write(std::span<const std::string_view> pieces)
{
    // One gather write per batch of pieces; a short write resumes inside the piece it stopped in.
    std::vector<iovec> batch;
    std::size_t next = 0;
    std::size_t skip = 0;  // bytes of pieces[next] already written
    const std::size_t most = IOV_MAX;
    while (next < pieces.size()) {
        batch.clear();
        for (std::size_t i = next; i < pieces.size() && batch.size() < most; ++i) {
            const std::string_view piece = i == next ? pieces[i].substr(skip) : pieces[i];
            if (!piece.empty())
                batch.push_back({const_cast<char *>(piece.data()), piece.size()});
        }
        if (batch.empty())
            break;
        ssize_t put = ::writev(tempFd_, batch.data(), static_cast<int>(batch.size()));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            writeError();
        written_ += static_cast<std::uint64_t>(put);
        auto left = static_cast<std::size_t>(put);
        while (next < pieces.size() && left >= pieces[next].size() - skip) {
            left -= pieces[next].size() - skip;
            skip = 0;
            ++next;
        }
        skip += left;
    }
}

void SafeFileWriter::sync()
{
    // In place, the old file may have been longer.
    if (inPlace_ && ::ftruncate(tempFd_, static_cast<off_t>(written_)) != 0)
        writeError();
    if (::fsync(tempFd_) != 0)
        writeError();
}

std::uint64_t SafeFileWriter::newIdentity() const
{
    struct stat st {};
    if (inPlace_ || tempFd_ < 0 || ::fstat(tempFd_, &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

void SafeFileWriter::commit()
{
    if (inPlace_) {
        ::close(tempFd_);
        tempFd_ = -1;
        return;
    }
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        cannotCreate(path_, errno);
    ::close(tempFd_);
    tempFd_ = -1;
    // Make the rename itself durable.
    Fd folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

void WriteFileSafely(const std::string &path, std::string_view bytes)
{
    SafeFileWriter writer(path);
    writer.open();
    writer.write(bytes);
    writer.sync();
    writer.commit();
}

}  // namespace kit
