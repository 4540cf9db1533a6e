// The two message boxes of the program: the plain one (the text, one OK button, no icon, the
// application's name as caption) and the confirmation one (caption "Confirm", a question mark,
// "&Yes" as default and "&No" as cancel button). Both are centred on the screen. They are shown
// through the desktop services, which tests replace to record the text and give the answer.
#pragma once

#include "kit/forms/desktop_services.h"

#include <QString>

#include <memory>

class QMessageBox;

namespace kit {

void showMessage(const QString &text);
// True for "&Yes"; "&No", Escape and closing the box answer false.
bool confirm(const QString &text);

// The boxes themselves, not yet shown, for callers that want to run them their own way.
std::unique_ptr<QMessageBox> makePlainBox(const QString &text);
std::unique_ptr<QMessageBox> makeConfirmationBox(const QString &text);

}  // namespace kit
