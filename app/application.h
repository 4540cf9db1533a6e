// The application object: names the program after its executable and shows every error that
// escapes an event handler, or is caught at the boundary of a slot, in the standard error box,
// after which the program carries on.
#pragma once

#include <QApplication>

inline constexpr const char *ProductName = "VELISTRA";

// The executable's file name up to its first ".", every letter after the first in lower case.
QString ApplicationTitle(const QString &executablePath);

class Application : public QApplication {
    Q_OBJECT
public:
    // `executablePath` names the program; Qt's own idea of it when empty.
    Application(int &argc, char **argv, const QString &executablePath = {});
    ~Application() override;
    bool notify(QObject *receiver, QEvent *event) override;
};
