#include "shell/accelerator.h"
#include "shell/gtk/desktop/desktop_facilities.h"
#include "shell/gtk/desktop/portal_shortcut.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdlib>
#include <string>

namespace pellora::shell::gtk {

namespace {

// NumLock (Mod2 on every common keymap) and CapsLock change the modifier state the server compares
// against, so each combination is grabbed once for every state of the two locks.
constexpr std::array<unsigned, 4> lock_variants{0, Mod2Mask, LockMask, Mod2Mask | LockMask};
constexpr unsigned compared_modifiers = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned x11_modifier_mask(const Accelerator& accelerator)
{
    unsigned mask = 0;
    for (Modifier modifier : accelerator.modifiers) {
        switch (modifier) {
        case Modifier::control:
            mask |= ControlMask;
            break;
        case Modifier::alt:
            mask |= Mod1Mask;
            break;
        case Modifier::shift:
            mask |= ShiftMask;
            break;
        case Modifier::super:
            mask |= Mod4Mask;
            break;
        }
    }
    return mask;
}

// X errors arrive asynchronously; the trap collects those of the requests made while it lives, and
// finish() waits for the server (XSync) before it reads them.
class XErrorTrap {
public:
    explicit XErrorTrap(GdkDisplay* display) : m_display(display) { gdk_x11_display_error_trap_push(display); }
    ~XErrorTrap()
    {
        if (!m_finished)
            gdk_x11_display_error_trap_pop_ignored(m_display);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // The X error code of the trapped requests, 0 when there was none.
    int finish()
    {
        m_finished = true;
        return gdk_x11_display_error_trap_pop(m_display);
    }

private:
    GdkDisplay* m_display;
    bool m_finished = false;
};

class X11ShortcutGrab final : public GlobalShortcutGrab {
public:
    X11ShortcutGrab(GdkDisplay* display, KeyCode keycode, unsigned modifiers, ShortcutHandler handler)
        : m_display(display)
        , m_root(gdk_get_default_root_window())
        , m_keycode(keycode)
        , m_modifiers(modifiers)
        , m_handler(std::move(handler))
    {
    }

    ~X11ShortcutGrab() override
    {
        if (m_filtering)
            gdk_window_remove_filter(m_root, &filter, this);
        ungrab();
    }

    // Xlib defines Status as a macro, hence the spelled-out result type.
    Result<void> grab(const std::string& description)
    {
        XErrorTrap trap(m_display);
        for (unsigned locks : lock_variants)
            XGrabKey(xdisplay(), m_keycode, m_modifiers | locks, GDK_WINDOW_XID(m_root), False, GrabModeAsync,
                     GrabModeAsync);
        int error = trap.finish();
        if (error == BadAccess) {
            ungrab();
            return fail(description + " is already grabbed by another application");
        }
        if (error != 0) {
            ungrab();
            return fail(description + " could not be grabbed (X error " + std::to_string(error) + ")");
        }
        // Without it the server sends each auto-repeat as a release and a press. GDK asks for it too,
        // but that is its own choice; every server with XKB (all current ones) supports it.
        XkbSetDetectableAutoRepeat(xdisplay(), True, nullptr);
        gdk_window_add_filter(m_root, &filter, this);
        m_filtering = true;
        return {};
    }

private:
    Display* xdisplay() const { return GDK_DISPLAY_XDISPLAY(m_display); }

    void ungrab()
    {
        XErrorTrap trap(m_display);
        for (unsigned locks : lock_variants)
            XUngrabKey(xdisplay(), m_keycode, m_modifiers | locks, GDK_WINDOW_XID(m_root));
    }

    // Both key states of the grabbed combination reach the root window while the grab is active.
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<X11ShortcutGrab*>(data);
        const auto* event = static_cast<XEvent*>(native);
        if ((event->type != KeyPress && event->type != KeyRelease) || event->xkey.keycode != self->m_keycode)
            return GDK_FILTER_CONTINUE;
        // With detectable auto-repeat, a held key repeats as presses alone; they belong to the first.
        if (event->type == KeyPress && self->m_held)
            return GDK_FILTER_REMOVE;
        if (event->type == KeyPress && (event->xkey.state & compared_modifiers) == self->m_modifiers) {
            self->m_held = true;
            self->m_handler(KeyState::pressed);
            return GDK_FILTER_REMOVE;
        }
        // The modifiers may already be up when the key is released, so only the key is compared.
        if (event->type == KeyRelease && self->m_held) {
            self->m_held = false;
            self->m_handler(KeyState::released);
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    GdkDisplay* m_display;
    GdkWindow* m_root;
    KeyCode m_keycode;
    unsigned m_modifiers;
    ShortcutHandler m_handler;
    bool m_filtering = false;
    bool m_held = false;
};

Result<std::unique_ptr<GlobalShortcutGrab>> grab_x11_shortcut(std::string_view accelerator_text, ShortcutHandler handler)
{
    auto accelerator = parse_accelerator(accelerator_text);
    if (!accelerator)
        return fail(accelerator.error());
    std::string description = describe(*accelerator);

    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return fail("Global shortcuts need an X11 display");

    KeySym keysym = XStringToKeysym(accelerator->key.c_str());
    KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(GDK_DISPLAY_XDISPLAY(display), keysym);
    if (keycode == 0)
        return fail("No key " + accelerator->key + " on this keyboard");

    auto grab = std::make_unique<X11ShortcutGrab>(display, keycode, x11_modifier_mask(*accelerator),
                                                  std::move(handler));
    if (auto grabbed = grab->grab(description); !grabbed)
        return fail(grabbed.error());
    return grab;
}

bool in_wayland_session()
{
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string_view(type) == "wayland") || (display && *display);
}

}

Result<std::unique_ptr<GlobalShortcutGrab>> grab_global_shortcut(const GlobalShortcut& shortcut, ShortcutHandler handler)
{
    if (!in_wayland_session())
        return grab_x11_shortcut(shortcut.accelerator, std::move(handler));
    // The grab is what works while a note has the focus, should the portal not bind the shortcut.
    return bind_portal_shortcut(shortcut, handler, [accelerator = shortcut.accelerator, handler] {
        return grab_x11_shortcut(accelerator, handler);
    });
}

}
