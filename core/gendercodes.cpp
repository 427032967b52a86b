/*
 * Finds a gender's label by searching the short list in order.
 */
#include "gendercodes.h"

QString genderLabel(int code)
{
    for (const GenderCode &gender : genderCodes) {
        if (gender.code == code)
            return gender.label;
    }
    return QString();
}
