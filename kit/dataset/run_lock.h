// An exclusive lock held for a whole run and released by the system when the process ends,
// however it ends: a copy that crashed never keeps the next one out.
#pragma once

#include "platform.h"

#include <string>

namespace kit {

class RunLock {
public:
    RunLock() = default;
    ~RunLock();
    RunLock(RunLock &&other) noexcept;
    RunLock &operator=(RunLock &&other) noexcept;
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;

    // Locks an existing file or folder without changing it. Returns false when someone else
    // holds the lock (another process, or another RunLock of this one); throws FileError when
    // the path cannot be opened.
    bool acquire(const std::string &path);
    // Creates the file (and nothing else) when it is missing, then locks it as above.
    bool acquireFile(const std::string &path);
    bool held() const noexcept { return file_.isOpen(); }
    void release() noexcept;

private:
    bool take(const std::string &path, bool createFile);
    os::File file_;
};

}  // namespace kit
