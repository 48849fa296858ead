#pragma once

// What a page posts to the "pellora" message handler and how it is answered: a core command, or a
// "shell:" operation on the page's own window checked against the window's capability. Every call is
// answered, unknown names included. Pure logic: the WebKit side only converts values.

#include "core/result.h"
#include "shell/shell.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace pellora::shell::gtk {

struct PhysicalPoint {
    int x = 0;
    int y = 0;
};
struct PhysicalSize {
    int width = 0;
    int height = 0;
};

// The window a page lives in, as its shell operations see it. Positions and sizes in physical pixels.
class PageHost {
public:
    virtual ~PageHost() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    [[nodiscard]] virtual PhysicalPoint outer_position() const = 0;
    [[nodiscard]] virtual PhysicalSize outer_size() const = 0;
    [[nodiscard]] virtual int scale_factor() const = 0;
    // Moves the window with the pointer, from where it is, with the button held now.
    [[nodiscard]] virtual Status start_dragging() = 0;
    [[nodiscard]] virtual Status set_focus() = 0;
    [[nodiscard]] virtual Status toggle_maximize() = 0;
    // The page receives the named event from now on, until it unlistens or loads again.
    virtual void listen(const std::string& event) = 0;
    virtual void unlisten(const std::string& event) = 0;
    // Opens an address the opener allows with the desktop's default handler.
    [[nodiscard]] virtual Status open_url(const std::string& url) = 0;
};

// Answers one message { name, args } that the page in the host posted.
[[nodiscard]] Result<nlohmann::json> answer_page_message(PageHost& host, const CommandHandler& commands,
                                                         const nlohmann::json& message);

// The event by which the shell sends a page that listens for it its window's placement whenever it
// changes, so that the page's frequent placement report costs no call.
inline constexpr std::string_view placement_event = "window-placement";

// The window's outer position and size in physical pixels with its scale factor, as the
// "shell:window.placement" operation answers it; refused where the page may not read all three.
[[nodiscard]] Result<nlohmann::json> read_placement(const PageHost& host);

// The one-line script that puts "is-native-pointer-inside" on the page's root element or takes it
// off: the page shows its toolbar and status line while the pointer is over its window.
[[nodiscard]] const char* pointer_presence_script(bool inside);

// The script that hands an event to a page's listeners; fails when the payload is not JSON.
[[nodiscard]] Result<std::string> event_script(std::string_view event, std::string_view payload_json);

}
