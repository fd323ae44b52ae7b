/*
 * Builds the file-type table from the built-in rows and answers lookups by file name and by
 * detected kind. The constructor adds groups and types in row order and puts each extension into a
 * flat index as well. It sorts that index so FindByFileName can binary-search it. Only then does
 * it resolve each DetectedType to a row through its mask extension, because that lookup needs the
 * sorted index. DetectType runs content detection and maps the result through the two per-kind
 * arrays.
 */
#include "formats/FileTypes.h"

#include "formats/FileTypeTable.h"
#include "formats/detect/DetectFileType.h"
#include "foundation/TextUtilities.h"

#include <algorithm>

namespace {

// The extension of the last component of a path, without its dot; empty when there is none.
std::wstring_view ExtensionOfName(std::wstring_view name)
{
    // Cuts off any folder or drive part first, so a dot in a folder name such as "dir.v2/name"
    // gives no extension.
    const size_t lastSeparator = name.find_last_of(L"\\/:");
    const std::wstring_view component =
        lastSeparator == std::wstring_view::npos ? name : name.substr(lastSeparator + 1);
    // The last dot wins: "a.tar.gz" gives "gz", and a trailing dot as in "name." gives an empty
    // view.
    const size_t dot = component.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : component.substr(dot + 1);
}

} // namespace

CFileTypes::CFileTypes()
{
    for (const FileTypeGroupRows& groupRows : BuiltInFileTypes()) {
        // A null group name gives -1, which AddType rejects, so that group's rows are dropped.
        const int group = AddGroup(groupRows.Name);
        for (const FileTypeRow& row : groupRows.Rows)
            AddType(group, row.Description, row.Extensions, row.VerifyByContent, row.Preview);
    }

    // Of two rows that share an extension the later one wins ("wks" is a Works sheet, not Lotus 123).
    std::sort(m_extensionIndex.begin(), m_extensionIndex.end(),
              [](const ExtensionIndexEntry& a, const ExtensionIndexEntry& b) {
                  if (a.Extension != b.Extension)
                      return a.Extension < b.Extension;
                  // Equal extensions sort the higher TypeIndex first, and lower_bound lands on the
                  // first of them.
                  return a.TypeIndex > b.TypeIndex;
              });

    for (int32_t value = 0; value < DetectedTypeCount; ++value) {
        const auto detected = static_cast<DetectedType>(value);
        if (detected == DetectedType::Unknown)
            continue;
        // The pointers are taken only after every push_back into the groups, since a later
        // push_back could move the rows they point to; Unknown keeps its null pointer and empty
        // extension.
        m_typeByDetectedType[value] = FindByFileName(std::wstring(L"*.") + MaskExtension(detected));
        m_extensionByDetectedType[value] = CanonicalExtension(detected);
    }
}

int CFileTypes::AddGroup(const wchar_t* name)
{
    if (!name)
        return -1;
    m_groups.push_back(FileTypeGroup{name, {}});
    return static_cast<int>(m_groups.size()) - 1;
}

int CFileTypes::AddType(int group, const wchar_t* description, const wchar_t* extensionList,
                        int32_t verifyByContent, PreviewKind previewKind)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return -1;
    FileType type;
    type.Description = description;
    type.GroupIndex = group;
    type.PreviewKind = previewKind;
    type.VerifyByContent = verifyByContent;
    std::vector<FileType>& types = m_groups[group].Types;
    types.push_back(std::move(type));
    const int typeIndex = static_cast<int>(types.size()) - 1;
    std::vector<std::wstring> extensions;
    SplitString(extensionList, L", ", extensions);
    for (const std::wstring& extension : extensions)
        AddExtension(group, typeIndex, extension.c_str());
    return typeIndex;
}

void CFileTypes::AddExtension(int group, int type, const wchar_t* extension)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()) || !extension)
        return;
    std::vector<FileType>& types = m_groups[group].Types;
    if (type < 0 || type >= static_cast<int>(types.size()))
        return;
    types[type].Extensions.emplace_back(extension);
    // The index stays unsorted until the constructor sorts it; FindByFileName is correct only
    // after that.
    m_extensionIndex.push_back(ExtensionIndexEntry{extension, group, type});
}

const FileType* CFileTypes::FindByFileName(std::wstring_view name) const
{
    // Lowered so a mask like "*.JPEG" matches the lower-case keys; a name without an extension
    // returns null before any search.
    const std::wstring extension = ToLower(std::wstring(ExtensionOfName(name)).c_str());
    if (extension.empty())
        return nullptr;
    const auto entry = std::lower_bound(
        m_extensionIndex.begin(), m_extensionIndex.end(), extension,
        [](const ExtensionIndexEntry& a, const std::wstring& text) { return a.Extension < text; });
    // lower_bound gives the first entry not below the text, which need not be equal to it.
    if (entry == m_extensionIndex.end() || entry->Extension != extension)
        return nullptr;
    return &m_groups[entry->GroupIndex].Types[entry->TypeIndex];
}

const FileType* CFileTypes::TypeOf(DetectedType detected) const
{
    const auto value = static_cast<int32_t>(detected);
    return value >= 0 && value < DetectedTypeCount ? m_typeByDetectedType[value] : nullptr;
}

const std::wstring& CFileTypes::ExtensionOf(DetectedType detected) const
{
    // Static so a reference can still be returned for a value outside the enum's range.
    static const std::wstring none;
    const auto value = static_cast<int32_t>(detected);
    return value >= 0 && value < DetectedTypeCount ? m_extensionByDetectedType[value] : none;
}

void CFileTypes::DetectType(CDataReader& reader, const FileType** type, std::wstring* extension,
                            CZipNamesMemo* zipNames, CCompoundFileClaims* compoundFiles) const
{
    const DetectedType detected = DetectFileType(reader, zipNames, compoundFiles);
    *type = TypeOf(detected);
    *extension = ExtensionOf(detected);
}
