// Ends the test program with a message when the guarded code has not returned in time, so that
// a call that blocks forever (opening a named pipe, waiting on a lock) fails the run instead of
// hanging it.
#pragma once

#ifdef _WIN32

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Windows has no alarm signal: a watchdog thread waits for the guarded code instead.
class HangGuard {
public:
    HangGuard(unsigned seconds, const char *what)
        : watchdog_([this, seconds, what] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(seconds),
                                [this] { return finished_; })) {
                std::fprintf(stderr, "\nHUNG: %s\n", what);
                std::fflush(stderr);
                std::_Exit(3);
            }
        })
    {}
    ~HangGuard()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        watchdog_.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;  // last: starts once the members it uses exist
};

#else

#include <csignal>
#include <cstring>
#include <unistd.h>

class HangGuard {
public:
    HangGuard(unsigned seconds, const char *what)
    {
        what_ = what;
        std::signal(SIGALRM, &HangGuard::expired);
        ::alarm(seconds);
    }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    static void expired(int)
    {
        static const char prefix[] = "\nHUNG: ";
        (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
        (void)!::write(STDERR_FILENO, what_, std::strlen(what_));
        (void)!::write(STDERR_FILENO, "\n", 1);
        ::_exit(3);
    }
    static inline const char *what_ = "";
};

#endif
