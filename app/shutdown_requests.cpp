#include "app/shutdown_requests.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe's ends; the write end is all the signal handler touches.
int pipeRead = -1;
volatile sig_atomic_t pipeWrite = -1;

extern "C" void onSignal(int number)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    // A full pipe already holds a request: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &byte, 1);
    errno = savedErrno;
}

}  // namespace

struct ShutdownRequests::Saved {
    int pipeRead;
    int pipeWrite;
    std::array<struct sigaction, kSignals.size()> actions;
};
#else
struct ShutdownRequests::Saved {};
#endif

ShutdownRequests::ShutdownRequests(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("Cannot create the pipe for the termination signals");
    saved_.reset(new Saved{pipeRead, pipeWrite, {}});
    pipeRead = ends[0];
    pipeWrite = ends[1];
    notifier_ = new QSocketNotifier(pipeRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownRequests::readSignals);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume, so no file operation of the program sees EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &saved_->actions[i]);
#endif

    // The session manager asks the program to keep its data before the session ends; the
    // program keeps it by ending now, with the normal save. (Its request to save the state also
    // comes at a mere checkpoint of a session that goes on, so that one is not an end.)
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &ShutdownRequests::requested);
    // Quitting the application (as the session's end does) would end every event loop at once,
    // with the editor's pending entry still in place: it becomes a request like the others.
    QCoreApplication::instance()->installEventFilter(this);
}

ShutdownRequests::~ShutdownRequests()
{
#ifdef Q_OS_UNIX
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &saved_->actions[i], nullptr);
    ::close(pipeWrite);
    ::close(pipeRead);
    pipeWrite = saved_->pipeWrite;
    pipeRead = saved_->pipeRead;
#endif
}

bool ShutdownRequests::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        emit requested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ShutdownRequests::readSignals()
{
#ifdef Q_OS_UNIX
    char bytes[64];
    bool any = false;
    while (::read(pipeRead, bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        emit requested();
#endif
}
