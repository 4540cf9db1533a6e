/*
 * Shows error messages in the desktop services' error box or, while the file-local unattended flag
 * is set, on standard error after the application name.
 */
#include "app/error_box.h"

#include "kit/forms/desktop_services.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool unattended = false;

}  // namespace

QString ErrorBoxText(const QString &message)
{
    // Empty messages come back unchanged, so back() is never read on them.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorBox(const QString &message)
{
    const QString text = ErrorBoxText(message);
    // Services a test installed still see the message: they stand for the user.
    if (unattended && !kit::desktopServicesReplaced()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(text));
        return;
    }
    kit::desktopServices().message(kit::MessageKind::Error, text);
}

void SetErrorBoxUnattended(bool on) noexcept
{
    unattended = on;
}
