#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which preview page shows a file of a type.
enum class PreviewKind : int32_t {
    None = 0,
    Images = 1,
    Archives = 2,
    Texts = 3,
    Tables = 4,
};

// One row of the file-type table: a kind of file, the extensions that name it and how it is shown.
struct FileType
{
    std::wstring Description;             // shown as it stands, never translated
    std::vector<std::wstring> Extensions; // lower case, no dot; the first is the key of the size rules
    int32_t GroupIndex = 0;
    ::PreviewKind PreviewKind = ::PreviewKind::None;
    // A type named by the extension only counts when content detection agrees with it.
    int32_t VerifyByContent = 0;
};

// A group of types in the File Types tree, named by a language id.
struct FileTypeGroup
{
    std::wstring Name;
    std::vector<FileType> Types;
};

struct ExtensionIndexEntry
{
    std::wstring Extension;
    int32_t GroupIndex = 0;
    int32_t TypeIndex = 0;
};
