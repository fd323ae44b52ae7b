#pragma once

#include <cstddef>

// Language files and the languages list are read only up to this size: their names come from the
// program folder's list, and a FIFO, a device or a runaway file must not hang or flood the start.
constexpr size_t kLargestLanguageFile = 16 << 20;
