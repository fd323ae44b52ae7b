#pragma once

#include <cstddef>

#include "disk/FoundItem.h"

class CSearchEngine;
class ResultSet;

// Takes one found item into the run's result set as the search wizard does: a nameless file is
// named "file%06d" or "file%06d.<extension>" from the engine's nameless-file counter, which then
// moves on. Returns the item's index in the set.
size_t StoreFoundItem(CSearchEngine& engine, ResultSet& set, const FoundItem& item);
