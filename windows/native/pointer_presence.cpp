/*
 * Tells the page of the pointer only when its state changes, through a script that sets or clears
 * a class.
 */
#include "windows/native/pointer_presence.h"

namespace pellora::native {

bool PointerPresence::update(bool inside)
{
    // An empty optional equals neither bool, so the first call goes through.
    if (m_inside == inside)
        return false;
    m_inside = inside;
    return true;
}

const char* pointer_presence_script(bool inside)
{
    return inside ? "document.documentElement?.classList.add('is-native-pointer-inside')"
                  : "document.documentElement?.classList.remove('is-native-pointer-inside')";
}

}
