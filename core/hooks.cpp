/*
 * Holds the process's single Hooks object, created on first call.
 */
#include "hooks.h"

Hooks &hooks()
{
    static Hooks value;
    return value;
}
