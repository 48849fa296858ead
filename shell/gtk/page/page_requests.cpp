/*
 * Runs scripts in the page's web view and carries their answers back to the caller. call passes
 * arguments as an a{sv} variant and waits for a result, while run and run_script send text and
 * expect none. A waiting request travels through WebKit as a heap-allocated PendingAnswer, whose
 * weak pointer to m_lifetime tells the callback whether the PageRequests still exists; if not, the
 * answer is freed unused. Pictures follow the same pattern, and the pointer-look picture chains
 * two calls around a snapshot.
 */
#include "shell/gtk/page/page_requests.h"

#include "shell/gtk/page/page_calls.h"

#include <utility>

namespace pellora::shell::gtk {

namespace {

// The functions the page defines for the window; a page that has none yet answers null.
// Arguments reach the function as its own variables, and only numbers and strings do: the place
// comes field by field, its direction as a number.
constexpr const char* shown_script =
    "return window.__pelloraShown ? window.__pelloraShown(typeof scrollTop === 'number'"
    " ? {scrollTop, selectionStart, selectionEnd, backward: backward === 1} : undefined) : null;";
constexpr const char* settle_script = "return window.__pelloraSettle ? window.__pelloraSettle() : null;";
constexpr const char* drop_script = "window.__pelloraDrop && window.__pelloraDrop(text);";
constexpr const char* press_script = "window.__pelloraPress && window.__pelloraPress(name);";
constexpr const char* inputs_taken_script =
    "return window.__pelloraInputsTaken ? window.__pelloraInputsTaken(keys, presses) : null;";
// A page given its window while it still loads may not have run its script yet when its load is
// reported finished: the word is left for the script to find (page/src/standby.ts).
constexpr const char* start_script =
    "if (window.__pelloraStart) window.__pelloraStart(); else window.__pelloraStartAsked = true;";
constexpr const char* focus_editor_script = "window.__pelloraFocusEditor && window.__pelloraFocusEditor();";
// The page as the pointer finds it: toolbar and status line shown at once, their fade finished
// (the page's policy allows no style of ours, but finishing its transitions is allowed); and back as
// it was.
constexpr const char* pointer_look_on_script =
    "const root = document.documentElement;"
    "window.__pelloraPointerInside = root.classList.contains('is-native-pointer-inside');"
    "root.classList.add('is-native-pointer-inside');"
    "document.getAnimations().forEach((fade) => fade.finish());";
// The second argument of toggle forces the state: true leaves the class on, false takes it off, so
// a page whose pointer was already inside before the picture keeps its look.
constexpr const char* pointer_look_off_script =
    "document.documentElement.classList.toggle('is-native-pointer-inside', !!window.__pelloraPointerInside);"
    "delete window.__pelloraPointerInside;";

int whole_number(JSCValue* object, const char* property)
{
    // A missing or non-number property counts as 0, so a partly filled place still gives an
    // EditorPlace, with zeros in its gaps.
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, property));
    return value && jsc_value_is_number(value.get()) ? jsc_value_to_int32(value.get()) : 0;
}

bool truth(JSCValue* object, const char* property)
{
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, property));
    // JavaScript truthiness decides: a missing property is undefined and reads as false.
    return value && jsc_value_to_boolean(value.get());
}

// The page's answer to settle: {settled, place: {scrollTop, selectionStart, selectionEnd, backward}}.
std::optional<EditorPlace> place_in(JSCValue* answer)
{
    auto place = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(answer, "place"));
    if (!place || !jsc_value_is_object(place.get()))
        return std::nullopt;
    return EditorPlace{whole_number(place.get(), "scrollTop"), whole_number(place.get(), "selectionStart"),
                       whole_number(place.get(), "selectionEnd"), truth(place.get(), "backward")};
}

// Arguments as the call takes them: a{sv} of numbers and strings.
class Arguments {
public:
    Arguments() { g_variant_builder_init(&m_builder, G_VARIANT_TYPE("a{sv}")); }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    ~Arguments() { g_variant_builder_clear(&m_builder); }

    Arguments& number(const char* name, gint32 value)
    {
        g_variant_builder_add(&m_builder, "{sv}", name, g_variant_new_int32(value));
        return *this;
    }
    Arguments& text(const char* name, const std::string& value)
    {
        g_variant_builder_add(&m_builder, "{sv}", name, g_variant_new_string(value.c_str()));
        return *this;
    }
    // The builder returns a floating reference, so it goes through sink before a GVariantPtr holds
    // it. Nothing may be added after this.
    [[nodiscard]] GVariantPtr end() { return sink(g_variant_builder_end(&m_builder)); }

private:
    GVariantBuilder m_builder;
};

GVariantPtr place_arguments(const EditorPlace& place)
{
    // The names become the variables shown_script reads, so both must change together. {120, 3, 8,
    // true} arrives as scrollTop 120, selectionStart 3, selectionEnd 8 and backward 1.
    return Arguments()
        .number("scrollTop", place.scroll_top)
        .number("selectionStart", place.selection_start)
        .number("selectionEnd", place.selection_end)
        .number("backward", place.backward ? 1 : 0)
        .end();
}

// What an asynchronous request carries through WebKit's untyped data pointer: the new at the
// request is matched by the unique_ptr in its callback.
template <class Answer>
struct PendingAnswer {
    std::weak_ptr<PageRequests*> requests;
    Answer then;
};

}

void PageRequests::call(const char* body, GVariantPtr arguments, std::function<void(JSCValue*)> then)
{
    using Pending = PendingAnswer<std::function<void(JSCValue*)>>;
    webkit_web_view_call_async_javascript_function(
        m_view, body, -1, arguments.get(), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            // Taken over first, so the pending answer is freed on each path, expired or not.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            // No error is asked for: a script that throws gives a null value, which reaches `then`
            // as a null pointer.
            auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
            if (!pending->requests.expired())
                pending->then(value.get());
        },
        new Pending{m_lifetime, std::move(then)});
}

void PageRequests::run(const char* script)
{
    webkit_web_view_evaluate_javascript(m_view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageRequests::show(const std::optional<EditorPlace>& place, std::function<void()> then)
{
    // Without a place no arguments are passed and scrollTop is undeclared in shown_script; its
    // typeof test copes with that and hands the page undefined. `then` runs whatever the answer
    // is, even after a failed script.
    call(shown_script, place ? place_arguments(*place) : nullptr, [then = std::move(then)](JSCValue*) { then(); });
}

void PageRequests::inputs_taken(unsigned keys, unsigned presses, std::function<void()> then)
{
    call(inputs_taken_script,
         Arguments().number("keys", static_cast<gint32>(keys)).number("presses", static_cast<gint32>(presses)).end(),
         [then = std::move(then)](JSCValue*) { then(); });
}

void PageRequests::settle(std::function<void(bool, std::optional<EditorPlace>)> then)
{
    call(settle_script, nullptr, [then = std::move(then)](JSCValue* answer) {
        // A null pointer comes from a failed script, a JavaScript null from a page without
        // __pelloraSettle; both report not settled and no place.
        if (!answer || !jsc_value_is_object(answer)) {
            then(false, std::nullopt);
            return;
        }
        then(truth(answer, "settled"), place_in(answer));
    });
}

void PageRequests::drop_text(const std::string& text)
{
    // Nobody waits for the answer; call is used because run cannot pass arguments.
    call(drop_script, Arguments().text("text", text).end(), [](JSCValue*) {});
}

void PageRequests::press_button(const std::string& name)
{
    call(press_script, Arguments().text("name", name).end(), [](JSCValue*) {});
}

void PageRequests::start()
{
    run(start_script);
}

void PageRequests::focus_editor()
{
    run(focus_editor_script);
}

void PageRequests::tell_pointer_inside(bool inside)
{
    run(pointer_presence_script(inside));
}

void PageRequests::run_script(const std::string& script)
{
    // The length is given, so unlike run this does not rely on the terminating null.
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void PageRequests::take_pointer_look_picture(std::function<void(SurfacePtr)> then)
{
    // The order is strict: look on, picture, look off, then the caller. Each of the first steps
    // starts the next from its callback, or the picture could show the page without its toolbar.
    // Capturing `this` holds because a callback is skipped once m_lifetime is gone.
    call(pointer_look_on_script, nullptr, [this, then = std::move(then)](JSCValue*) mutable {
        take_picture([this, then = std::move(then)](SurfacePtr picture) {
            call(pointer_look_off_script, nullptr, [](JSCValue*) {});
            then(std::move(picture));
        });
    });
}

void PageRequests::take_picture(std::function<void(SurfacePtr)> then)
{
    using Pending = PendingAnswer<std::function<void(SurfacePtr)>>;
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            // On failure this is a null surface, and `then` still runs with it.
            SurfacePtr picture(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
            if (!pending->requests.expired())
                pending->then(std::move(picture));
        },
        new Pending{m_lifetime, std::move(then)});
}

}
