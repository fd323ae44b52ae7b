#pragma once

#include "formats/DetectedType.h"
#include "formats/FileType.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDataReader;
class CCompoundFileClaims;
class CZipNamesMemo;

// The program's table of file types: 207 types in 5 groups, each with its extensions, preview kind and
// whether content detection must confirm it. Built once and never changed afterwards, so every thread
// reads it without a lock, and the FileType pointers it hands out stay valid for its whole life.
class CFileTypes
{
public:
    // Builds the whole table.
    CFileTypes();
    CFileTypes(const CFileTypes&) = delete;
    CFileTypes& operator=(const CFileTypes&) = delete;

    // The type a file name (or a mask such as "*.JPEG") denotes by its last extension; null for none.
    const FileType* FindByFileName(std::wstring_view name) const;

    // Types the data by its content: the detected kind's row and canonical extension, or null and
    // an empty text when detection cannot place it. Faults inside detection reach the caller.
    void DetectType(CDataReader& reader, const FileType** type, std::wstring* extension,
                    CZipNamesMemo* zipNames = nullptr, CCompoundFileClaims* compoundFiles = nullptr) const;

    // The row and canonical extension of a detected kind (null and empty for Unknown).
    const FileType* TypeOf(DetectedType detected) const;
    const std::wstring& ExtensionOf(DetectedType detected) const;

    int GetLastGroupIndex() const { return static_cast<int>(m_groups.size()) - 1; }
    const std::vector<FileTypeGroup>& Groups() const { return m_groups; }
    const std::vector<ExtensionIndexEntry>& ExtensionIndex() const { return m_extensionIndex; }

private:
    // The building steps; -1 / nothing for bad arguments.
    int AddGroup(const wchar_t* name);
    int AddType(int group, const wchar_t* description, const wchar_t* extensionList, int32_t verifyByContent,
                PreviewKind previewKind);
    void AddExtension(int group, int type, const wchar_t* extension);

    std::vector<FileTypeGroup> m_groups;
    std::vector<ExtensionIndexEntry> m_extensionIndex; // sorted by extension once built
    std::array<const FileType*, DetectedTypeCount> m_typeByDetectedType{};
    std::array<std::wstring, DetectedTypeCount> m_extensionByDetectedType;
};

extern CFileTypes theFileTypes;
