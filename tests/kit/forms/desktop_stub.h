// The desktop's services for tests: installed for the stub's lifetime, each service answered by
// the function a test gives it and left to the system otherwise.
#pragma once

#include "kit/forms/desktop_services.h"

#include <QString>

#include <functional>

// Each std::function member that is left empty passes its call on to the base DesktopServices.
class DesktopStub : public kit::DesktopServices {
public:
    using Documents =
        std::function<void(QWidget *owner, const QString &file, const QString &parameters,
                           const QString &folder, int showMode)>;
    using Urls = std::function<void(const QString &address)>;
    using Messages = std::function<bool(kit::MessageKind kind, const QString &text)>;
    using Dialogs = std::function<int(QDialog &dialog)>;
    using FileNames = std::function<QString(QWidget *owner, const QString &title,
                                            const QString &filter, const QString &suggested)>;

    // The constructor installs the stub and the destructor clears the services to null; copying is
    // deleted, because a copy's destructor would clear them while the original was still
    // installed.
    DesktopStub() { kit::setDesktopServices(this); }
    ~DesktopStub() override { kit::setDesktopServices(nullptr); }
    DesktopStub(const DesktopStub &) = delete;
    DesktopStub &operator=(const DesktopStub &) = delete;

    Documents documents;
    Urls urls;
    Messages messages;
    std::function<void(const QString &text)> errors;  // the error boxes, before `messages`
    Dialogs dialogs;
    FileNames openFileNames, saveFileNames;

    void openDocument(QWidget *owner, const QString &file, const QString &parameters,
                      const QString &folder, int showMode) override
    {
        if (documents)
            documents(owner, file, parameters, folder, showMode);
        else
            kit::DesktopServices::openDocument(owner, file, parameters, folder, showMode);
    }
    void openUrl(const QString &address) override
    {
        if (urls)
            urls(address);
        else
            kit::DesktopServices::openUrl(address);
    }
    bool message(kit::MessageKind kind, const QString &text) override
    {
        // Error messages go to errors when it is set, and the call then returns false. Every other
        // message, or an error when errors is empty, goes to messages or to the base.
        if (kind == kit::MessageKind::Error && errors) {
            errors(text);
            return false;
        }
        return messages ? messages(kind, text) : kit::DesktopServices::message(kind, text);
    }
    int runDialog(QDialog &dialog) override
    {
        return dialogs ? dialogs(dialog) : kit::DesktopServices::runDialog(dialog);
    }
    QString askFileName(kit::FileDialogKind kind, QWidget *owner, const QString &title,
                        const QString &filter, const QString &suggested) override
    {
        // The Open kind uses openFileNames; every other kind uses saveFileNames.
        const FileNames &answer = kind == kit::FileDialogKind::Open ? openFileNames : saveFileNames;
        return answer ? answer(owner, title, filter, suggested)
                      : kit::DesktopServices::askFileName(kind, owner, title, filter, suggested);
    }
};
