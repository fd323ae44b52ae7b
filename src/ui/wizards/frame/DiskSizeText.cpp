/*
 * Turns a byte count into the size text of the disk lists, trying the largest unit first.
 */
#include "ui/wizards/frame/DiskSizeText.h"

#include "foundation/DisplayTexts.h"

#include <cmath>

std::wstring FormatDiskSizeText(uint64_t bytes)
{
    struct Unit
    {
        double Bytes;
        const wchar_t* Name;
    };
    static constexpr Unit kUnits[] = {{1073741824.0, L"GB"}, {1048576.0, L"MB"}, {1024.0, L"KB"}};
    const double value = static_cast<double>(bytes);
    for (const Unit& unit : kUnits) {
        if (value >= unit.Bytes) {
            std::wstring number;
            // Rounding up means 1536 bytes gives 1.5, shown as 2 KB, while exactly 1024 bytes
            // gives 1 KB.
            FormatNumberGroupsDouble(std::ceil(value / unit.Bytes), number);
            return number + L" " + unit.Name;
        }
    }
    std::wstring number;
    FormatNumberGroups(bytes, number);
    return number;
}
