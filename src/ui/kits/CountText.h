#pragma once

#include <cstdint>

// A text that tells a count in words: English says "one file was" and "3 files were", and a count of
// 0 often reads better as "none". The language file holds one text for each form, under ids of their
// own, so that a translation words each form as its language does.
struct CountTextIds
{
    const char* Many;           // "%d of the selected files were undeleted whole."
    const char* One;            // "One of the selected files was undeleted whole."
    const char* None = nullptr; // "None of the selected files was undeleted whole."; Many when null
};

// The id of the form that fits the count.
const char* CountTextId(uint64_t count, const CountTextIds& ids);
