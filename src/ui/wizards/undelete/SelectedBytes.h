#pragma once

#include <cstdint>

class ResultSetList;

// The bytes of the files ticked in every result set, for the free-space check of the result folder.
// Sizes come from disks, and a damaged one may come near 2^64 bytes: the total never wraps to a
// small number, it stays at the largest value 64 bits hold.
uint64_t SelectedFileBytes(const ResultSetList& sets);
