/*
 * Derives a socket name from a data file's folder and file name (and, on Unix, the user id),
 * serves it in the running copy and lets a second copy ask that copy to show its window. The
 * exchange is one line each way, "show\n" then "shown\n", after which the server side disconnects.
 */
#include "app/instance_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShown[] = "shown\n";

}  // namespace

QString InstanceChannelName(const QString &dataFilePath)
{
    // The folder with links resolved (the file itself may not exist yet).
    const QFileInfo file(dataFilePath);
    // canonicalFilePath is empty when the folder does not exist, so the plain absolute path is
    // used then.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    QByteArray key =
        (folder.isEmpty() ? file.absolutePath() : folder).toUtf8() + '/' + file.fileName().toUtf8();
#ifdef Q_OS_UNIX
    // Each user has a channel of their own, even for a shared folder.
    key += '\n' + QByteArray::number(static_cast<qulonglong>(::getuid()));
#endif
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    // "velistra-" plus the first 32 of the digest's 64 hex digits gives a name of 41 characters.
    return QStringLiteral("velistra-") + QString::fromLatin1(hash.left(32));
}

InstanceChannel::InstanceChannel(const QString &name, std::function<void()> showWindow,
                                 QObject *parent)
    : QObject(parent)
    , server_(new QLocalServer(this))
    , showWindow_(std::move(showWindow))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    // Without a channel a second copy still refuses to open the directory; it only cannot
    // bring this window forward.
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::answer);
}

bool InstanceChannel::isListening() const
{
    return server_->isListening();
}

void InstanceChannel::answer()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Until a whole line has arrived nothing is done; readyRead fires again when more
            // bytes come.
            if (!socket->canReadLine())
                return;
            // Any line other than exactly "show\n" gets no reply, only the disconnect.
            if (socket->readLine(64) == kShowRequest) {
                showWindow_();
                socket->write(kShown);
            }
            socket->disconnectFromServer();
        });
    }
}

bool AskRunningCopyToShow(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&socket, &QLocalSocket::connected, &loop,
                     [&socket] { socket.write(kShowRequest); });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        if (socket.canReadLine()) {
            // Any first line other than "shown\n" ends the wait with false.
            shown = socket.readLine(64) == kShown;
            loop.quit();
        }
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    // Whichever comes first of answer, error, disconnect or timeout ends the loop; the timer
    // bounds the whole exchange.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToServer(name);
    if (socket.state() != QLocalSocket::UnconnectedState)
        loop.exec();
    return shown;
}
