#pragma once

#include "formats/FileType.h"

#include <cstdint>
#include <span>

// The built-in rows of the file-type table, in the order the table is built from them.
struct FileTypeRow
{
    const wchar_t* Description;
    const wchar_t* Extensions; // ", "-separated
    int32_t VerifyByContent;
    PreviewKind Preview;
};

struct FileTypeGroupRows
{
    const wchar_t* Name; // language id of the group
    std::span<const FileTypeRow> Rows;
};

std::span<const FileTypeGroupRows> BuiltInFileTypes();
