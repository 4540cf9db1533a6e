// Slots run inside Qt's signal delivery, and an exception must not unwind through Qt's frames:
// Qt is built without exception support, so the process would end there. Every slot that can
// throw is therefore connected through guarded(), which catches at the slot's own frame and hands
// the message to the error handler. The application installs its standard error box as that
// handler; until then the message goes to the log. After the handler returns, the program carries
// on, as it does after an error in an event handler.
//
//   connect(button, &QPushButton::clicked, this, guarded([this] { save(); }));
//   connect(action, &QAction::triggered, this, guarded(this, &Window::print));
#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace kit {

using SlotErrorHandler = std::function<void(const QString &message)>;
// Installs the handler of errors caught at a slot boundary; an empty one restores the log.
void setSlotErrorHandler(SlotErrorHandler handler);
// Reports the exception being handled; call only from inside a catch block. Never throws.
void reportCurrentException() noexcept;

namespace detail {

// The wrapper takes exactly the parameters of the wrapped callable, so that Qt passes it the
// same leading arguments of the signal as it would have passed the callable itself.
template <typename F, typename C, typename R, typename... A>
auto guardCall(F f, R (C::*)(A...) const)
{
    return [f = std::move(f)](A... args) {
        try {
            f(std::forward<A>(args)...);
        } catch (...) {
            reportCurrentException();
        }
    };
}

template <typename F, typename C, typename R, typename... A> auto guardCall(F f, R (C::*)(A...))
{
    return [f = std::move(f)](A... args) mutable {
        try {
            f(std::forward<A>(args)...);
        } catch (...) {
            reportCurrentException();
        }
    };
}

}  // namespace detail

// A lambda (or other callable with one call operator) whose exceptions are reported.
template <typename F> auto guarded(F f)
{
    return detail::guardCall(std::move(f), &F::operator());
}

// A member function of `object` whose exceptions are reported.
template <typename T, typename C, typename R, typename... A>
auto guarded(T *object, R (C::*method)(A...))
{
    return [object, method](A... args) {
        try {
            (object->*method)(std::forward<A>(args)...);
        } catch (...) {
            reportCurrentException();
        }
    };
}

template <typename T, typename C, typename R, typename... A>
auto guarded(const T *object, R (C::*method)(A...) const)
{
    return [object, method](A... args) {
        try {
            (object->*method)(std::forward<A>(args)...);
        } catch (...) {
            reportCurrentException();
        }
    };
}

}  // namespace kit
