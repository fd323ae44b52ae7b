/*
 * Splits a drive path into upper-cased names below the root, then rebuilds them into an
 * upper-cased prefix that ends in a backslash. Contains is then a case-blind prefix test, and the
 * closing backslash stops a sibling with a longer name from matching.
 */
#include "engine/ChosenFolder.h"

#include "foundation/TextUtilities.h"

CChosenFolder::CChosenFolder(const std::wstring& path) : m_path(path)
{
    // The drive part is taken as the first three characters, such as "C:\"; a path of three or
    // fewer gives no components.
    m_below = path.size() > 3 ? path.substr(3) : std::wstring();
    while (!m_below.empty() && m_below.back() == L'\\')
        m_below.pop_back();
    size_t start = 0;
    while (start < m_below.size()) {
        size_t end = m_below.find(L'\\', start);
        if (end == std::wstring::npos)
            end = m_below.size();
        // Empty names from doubled backslashes are skipped, so "DOCS\\Letters" gives DOCS and
        // LETTERS.
        if (end > start)
            m_components.push_back(ToUpperString(m_below.substr(start, end - start)));
        start = end + 1;
    }
    m_recycleBin =
        m_below == L"RECYCLER" || m_below == L"RECYCLED" || ToUpperString(m_below) == L"$RECYCLE.BIN";
    // Built from the components rather than the raw path, so "c:\Docs\\Letters\" becomes
    // "C:\DOCS\LETTERS\".
    m_upperPrefix = ToUpperString(path.substr(0, 1)) + L":\\";
    for (const std::wstring& component : m_components)
        m_upperPrefix += component + L"\\";
}

bool CChosenFolder::Contains(const std::wstring& folderPath) const
{
    return ToUpperString(folderPath).starts_with(m_upperPrefix);
}

bool CChosenFolder::IsRecycleBinName(const std::wstring& upperName)
{
    return upperName == L"RECYCLER" || upperName == L"RECYCLED" || upperName == L"$RECYCLE.BIN";
}
