#pragma once

// Pages save typed text a moment after the last key. Before a window closes or the program ends,
// the shell asks each page to save at once and waits for its answer, but never past a deadline: a
// page that hangs or has crashed must not hold up a close or an exit.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <span>

namespace pellora::shell::gtk {

inline constexpr std::chrono::milliseconds page_save_deadline{1000};

// Runs `then` on the main thread once every view has answered or the deadline has passed,
// whichever comes first; at once when there are no views.
void save_pages_then(std::span<WebKitWebView* const> views, std::function<void()> then);

}
