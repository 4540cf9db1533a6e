// Requests to end the run that do not come through the main window: the signals SIGTERM, SIGHUP
// and SIGINT, the desktop session ending (logout, shutdown) and any request to quit the
// application. Each is turned into the signal requested() on the event loop, where the shell ends
// the run in order, with the normal save.
//
// A signal handler may do next to nothing safely, so it only writes the signal's number to a
// pipe; a socket notifier on the pipe's other end brings it into the event loop. A signal that
// comes while no event loop runs (during start-up, or during the save at the end) waits in the
// pipe: the save is never cut short by one.
#pragma once

#include <QObject>

#include <memory>

class QSessionManager;
class QSocketNotifier;

class ShutdownRequests : public QObject {
    Q_OBJECT
public:
    // Installs the signal handlers, in place of those of an instance that exists already.
    explicit ShutdownRequests(QObject *parent = nullptr);
    // Puts the previous handlers back.
    ~ShutdownRequests() override;

signals:
    void requested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSignals();

    // What the constructor replaced, put back by the destructor (so a nested instance does not
    // leave the outer one without its pipe).
    struct Saved;
    std::unique_ptr<Saved> saved_;
    QSocketNotifier *notifier_ = nullptr;
};
