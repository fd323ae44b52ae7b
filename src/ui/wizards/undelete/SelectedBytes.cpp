/*
 * Walks every item of every result set, skipping unticked items and folders; the first addition
 * that overflows ends the walk with UINT64_MAX.
 */
#include "ui/wizards/undelete/SelectedBytes.h"

#include "engine/ResultSet.h"

uint64_t SelectedFileBytes(const ResultSetList& sets)
{
    uint64_t total = 0;
    for (const auto& set : sets.All()) {
        for (size_t i = 0; i < set->Count(); ++i) {
            const FoundItem& item = set->At(i);
            if (!item.Selected || item.IsFolder)
                continue;
            if (__builtin_add_overflow(total, item.Size, &total))
                return UINT64_MAX;
        }
    }
    return total;
}
