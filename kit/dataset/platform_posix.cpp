// POSIX side of the platform interface: file descriptors, advisory flock locks standing in for
// Windows' share modes, mkostemp, rename and fsync.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <csignal>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kit::os {

namespace {

// A File keeps its descriptor widened to std::intptr_t so that the same member can hold a Win32
// HANDLE; this narrows it back to the int that POSIX calls take.
int fdOf(std::intptr_t handle) noexcept
{
    return static_cast<int>(handle);
}

// "." when there is no slash and "/" when the only slash leads, e.g. "a/b/c" gives "a/b" and "/a"
// gives "/"; a trailing slash is not stripped first, so "a/b/" gives "a/b".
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
    // readlink does not add a NUL, so the string takes exactly n bytes; failure (-1) or an empty
    // result gives the empty string.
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
    // NotARegularFile is the program's own code with no errno meaning, so it gets its text before
    // strerror is asked.
    if (code == NotARegularFile)
        return "Not a regular file";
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
    // Reached only by a value outside the enumeration, such as one cast from an int.
    return EINVAL;
}

bool IsNotFound(int code) noexcept
{
    return code == ENOENT;
}

bool IsAlreadyExists(int code) noexcept
{
    return code == EEXIST;
}

bool IsNoRightToCreate(int code) noexcept
{
    return code == EACCES || code == EROFS || code == EPERM;
}

void PrepareForWrites() noexcept
{
    // The function-local static runs the lambda once per process, even under concurrent calls;
    // with SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
    // process.
    static const bool once = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)once;
}

bool File::isOpen() const noexcept
{
    return handle_ >= 0;
}

void File::close() noexcept
{
    // Resetting to -1 makes a second close, e.g. the destructor after an explicit close, do
    // nothing.
    if (handle_ >= 0)
        ::close(fdOf(handle_));
    handle_ = -1;
}

std::int64_t File::readAt(std::uint64_t offset, char *into, std::size_t size) noexcept
{
    for (;;) {
        // pread takes the offset and leaves the file position alone, which is why threads may
        // share one descriptor; only an interrupted call is retried, any other result goes back as
        // is.
        const ssize_t got = ::pread(fdOf(handle_), into, size, static_cast<off_t>(offset));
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
        // A zero-byte write makes no progress; errno becomes ENOSPC so that LastError reports a
        // full disk rather than a stale code.
        if (put == 0)
            errno = ENOSPC;
        if (put <= 0)
            return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

bool File::writeAll(std::span<const std::string_view> pieces) noexcept
{
    // One gather write per batch of pieces; a short write resumes inside the piece it stopped in.
    std::vector<iovec> batch;
    std::size_t next = 0;
    std::size_t skip = 0;  // bytes of pieces[next] already written
    // writev accepts at most IOV_MAX entries, so the pieces go out in batches of at most that many
    // non-empty ones.
    const std::size_t most = IOV_MAX;
    while (next < pieces.size()) {
        batch.clear();
        for (std::size_t i = next; i < pieces.size() && batch.size() < most; ++i) {
            const std::string_view piece = i == next ? pieces[i].substr(skip) : pieces[i];
            if (!piece.empty())
                batch.push_back({const_cast<char *>(piece.data()), piece.size()});
        }
        // Only empty pieces remain, so everything is written.
        if (batch.empty())
            break;
        const ssize_t put = ::writev(fdOf(handle_), batch.data(), static_cast<int>(batch.size()));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        auto left = static_cast<std::size_t>(put);
        // Walks past the pieces the write fully covered; the rest lands in the piece where it
        // stopped. Example: pieces of 3, 5 and 4 bytes, skip 0, put 6: the first piece takes 3,
        // next becomes 1, 3 is less than 5, so skip becomes 3 and the next batch starts at
        // pieces[1].substr(3).
        while (next < pieces.size() && left >= pieces[next].size() - skip) {
            left -= pieces[next].size() - skip;
            skip = 0;
            ++next;
        }
        skip += left;
    }
    return true;
}

bool File::flush() noexcept
{
    return ::fsync(fdOf(handle_)) == 0;
}

// fdatasync skips metadata not needed to read the data back, such as timestamps, unlike the fsync
// in flush.
bool File::flushData() noexcept
{
    return ::fdatasync(fdOf(handle_)) == 0;
}

bool File::truncateAndSeekEnd(std::uint64_t size) noexcept
{
    // ftruncate leaves the file position where it was, so lseek moves it to the new end; it runs
    // only when the truncation succeeded.
    return ::ftruncate(fdOf(handle_), static_cast<off_t>(size)) == 0 &&
           ::lseek(fdOf(handle_), 0, SEEK_END) >= 0;
}

std::int64_t File::size() const noexcept
{
    struct stat st {};
    return ::fstat(fdOf(handle_), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::uint64_t File::identity() const noexcept
{
    struct stat st {};
    return ::fstat(fdOf(handle_), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

bool IsRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileFacts FactsOf(const std::string &path)
{
    struct stat st {};
    FileFacts facts;
    if (::stat(path.c_str(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds times 10^9 plus the nanoseconds, e.g. 2 s and 500 ns give 2000000500.
    facts.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    facts.identity = static_cast<std::uint64_t>(st.st_ino);
    return facts;
}

bool EntryExists(const std::string &path)
{
    struct stat st {};
    // Any failure other than ENOENT, e.g. EACCES on a folder along the path, counts as existing,
    // so an unreadable entry is not taken for a free one.
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool NameTaken(const std::string &path)
{
    struct stat st {};
    // lstat looks at the entry itself, so a dangling symbolic link still takes the name.
    return ::lstat(path.c_str(), &st) == 0;
}

unsigned PermissionsOf(const std::string &path)
{
    struct stat st {};
    // Keeps only the read and write bits of owner, group and others.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0666;
}

void RemoveFile(const std::string &path) noexcept
{
    ::unlink(path.c_str());
}

std::vector<std::string> RegularFilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    struct CloseDir {
        void operator()(DIR *d) const noexcept { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get())) {
        struct stat st {};
        // lstat decides for every entry, so links, even to regular files, are left out, and "."
        // and ".." fail S_ISREG.
        const std::string path = folder + "/" + entry->d_name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(entry->d_name);
    }
    return names;
}

void SyncFolderOf(const std::string &path) noexcept
{
    // O_DIRECTORY refuses anything but a folder; fsync on the folder makes its entry changes
    // durable, and failures are ignored.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

File OpenToRead(const std::string &path, int &error, bool othersMayWrite)
{
    (void)othersMayWrite;
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    error = 0;
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    // fstat on the open descriptor checks the very file opened, not whatever the path names
    // afterwards.
    struct stat st {};
    if (::fstat(fdOf(file.handle_), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = NotARegularFile;
    // Others may go on reading, but a writer holding the file keeps us out and we keep it out.
    else if (::flock(fdOf(file.handle_), LOCK_SH | LOCK_NB) != 0)
        error = errno;
    // On any failure the file is closed, so callers see it not open, with error telling why.
    if (error != 0)
        file.close();
    return file;
}

File HoldToReplace(const std::string &path, int &error)
{
    // O_NONBLOCK: a named pipe in the file's place must not hang the save; it is refused below.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    error = 0;
    if (!file.isOpen()) {
        // A missing file is no error: error stays 0 with no file open, which tells the caller
        // there is nothing to hold.
        if (errno != ENOENT)
            error = errno;
        return file;
    }
    struct stat st {};
    if (::fstat(fdOf(file.handle_), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            error = EISDIR;
        else if (!S_ISREG(st.st_mode))
            error = NotARegularFile;
        // Mode, owner and group are kept on the held File so that CreateTempFile and HandOnOwner
        // can hand them to the replacement.
        file.mode_ = st.st_mode & 07777;
        file.owner_ = st.st_uid;
        file.group_ = st.st_gid;
    }
    if (error == 0 && ::flock(fdOf(file.handle_), LOCK_EX | LOCK_NB) != 0)
        error = errno;
    // The descriptor is read-only, so the right to write is checked separately by path.
    if (error == 0 && ::access(path.c_str(), W_OK) != 0)
        error = errno;
    if (error != 0)
        file.close();
    return file;
}

File CreateNewFile(const std::string &path, unsigned permissions, int &error)
{
    // O_EXCL fails with EEXIST when any entry, even a dangling link, is at path; the kernel takes
    // the umask off the mode.
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     static_cast<mode_t>(permissions & 07777)));
    error = file.isOpen() ? 0 : errno;
    return file;
}

File CreateTempFile(const std::string &path, const File &model, std::string &tempPath, int &error)
{
    tempPath = path + ".tmp-XXXXXX";
    // mkostemp replaces the six X's in place in tempPath's buffer, so tempPath ends up naming the
    // file it created.
    File file(::mkostemp(tempPath.data(), O_CLOEXEC));
    error = 0;
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    if (model.isOpen()) {
        file.mode_ = model.mode_;
    } else {
        // A new file follows the user's umask, as any program's new file does.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        // The umask can only be read by setting it, so it is set and put back at once; a mask of
        // 022 gives 0644.
        file.mode_ = 0666 & ~mask;
    }
    ::fchmod(fdOf(file.handle_), file.mode_);
    // On failure the temporary file is unlinked again so that no stray name is left.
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
        // Both handles stay open and path still names the old file.
        error = errno;
        return false;
    }
    // The folder is synced before held closes, so the old file's lock lasts until the rename is
    // durable.
    temp.close();
    SyncFolderOf(path);  // make the rename itself durable
    held.close();
    return true;
}

File OpenToAppend(const std::string &path, int &error)
{
    // Neither O_APPEND nor O_CREAT: a missing file fails and the position starts at 0;
    // truncateAndSeekEnd can move it to the end.
    File file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    error = file.isOpen() ? 0 : errno;
    return file;
}

File CreateOrTruncate(const std::string &path, unsigned permissions, int &error)
{
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY,
                     static_cast<mode_t>(permissions & 07777)));
    error = file.isOpen() ? 0 : errno;
    return file;
}

File TakeRunLock(const std::string &path, bool createFile, int &error)
{
    // O_RDONLY works on folders too, and needs no right to write.
    File file(createFile ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644)
                         : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    error = 0;
    if (!file.isOpen()) {
        error = errno;
        return file;
    }
    // flock belongs to the open file description, so a second description in this very process
    // conflicts as another process would; the system drops it when the process ends.
    while (::flock(fdOf(file.handle_), LOCK_EX | LOCK_NB) != 0) {
        // An interrupted flock is retried; any other failure, such as EWOULDBLOCK when the lock is
        // held, closes the file.
        if (errno == EINTR)
            continue;
        error = errno;
        file.close();
        break;
    }
    return file;
}

bool IsLockBusy(int code) noexcept
{
    return code == EWOULDBLOCK;
}

std::string FolderOf(const std::string &path)
{
    return folderOf(path);
}

std::string ResolvedPath(const std::string &path)
{
    // realpath with nullptr allocates its result with malloc, hence std::free as deleter; a
    // missing path makes it fail, and path comes back unchanged.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

std::string UserDataDir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored; without HOME, /tmp takes its place.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.local/share";
    }
    return base + "/velistra/";
}

bool MakeFolders(const std::string &dir)
{
    // Each '/' after the first character ends a prefix that is created in turn (0700 less the
    // umask); "/a/b/" makes "/a" then "/a/b". Without a trailing separator the last part is never
    // created.
    for (std::size_t at = 1; at < dir.size(); ++at) {
        if (dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    // EEXIST is accepted for any entry, so this final check tells whether the last part is really
    // a folder.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HandOnOwner(File &file, const File &model)
{
    // The owner and group are the ones HoldToReplace read; a File made otherwise carries 0 and 0.
    return ::fchown(fdOf(file.handle_), model.owner_, model.group_) == 0;
}

File OpenToRewrite(const File &held, const std::string &path, int &error)
{
    (void)held;  // a second descriptor: flock is per open file description, and ours holds it
    // A second descriptor, since held is read-only; without O_TRUNC, old bytes past the new end
    // stay until truncateAndSeekEnd cuts them.
    File file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    error = file.isOpen() ? 0 : errno;
    return file;
}

}  // namespace kit::os
