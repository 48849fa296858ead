#pragma once

// Where a note page's editing area stands: what its picture shows and where its keys go.

#include <optional>
#include <string>
#include <string_view>

namespace pellora::shell::gtk {

// Where a page's editing area stood when it settled: given back to the page that comes back in its
// place, so that it shows what its picture showed and takes keys and clicks there.
struct EditorPlace {
    int scroll_top = 0;
    int selection_start = 0;
    int selection_end = 0;
    bool backward = false;
    bool operator==(const EditorPlace&) const = default;

    // What of it a picture shows: the scroll and a selection, not a caret that is not drawn while
    // the window is inactive; empty for a page as it first shows.
    [[nodiscard]] std::string seen() const;
    // As kept beside a picture, from one start to the next.
    [[nodiscard]] std::string text() const;
    [[nodiscard]] static std::optional<EditorPlace> from_text(std::string_view text);
};

}
