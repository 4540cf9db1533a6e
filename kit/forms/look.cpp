#include "kit/forms/look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

namespace kit {

namespace {

struct Substitute {
    const char *face;
    const char *standIns[3];
};

// Stand-ins that Debian's fonts-dejavu and fonts-liberation provide.
constexpr Substitute kSubstitutes[] = {
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Tahoma", {"DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans"}},
    {"HE_TERMINAL", {"DejaVu Sans Mono", "Liberation Mono", nullptr}},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono", nullptr}},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif", nullptr}},
};

QPalette systemPalette()
{
    return QApplication::palette();
}

}  // namespace

QStringList fontFamiliesFor(const QString &face)
{
    // The list always starts with the requested face, so a face the desktop has wins. An unknown
    // face gives a one-element list. For example, "tahoma" gives "tahoma", "DejaVu Sans
    // Condensed", "DejaVu Sans", "Liberation Sans".
    QStringList families{face};
    for (const Substitute &s : kSubstitutes) {
        if (face.compare(QLatin1String(s.face), Qt::CaseInsensitive) != 0)
            continue;
        for (const char *standIn : s.standIns)
            if (standIn)
                families << QString::fromLatin1(standIn);
    }
    return families;
}

QFont designFont(const QString &face, int pixelSize, bool bold, bool underline)
{
    QFont font;
    // Qt tries the families in list order and takes the first one installed.
    font.setFamilies(fontFamiliesFor(face));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QFont fontFitting(QFont font, const QString &text, const QSize &box)
{
    constexpr int kSmallest = 6;
    // Each pass measures the current size and stops as soon as both width and height fit. From 10
    // pixels it checks 10, 9, 8 and 7, and a text that still does not fit ends at 6 without being
    // measured. A font sized in points has a pixelSize() of -1 and is returned unchanged.
    for (int size = font.pixelSize(); size > kSmallest; --size) {
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= box.width() && metrics.height() <= box.height())
            break;
        font.setPixelSize(size - 1);
    }
    return font;
}

QColor buttonFaceColor()
{
    return systemPalette().color(QPalette::Button);
}

QColor light3DColor()
{
    // Midlight is the palette role closest to a 3D light edge.
    return systemPalette().color(QPalette::Midlight);
}

QColor highlightColor()
{
    return systemPalette().color(QPalette::Highlight);
}

QColor windowColor()
{
    // Base, the background of text entry widgets, rather than Window.
    return systemPalette().color(QPalette::Base);
}

void applyOfficeButtonLook(QAbstractButton *button)
{
    // Replaces any style sheet the button had. The rules select QPushButton only, so a button of
    // another class keeps its usual look.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: black; border: 1px solid #7f9db9; border-radius: 3px;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.5 #e3eefb,"
        "  stop:1 #c3d8f3); padding: 0px; }"
        "QPushButton:focus { border: 1px solid #002d96; }"
        "QPushButton:hover { border: 1px solid #000080;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff8dd, stop:1 #ffd68c); }"
        "QPushButton:pressed { border: 1px solid #000080;"
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #feb456, stop:1 #fe9e43); }"
        "QPushButton:disabled { color: #8d8d8d; }"));
}

}  // namespace kit
