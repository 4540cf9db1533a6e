// What the program asks of the desktop and of the user outside its own windows: opening a
// document or a web address, a message box, a modal dialog, a file dialog. All of it goes through
// one replaceable object, so that tests record and answer it instead of a viewer, a browser or a
// person; the base class does what the system does.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace kit {

// The plain box (the text and OK), the confirmation (Yes and No) and the error box.
enum class MessageKind { Plain, Confirmation, Error };
enum class FileDialogKind { Open, Save };

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Opens `file` with the program the desktop associates with its type. A bare file name is
    // resolved against `folder`, which is also the working folder; `showMode` is the window show
    // command handed to the shell where it has one. The outcome is not reported.
    virtual void openDocument(QWidget *owner, const QString &file, const QString &parameters,
                              const QString &folder, int showMode);
    // Opens a web address in the default browser, maximised where the desktop allows it.
    virtual void openUrl(const QString &address);
    // Shows a message box and waits for it; true when a confirmation was answered "&Yes" (the
    // other boxes answer false).
    virtual bool message(MessageKind kind, const QString &text);
    // Runs a modal dialog and returns its result, as QDialog::exec does.
    virtual int runDialog(QDialog &dialog);
    // Asks for a file to open or to save; `suggested` is the file offered (for opening, its
    // folder is where the dialog starts). Empty when the user cancelled.
    virtual QString askFileName(FileDialogKind kind, QWidget *owner, const QString &title,
                                const QString &filter, const QString &suggested);
};

// The services in use: the system's unless a test installed others.
DesktopServices &desktopServices();
// Installs `services` (not owned); nullptr puts the system's back.
void setDesktopServices(DesktopServices *services) noexcept;
// True while a test's services stand in for the system's.
bool desktopServicesReplaced() noexcept;

}  // namespace kit
