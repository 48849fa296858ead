#pragma once

// The one door into the main thread. Work from another thread is queued to GLib's default main
// context; call() then waits for its result, post() does not. On the main thread both run at once.

#include <functional>
#include <future>
#include <thread>
#include <type_traits>

namespace pellora::shell::gtk {

class MainThread {
public:
    // The thread that constructs it is the main thread.
    MainThread() = default;

    [[nodiscard]] bool is_current() const { return std::this_thread::get_id() == m_id; }

    template <class Task>
    auto call(Task&& task) -> std::invoke_result_t<Task&>
    {
        using Value = std::invoke_result_t<Task&>;
        if (is_current())
            return task();
        std::promise<Value> promise;
        // The caller waits below, so the queued task may refer to its locals.
        defer([&] {
            if constexpr (std::is_void_v<Value>) {
                task();
                promise.set_value();
            } else {
                promise.set_value(task());
            }
        });
        return promise.get_future().get();
    }

    void post(std::function<void()> task)
    {
        if (is_current())
            task();
        else
            defer(std::move(task));
    }

    // Always queued, also from the main thread: for work that must not run inside the current
    // signal emission.
    static void defer(std::function<void()> task);
    // Queued behind input, drawing and timers: for long work given out a piece at a time.
    static void when_idle(std::function<void()> task);

private:

    std::thread::id m_id = std::this_thread::get_id();
};

}
