/*
 * Appends a found item to the result set, first giving a nameless one a numbered name from the
 * engine's counter.
 */
#include "engine/FoundItemIntake.h"

#include <cwchar>

#include "engine/SearchEngine.h"

size_t StoreFoundItem(CSearchEngine& engine, ResultSet& set, const FoundItem& item)
{
    if (!item.Name.empty())
        return set.Append(item);

    FoundItem named = item;
    // With the counter at 41 and extension "jpg", the name is "file000042.jpg" and the counter
    // becomes 42; named items leave the counter unchanged.
    const uint32_t number = engine.NamelessFileCounter + 1;
    wchar_t name[64];
    if (item.Extension.empty())
        std::swprintf(name, 64, L"file%06u", number);
    else
        std::swprintf(name, 64, L"file%06u.", number);
    named.Name = name;
    if (!item.Extension.empty())
        named.Name += item.Extension;
    engine.NamelessFileCounter = number;
    return set.Append(named);
}
