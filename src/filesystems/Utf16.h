#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "filesystems/BoundedBytes.h"

namespace ondrevo {

// Appends count UTF-16LE units read at position as wide characters: surrogate pairs combine, an
// unpaired surrogate is kept as its own value so that a damaged name still names its item.
inline void AppendUtf16(const CBoundedBytes& bytes, uint64_t position, size_t count, std::wstring& out)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = bytes.U16(position + 2 * i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
            uint32_t low = bytes.U16(position + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<wchar_t>(unit));
    }
}

} // namespace ondrevo
