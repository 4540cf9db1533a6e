/*
 * Sets the program's name, version and organisation at start-up, and sends exceptions from event
 * handling and from slots to ShowErrorBox. The slot handler is installed in the constructor and
 * cleared in the destructor, so no call into it outlives the application object.
 */
#include "app/application.h"

#include "app/error_box.h"
#include "kit/forms/slot_guard.h"

#include <QFileInfo>

#include <exception>

QString ApplicationTitle(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // For "VELISTRA.exe" the name is cut to "VELISTRA", then "V" + "elistra" gives "Velistra"; an
    // empty name stays empty.
    return name.left(1) + name.mid(1).toLower();
}

Application::Application(int &argc, char **argv, const QString &executablePath)
    : QApplication(argc, argv)
{
    setApplicationName(
        ApplicationTitle(executablePath.isEmpty() ? applicationFilePath() : executablePath));
    setApplicationVersion(QStringLiteral(VELISTRA_VERSION));
    setOrganizationName(QString::fromLatin1(ProductName));
    // Errors caught at a slot boundary reach the same box as those escaping an event handler.
    kit::setSlotErrorHandler([](const QString &message) { ShowErrorBox(message); });
}

Application::~Application()
{
    kit::setSlotErrorHandler({});
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Errore sconosciuto"));
    }
    return false;
}
