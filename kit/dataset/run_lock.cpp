/*
 * Wraps the platform run lock: take gets a handle from os::TakeRunLock, turns a busy lock into
 * false and any other failure into FileError, and keeps the handle in file_, so release or the
 * destructor drops the lock by closing it.
 */
#include "run_lock.h"

#include "file_io.h"

#include <utility>

namespace kit {

RunLock::~RunLock()
{
    release();
}

RunLock::RunLock(RunLock &&other) noexcept
    : file_(std::move(other.file_))
{}

RunLock &RunLock::operator=(RunLock &&other) noexcept
{
    if (this != &other)
        file_ = std::move(other.file_);
    return *this;
}

void RunLock::release() noexcept
{
    file_.close();  // closing the only handle drops the lock
}

bool RunLock::take(const std::string &path, bool createFile)
{
    int error = 0;
    os::File file = os::TakeRunLock(path, createFile, error);
    if (!file.isOpen()) {
        // On a busy lock, file_ is left untouched, so a lock this RunLock already held stays held.
        if (os::IsLockBusy(error))
            return false;
        throw FileError("Cannot open file \"" + path + "\". " + os::ErrorText(error));
    }
    file_ = std::move(file);
    return true;
}

bool RunLock::acquire(const std::string &path)
{
    return take(path, false);
}

bool RunLock::acquireFile(const std::string &path)
{
    return take(path, true);
}

}  // namespace kit
