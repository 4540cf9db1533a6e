#include "app/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

std::function<void(const QString &)> &handler()
{
    static std::function<void(const QString &)> instance;
    return instance;
}

bool unattended = false;

}  // namespace

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowErrorBox(const QString &message)
{
    const QString text = ErrorBoxText(message);
    if (handler()) {
        handler()(text);
        return;
    }
    if (unattended) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.exec();
}

void SetErrorBoxUnattended(bool on) noexcept
{
    unattended = on;
}

void SetErrorBoxHandler(std::function<void(const QString &)> h)
{
    handler() = std::move(h);
}
