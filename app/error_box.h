// The standard error box: error icon, one OK button, the application's title as caption, shown
// through the desktop services (kit/forms/desktop_services.h).
#pragma once

#include <QString>

// The message as the box shows it: a full stop is appended when its last character comes after
// "." in character order, so "...file" gets one and "...(x)" or "fine." do not.
QString ErrorBoxText(const QString &message);

void ShowErrorBox(const QString &message);

// While set, messages go to the standard error output instead of a box: the run is ending on a
// request from outside, and nobody may be there to close a box.
void SetErrorBoxUnattended(bool unattended) noexcept;
