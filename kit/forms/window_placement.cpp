#include "kit/forms/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kit {

namespace {

QMargins &seenMargins() noexcept
{
    static QMargins margins;
    return margins;
}

QRect availableArea(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The window's own frame margins once the window manager has framed it, else none.
QMargins ownMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() ? handle->frameMargins() : QMargins();
}

void place(QWidget *window, const QMargins &margins)
{
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    const QPoint frame = centredFramePos(area, window->size().grownBy(margins));
    // Placed by its client area: the window manager keeps a client where it was asked to be
    // and puts the frame around it, whether or not Qt knows the frame yet.
    window->setGeometry(QRect(frame + QPoint(margins.left(), margins.top()), window->size()));
}

// Watches a top-level widget and its native window: places the window when the native window
// is about to appear (the widget's show handler has run by then), and again once the window
// manager has framed it, if its frame differs from the one assumed.
class Centring : public QObject {
public:
    explicit Centring(QWidget *window)
        : QObject(window)
        , window_(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::Show) {
            // The native window exists from here on (it may be a new one).
            if (QWindow *handle = window_->windowHandle(); handle && handle != native_) {
                native_ = handle;
                handle->installEventFilter(this);
            }
            if (!native_)
                place(window_, assumed());
        } else if (native_ && watched == native_.data()) {

            if (event->type() == QEvent::Show) {
                used_ = assumed();
                place(window_, used_);

                waitingForFrame_ = true;
            } else if (event->type() == QEvent::Expose && waitingForFrame_ &&
                       native_->isExposed()) {
                waitingForFrame_ = false;
                const QMargins own = native_->frameMargins();
                if (!own.isNull()) {
                    seenMargins() = own;
                    if (own != used_)
                        place(window_, own);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMargins assumed() const
    {
        const QMargins own = ownMargins(window_);
        return own.isNull() ? seenMargins() : own;
    }

    QWidget *window_;
    QPointer<QWindow> native_;
    QMargins used_;
    bool waitingForFrame_ = false;
};

}  // namespace

QPoint centredFramePos(const QRect &area, const QSize &frame) noexcept
{
    return {area.x() + std::max(0, (area.width() - frame.width()) / 2),
            area.y() + std::max(0, (area.height() - frame.height()) / 2)};
}

QMargins lastFrameMargins() noexcept
{
    return seenMargins();
}

void centreOnScreenWhenShown(QWidget *window)
{
    new Centring(window);
}

void centreOnScreen(QWidget *window)
{
    const QMargins own = ownMargins(window);
    if (!own.isNull())
        seenMargins() = own;
    place(window, own.isNull() ? seenMargins() : own);
}

}  // namespace kit
