#include "engine/SearchEngine.h"

std::array<SearchDriver, 4> BuiltInSearchDrivers()
{
    std::array<SearchDriver, 4> drivers;
    drivers[static_cast<size_t>(SearchMethod::Fast)] = [](CSearchEngine& engine) {
        return engine.FastSearch();
    };
    return drivers;
}
