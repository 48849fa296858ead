/*
 * Lets callers on other threads work a note window without holding a pointer to it. Operations go
 * through GtkShell::with_window, which finds the label on the main thread, runs the lambda there
 * and hands back its result, or a failure when no window has that label. The methods that return
 * void drop that failure; label() answers from the proxy itself.
 */
#include "shell/gtk/gtk_shell_proxy.h"

#include "shell/gtk/gtk_shell.h"

#include <utility>

namespace pellora::shell::gtk {

namespace {

class WindowProxy final : public Window {
public:
    WindowProxy(GtkShell& shell, std::string label) : m_shell(shell), m_label(std::move(label)) {}

    std::string label() const override { return m_label; }
    Status show(Focus focus) override
    {
        return m_shell.with_window(m_label, [focus](NoteWindow& window) { return window.show(focus); });
    }
    Status hide() override
    {
        return m_shell.with_window(m_label, [this](NoteWindow& window) {
            auto hidden = window.hide();
            // Has to follow hide(): the shell keeps pictures only of windows that are visible, so
            // before it this note's picture would still count as shown.
            m_shell.drop_unshown_pictures();
            return hidden;
        });
    }
    // A window closed meanwhile has no level left to keep.
    void set_always_on_top(bool on) override
    {
        (void)m_shell.with_window(m_label, [on](NoteWindow& window) -> Status {
            // with_window returns what the operation returns and needs a type that can hold
            // fail(), so a void setter is followed by an empty Status.
            window.set_always_on_top(on);
            return {};
        });
    }
    void set_always_on_bottom(bool on) override
    {
        (void)m_shell.with_window(m_label, [on](NoteWindow& window) -> Status {
            window.set_always_on_bottom(on);
            return {};
        });
    }
    Status set_visible_on_all_workspaces(bool on) override
    {
        return m_shell.with_window(m_label, [on](NoteWindow& window) { return window.set_visible_on_all_workspaces(on); });
    }
    Status withdraw_user_attention() override
    {
        return m_shell.with_window(m_label, [](NoteWindow& window) { return window.withdraw_user_attention(); });
    }
    Result<Rectangle> placement() override
    {
        return m_shell.with_window(m_label, [](NoteWindow& window) -> Result<Rectangle> { return window.placement(); });
    }
    Status set_placement(const Rectangle& placement) override
    {
        // Capturing the argument by reference is sound because with_window returns only after the
        // lambda has run.
        return m_shell.with_window(m_label, [&](NoteWindow& window) { return window.set_placement(placement); });
    }
    Status set_picture_key(std::string key) override
    {
        return m_shell.with_window(m_label, [&](NoteWindow& window) -> Status {
            window.set_picture_key(std::move(key));
            return {};
        });
    }
    void on_window_event(std::function<void(WindowEvent)> handler) override
    {
        // A window closed meanwhile has no events left to hear.
        (void)m_shell.with_window(m_label, [&](NoteWindow& window) -> Status {
            window.add_event_handler(std::move(handler));
            return {};
        });
    }

private:
    GtkShell& m_shell;
    // Looked up anew for each operation, so the proxy reaches whichever window carries the label
    // at that moment.
    std::string m_label;
};

}

WindowPtr window_proxy(GtkShell& shell, std::string label)
{
    return std::make_shared<WindowProxy>(shell, std::move(label));
}

}
