#include "kit/forms/slot_guard.h"

#include <QtGlobal>

#include <exception>

namespace kit {

namespace {

SlotErrorHandler &handler()
{
    static SlotErrorHandler instance;
    return instance;
}

QString currentMessage()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Errore sconosciuto");
    }
}

}  // namespace

void setSlotErrorHandler(SlotErrorHandler h)
{
    handler() = std::move(h);
}

void reportCurrentException() noexcept
{
    try {
        const QString message = currentMessage();
        if (handler())
            handler()(message);
        else
            qWarning("%s", qUtf8Printable(message));
    } catch (...) {
        // The handler itself failed (a box that could not be shown): nothing is left to tell.
        qWarning("An error could not be reported");
    }
}

}  // namespace kit
