#include "run_lock.h"

#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kit {

RunLock::~RunLock()
{
    release();
}

RunLock::RunLock(RunLock &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{}

RunLock &RunLock::operator=(RunLock &&other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void RunLock::release() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);  // closing the only descriptor drops the lock
        fd_ = -1;
    }
}

bool RunLock::lockOpened(int fd, const std::string &path)
{
    if (fd < 0)
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    // flock belongs to the open file description, so a second description in this very process
    // conflicts as another process would; the system drops it when the process ends.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(error));
    }
    release();
    fd_ = fd;
    return true;
}

bool RunLock::acquire(const std::string &path)
{
    // O_RDONLY works on folders too, and needs no right to write.
    return lockOpened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), path);
}

bool RunLock::acquireFile(const std::string &path)
{
    return lockOpened(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644), path);
}

}  // namespace kit
