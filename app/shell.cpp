#include "app/shell.h"

#include "app/error_box.h"
#include "app/instance_channel.h"
#include "app/shutdown_requests.h"
#include "report/UFQRSTSCAD.h"
#include "store/UDM1.h"
#include "ui/editor/UFMFSCAD.h"
#include "ui/info/UFMINFO.h"
#include "ui/main/UFFMAIN.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// Publishes a singleton under its fixed name for as long as it lives.
template <typename T> T *publish(std::unique_ptr<T> &owner, T *&global, T *object)
{
    owner.reset(object);
    global = object;
    return object;
}

void reportDataModuleError(const std::string &message)
{
    ShowErrorBox(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

}  // namespace

Shell::Shell(const std::string &executablePath)
    : requests_(std::make_unique<ShutdownRequests>())
{
    connect(requests_.get(), &ShutdownRequests::requested, this, &Shell::endRun);
    publish(dm1_, DM1, new TDM1(executablePath, reportDataModuleError));
    publish(main_, FFMAIN, new TFFMAIN);
    publish(editor_, FMFSCAD, new TFMFSCAD);
    publish(report_, FFQRSTSCAD, new TFFQRSTSCAD);
    publish(info_, FFINFO, new TFFINFO);
    // Closing the main window ends the program even while the report preview is still open.
    FFMAIN->installEventFilter(this);
    // This copy holds the data file's run lock: a second copy started on it finds this one here.
    channel_ = std::make_unique<InstanceChannel>(
        InstanceChannelName(QFile::decodeName(QByteArray::fromStdString(DM1->DataFilePath()))),
        &Shell::showMainWindow);
}

Shell::~Shell()
{
    channel_.reset();
    info_.reset();
    FFINFO = nullptr;
    report_.reset();
    FFQRSTSCAD = nullptr;
    editor_.reset();
    FMFSCAD = nullptr;
    main_.reset();
    FFMAIN = nullptr;
    dm1_.reset();
    DM1 = nullptr;
    SetErrorBoxUnattended(false);
}

void Shell::showMainWindow()
{
    FFMAIN->setWindowState(FFMAIN->windowState() & ~Qt::WindowMinimized);
    FFMAIN->show();
    FFMAIN->raise();
    FFMAIN->activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

int RefuseSecondCopy(const DirectoryInUseError &error)
{
    const QString message = QString::fromUtf8(error.what());
    // Also for whoever started the program from a terminal or a script.
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    ShowErrorBox(message);
    AskRunningCopyToShow(
        InstanceChannelName(QFile::decodeName(QByteArray::fromStdString(error.dataPath()))));
    return 2;
}

void Shell::endRun()
{
    if (ended_)
        return;
    if (!ending_) {
        ending_ = true;
        SetErrorBoxUnattended(true);
    }
    QPointer<QWidget> open = QApplication::activePopupWidget();
    if (!open)
        open = QApplication::activeModalWidget();
    if (open) {
        if (auto *dialog = qobject_cast<QDialog *>(open.data()))
            dialog->reject();
        else
            open->close();
        if (open && open->isVisible())
            open->hide();  // one that refuses to close must not hold the end up
        // The next one once this one's event loop has returned.
        QTimer::singleShot(0, this, &Shell::endRun);
        return;
    }
    ended_ = true;
    QCoreApplication::exit(0);
}

bool Shell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FFMAIN && event->type() == QEvent::Close)
        QCoreApplication::exit(0);
    return QObject::eventFilter(watched, event);
}
