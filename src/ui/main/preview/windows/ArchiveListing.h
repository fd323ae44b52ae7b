#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the archive preview lists, free of widgets.
enum class ArchiveKind { None = -1, Zip = 0, Rar = 1, Cab = 2 };

struct ArchiveRow
{
    std::wstring Name;
    bool IsFolder = false;
    std::vector<std::wstring> Columns; // after the name: sizes and the date, empty for a folder
};

struct ArchiveListing
{
    ArchiveKind Kind = ArchiveKind::None;
    int Result = 0; // 0 listed, -1 extension not handled, -3 refused, -4 no members
    std::vector<ArchiveRow> Rows;
};

// The kind for a lower-case extension: "zip", "docx", "xlsx", "pptx" ZIP; "rar"; "cab".
ArchiveKind ArchiveKindForExtension(const std::wstring& extension);
// The column captions' language ids of a kind (4 for ZIP and RAR, 3 for CAB).
std::vector<const char*> ArchiveColumnIds(ArchiveKind kind);
// Lists the members of the archive held in memory; the extension is lower-cased here.
ArchiveListing ListArchive(const uint8_t* data, size_t size, const std::wstring& extension);
// The sample texts the size and date columns are made wide enough for.
std::wstring ArchiveSampleSize();
std::wstring ArchiveSampleDate();
