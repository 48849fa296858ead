/*
 * Hands control to run, whose result becomes the exit status.
 */
#include "core/startup.h"

int main()
{
    return pellora::run();
}
