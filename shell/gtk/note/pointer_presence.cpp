/*
 * Remembers the last pointer state; an empty optional equals neither bool, so the first call
 * returns true.
 */
#include "shell/gtk/note/pointer_presence.h"

namespace pellora::shell::gtk {

bool PointerPresence::update(bool inside)
{
    if (m_inside == inside)
        return false;
    m_inside = inside;
    return true;
}

}
