// Starts a program on the X display, as a user's double-click would, and times what the user
// waits for: from exec to its first top-level window mapped, and to that window's first answer
// (a _NET_WM_PING, which the program's event loop answers once it has handled the events queued
// before it, the first expose included); then, after a pause, from the window manager's close
// request (WM_DELETE_WINDOW) to the process being gone. Reports the child's peak resident set.
//
//   velistra-e2e-probe [--hold SECONDS] [--timeout SECONDS] program [args...]
//
// Prints one line: "map_ms=… ready_ms=… close_ms=… maxrss_kb=… status=…". Runs without a
// window manager: top-level windows are then children of the root window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

pid_t watched = -1;

// A program that does not end in time is killed, so a run never hangs.
void killWatched(int)
{
    if (watched > 0)
        ::kill(watched, SIGKILL);
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The next X event, or false when none came before `deadline`.
bool nextEvent(Display *display, XEvent &event, Clock::time_point deadline)
{
    while (!XPending(display)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
    XNextEvent(display, &event);
    return true;
}

[[noreturn]] void fail(const char *what, pid_t child)
{
    std::fprintf(stderr, "velistra-e2e-probe: %s\n", what);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    std::exit(1);
}

}  // namespace

int main(int argc, char **argv)
{
    double hold = 1.0, timeout = 60.0;
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; arg += 2) {
        if (std::strcmp(argv[arg], "--hold") == 0)
            hold = std::atof(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--timeout") == 0)
            timeout = std::atof(argv[arg + 1]);
        else
            break;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: %s [--hold S] [--timeout S] program [args...]\n", argv[0]);
        return 2;
    }

    Display *display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the display", -1);
    const Window root = DefaultRootWindow(display);
    // Top-level windows being mapped, and the answers to pings, which go to the root window.
    XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XSync(display, False);

    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        fail("fork failed", -1);
    if (child == 0) {
        ::close(ConnectionNumber(display));
        ::execv(argv[arg], argv + arg);
        std::perror(argv[arg]);
        ::_exit(127);
    }
    const auto deadline = start + std::chrono::milliseconds(static_cast<long>(timeout * 1000));

    // The first top-level window that the program maps.
    XEvent event;
    Window window = 0;
    while (!window) {
        if (!nextEvent(display, event, deadline))
            fail("no window was mapped", child);
        if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect)
            window = event.xmap.window;
    }
    const double mapMs = msSince(start);

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ping);
    request.xclient.data.l[1] = CurrentTime;
    request.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);
    double readyMs = -1;
    while (readyMs < 0) {
        if (!nextEvent(display, event, deadline))
            fail("the window did not answer", child);
        if (event.type == ClientMessage && event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == ping &&
            static_cast<Window>(event.xclient.data.l[2]) == window)
            readyMs = msSince(start);
    }

    // A user looks at the window before closing it.
    const auto looked = Clock::now() + std::chrono::milliseconds(static_cast<long>(hold * 1000));
    while (nextEvent(display, event, looked)) {
    }

    request.xclient.data.l[0] = static_cast<long>(deleteWindow);
    const auto closing = Clock::now();
    XSendEvent(display, window, False, NoEventMask, &request);
    XFlush(display);
    watched = child;
    std::signal(SIGALRM, killWatched);
    ::alarm(static_cast<unsigned>(timeout) + 1);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        fail("wait4 failed", -1);
    const double closeMs = msSince(closing);
    std::printf("map_ms=%.1f ready_ms=%.1f close_ms=%.1f maxrss_kb=%ld status=%d\n", mapMs, readyMs,
                closeMs, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    XCloseDisplay(display);
    return 0;
}
