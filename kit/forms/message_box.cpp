/*
 * Builds the program's two message boxes and routes showMessage() and confirm() through
 * desktopServices(), so a replaced services object receives the text and supplies the answer.
 */
#include "kit/forms/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kit {

std::unique_ptr<QMessageBox> makePlainBox(const QString &text)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    // The object names let findChild() locate the box and its buttons.
    box->setObjectName(QStringLiteral("MessageBox"));
    return box;
}

std::unique_ptr<QMessageBox> makeConfirmationBox(const QString &text)
{
    // NoButton leaves only the two buttons added below, so their texts and object names are fixed.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"), text,
                                             QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("ConfirmationBox"));
    QPushButton *yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Yes"));
    no->setObjectName(QStringLiteral("No"));
    box->setDefaultButton(yes);
    // The escape button is what both Escape and the close button of the title bar report, so both
    // answer "&No".
    box->setEscapeButton(no);
    return box;
}

void showMessage(const QString &text)
{
    // A plain box has no answer, so the result is dropped.
    desktopServices().message(MessageKind::Plain, text);
}

bool confirm(const QString &text)
{
    return desktopServices().message(MessageKind::Confirmation, text);
}

}  // namespace kit
