#include "engine/SearchEngine.h"

std::array<SearchDriver, 4> BuiltInSearchDrivers()
{
    std::array<SearchDriver, 4> drivers;
    return drivers;
}
