// The running copy of the program and a second copy started on the same data file talk through a
// local socket named after that file: the second copy asks the first to bring its window to the
// front, then ends without opening the directory.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// The channel's name for a data file: the same for every path that leads to the same folder and
// for the same user, different otherwise.
QString InstanceChannelName(const QString &dataFilePath);

// The running copy's end. Only the copy that holds the data file's run lock may listen, so a
// name left behind by a copy that crashed is removed first.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // `showWindow` runs on the event loop each time a second copy asks.
    InstanceChannel(const QString &name, std::function<void()> showWindow,
                    QObject *parent = nullptr);
    bool isListening() const;

private:
    void answer();

    QLocalServer *server_;
    std::function<void()> showWindow_;
};

// The second copy's end: asks the copy listening on `name` to show its window and waits for its
// answer, running the event loop meanwhile. False when no copy answered within `timeoutMs`.
bool AskRunningCopyToShow(const QString &name, int timeoutMs = 3000);
