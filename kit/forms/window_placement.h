// Centring of top-level windows with their frames. The window manager adds a window's frame only
// when it maps the window, so a window that has never been shown does not know its frame size:
// centring its client area, or a frame guessed from another desktop's decorations, leaves it a
// few pixels off. A window centred here is placed before it appears with the frame margins of
// the last window the window manager framed, and placed again as soon as its own frame is known,
// when that differs.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kit {

// Where the frame's top-left corner goes so that a frame of `frame` size is centred in `area`
// (an odd pixel left over goes to the right and bottom). A frame larger than the area starts at
// its top-left corner, so that the title bar stays reachable.
QPoint centredFramePos(const QRect &area, const QSize &frame) noexcept;

// The frame margins of the last window the window manager framed (none before that).
QMargins lastFrameMargins() noexcept;

// Centres `window` (a top-level widget) on the available area of its screen, frame included, now
// and every time it is shown (after its own show handler, so a size set there counts).
void centreOnScreenWhenShown(QWidget *window);

// Centres `window` on the available area of its screen now, with its own frame when it has been
// framed, else with the last frame margins seen.
void centreOnScreen(QWidget *window);

}  // namespace kit
