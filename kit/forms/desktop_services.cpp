/*
 * System implementations of the desktop services, plus the switch that selects which object is in
 * use. On Windows, documents and addresses go to the shell through ShellExecuteW; elsewhere they
 * go to QDesktopServices as file or web URLs. Message boxes are built by the message_box helpers
 * and centred on the screen, except the error box. desktopServices() hands out the installed
 * object while one is set, else a static instance of this base class.
 */
#include "kit/forms/desktop_services.h"

#include "kit/forms/message_box.h"
#include "kit/forms/window_placement.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace kit {

void DesktopServices::openDocument(QWidget *owner, const QString &file, const QString &parameters,
                                   const QString &folder, int showMode)
{
#ifdef _WIN32
    // winId() gives the owner's native window, creating one if needed, as the parent of any shell
    // dialog. Without an owner the shell gets no parent.
    HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    // A null verb asks for the file type's default action. Each QString's utf16() buffer is
    // null-terminated, as the wide-string API expects. The result is not checked.
    ShellExecuteW(window, nullptr, reinterpret_cast<LPCWSTR>(file.utf16()),
                  reinterpret_cast<LPCWSTR>(parameters.utf16()),
                  reinterpret_cast<LPCWSTR>(folder.utf16()), showMode);
#else
    // The desktop's opener takes neither parameters nor a show command.
    Q_UNUSED(owner);
    Q_UNUSED(parameters);
    Q_UNUSED(showMode);
    // absoluteFilePath() leaves an already absolute `file` unchanged and joins a relative one onto
    // `folder`.
    const QString path = folder.isEmpty() ? file : QDir(folder).absoluteFilePath(file);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

void DesktopServices::openUrl(const QString &address)
{
#ifdef _WIN32
    // The explicit "OPEN" verb with SW_SHOWMAXIMIZED opens the address maximised.
    ShellExecuteW(nullptr, L"OPEN", reinterpret_cast<LPCWSTR>(address.utf16()), nullptr, nullptr,
                  SW_SHOWMAXIMIZED);
#else
    QDesktopServices::openUrl(QUrl(address));
#endif
}

bool DesktopServices::message(MessageKind kind, const QString &text)
{
    if (kind == MessageKind::Error) {
        // The error box is built here, with a critical icon and the application's name as caption,
        // and it is not centred on the screen.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                        QMessageBox::Ok);
        box.exec();
        return false;
    }
    // Boxes without a parent window, placed in the middle of the screen rather than of a window.
    const std::unique_ptr<QMessageBox> box =
        kind == MessageKind::Plain ? makePlainBox(text) : makeConfirmationBox(text);
    centreOnScreenWhenShown(box.get());
    box->exec();
    // Only a confirmation can answer true, and only when the clicked button is the default one
    // ("&Yes"). Escape or closing the box leaves the answer false.
    return kind == MessageKind::Confirmation &&
           box->clickedButton() == static_cast<QAbstractButton *>(box->defaultButton());
}

int DesktopServices::runDialog(QDialog &dialog)
{
    return dialog.exec();
}

QString DesktopServices::askFileName(FileDialogKind kind, QWidget *owner, const QString &title,
                                     const QString &filter, const QString &suggested)
{
    if (kind == FileDialogKind::Open)
        return QFileDialog::getOpenFileName(owner, title, QFileInfo(suggested).path(), filter);
    return QFileDialog::getSaveFileName(owner, title, suggested, filter);
}

namespace {

DesktopServices systemServices;
// Not owned, and left in place until setDesktopServices(nullptr) is called.
DesktopServices *installed = nullptr;

}  // namespace

DesktopServices &desktopServices()
{
    return installed ? *installed : systemServices;
}

void setDesktopServices(DesktopServices *services) noexcept
{
    installed = services;
}

bool desktopServicesReplaced() noexcept
{
    return installed != nullptr;
}

}  // namespace kit
