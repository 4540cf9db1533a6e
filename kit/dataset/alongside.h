// Two pieces of work at once on a machine with more than one core: the big loads split their
// text in two and give each half a core.
#pragma once

#include <functional>
#include <future>
#include <system_error>
#include <type_traits>

namespace kit {

// Runs `second` on a thread of its own while the calling thread runs `first`, and returns what
// `second` returned once both are done. An exception of either reaches the caller, after the
// other thread has ended. Where no thread can be started, both run here one after the other.
template <typename First, typename Second>
std::invoke_result_t<Second &> RunAlongside(First &&first, Second &&second)
{
    std::future<std::invoke_result_t<Second &>> other;
    try {
        other = std::async(std::launch::async, std::ref(second));
    } catch (const std::system_error &) {
        first();
        return second();
    }
    first();  // should it throw, `other` waits for the thread before it goes
    return other.get();
}

}  // namespace kit
