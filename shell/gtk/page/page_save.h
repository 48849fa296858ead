#pragma once

// Pages save typed text a moment after the last key. Before a window closes or the program ends,
// the shell asks each page to save at once and waits for its answer, but never past a deadline: a
// page that hangs or has crashed must not hold up a close or an exit.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <vector>

namespace pellora::shell::gtk {

inline constexpr std::chrono::milliseconds page_save_deadline{1000};

// Asks one page to save what it holds; calls `done` once it has.
using SaveRequest = std::function<void(std::function<void()> done)>;

// Runs `then` on the main thread once every request is done or the deadline has passed, whichever
// comes first; at once when there are none.
void save_all_then(std::vector<SaveRequest> requests, std::function<void()> then);

// The page in `view` saves at once, once it has taken the `keys` key presses handed over to it
// since it showed; `done` follows its answer.
void save_page(WebKitWebView* view, unsigned keys, std::function<void()> done);

}
