/*
 * Serves a mirror text to screen readers through ATK's text and action interfaces, on top of what
 * every mirror node answers. Reads come straight from the node's UTF-8 string, with offsets
 * counted in characters, not bytes. Only an editable node offers an action, which goes through
 * bring_note_back.
 */
#include "shell/gtk/note/mirror_node.h"

// A text of the mirror, the note's or its status line's, read only while the note rests. The
// editor's one action ("activate") brings the note back, as the editor's does on the page.

namespace pellora::shell::gtk {

namespace {

glong text_length(const MirrorNodeParts& node) { return g_utf8_strlen(node.text.c_str(), -1); }

// A negative or too large end means the end of the text: for "héllo", start 1 and end -1 become 1
// and 5 and give "éllo". An empty or reversed range gives an empty string, never null; either way
// the caller frees the copy.
gchar* text_get_text(AtkText* text, gint start, gint end)
{
    const auto& node = parts_of_node(text);
    const glong length = text_length(node);
    if (end < 0 || end > length)
        end = static_cast<gint>(length);
    if (start < 0)
        start = 0;
    if (start >= end)
        return g_strdup("");
    return g_utf8_substring(node.text.c_str(), start, end);
}

gint text_get_character_count(AtkText* text) { return static_cast<gint>(text_length(parts_of_node(text))); }

gunichar text_get_character_at_offset(AtkText* text, gint offset)
{
    const auto& node = parts_of_node(text);
    // The offset just past the last character gives 0 as well; stepping there unchecked could run
    // beyond the string.
    if (offset < 0 || offset >= text_length(node))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(node.text.c_str(), offset));
}

gint text_get_caret_offset(AtkText*) { return 0; }

void text_text_init(AtkTextIface* iface)
{
    iface->get_text = text_get_text;
    iface->get_character_count = text_get_character_count;
    iface->get_character_at_offset = text_get_character_at_offset;
    iface->get_caret_offset = text_get_caret_offset;
}

gint text_get_n_actions(AtkAction* action) { return parts_of_node(action).editable ? 1 : 0; }

const gchar* text_get_action_name(AtkAction* action, gint index)
{
    return index == 0 && parts_of_node(action).editable ? "activate" : nullptr;
}

gboolean text_do_action(AtkAction* action, gint index)
{
    const auto& node = parts_of_node(action);
    return index == 0 && node.editable && bring_note_back(node);
}

void text_action_init(AtkActionIface* iface)
{
    iface->get_n_actions = text_get_n_actions;
    iface->get_name = text_get_action_name;
    iface->do_action = text_do_action;
}

}

using MirrorText = MirrorNode;
using MirrorTextClass = MirrorNodeClass;
static void mirror_text_init(MirrorText*) {}
static void mirror_text_class_init(MirrorTextClass*) {}
// The type carries the action interface even for a text that is not editable, so each action
// function checks the flag itself.
G_DEFINE_TYPE_WITH_CODE(MirrorText, mirror_text, mirror_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, text_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, text_action_init))

}
