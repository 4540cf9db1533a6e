// Ends the test program with a message when the guarded code has not returned in time, so that
// a call that blocks forever (opening a named pipe, waiting on a lock) fails the run instead of
// hanging it.
#pragma once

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
