/*
 * Picks the language-text id for the grammatical form the count needs.
 */
#include "ui/kits/CountText.h"

const char* CountTextId(uint64_t count, const CountTextIds& ids)
{
    if (count == 1)
        return ids.One;
    if (count == 0 && ids.None)
        return ids.None;
    return ids.Many;
}
