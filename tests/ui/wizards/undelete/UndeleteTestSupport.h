#pragma once

#include <filesystem>
#include <string>

namespace ondrevo::test {

// The built-in English texts, loaded into the program's language manager once.
void LoadEnglishTexts();

// A fresh folder below the test program's scratch folder, removed with everything in it.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path with a trailing '/', as the wizard stores result folders.
    std::string Slashed() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
};

// A tmpfs of the given size ("64k") mounted on a fresh folder for the life of the object, read-only
// when asked; IsMounted is false where the process may not mount, and the caller skips.
class CScopedTmpfs
{
public:
    explicit CScopedTmpfs(const std::string& size, bool readOnly = false);
    ~CScopedTmpfs();
    CScopedTmpfs(const CScopedTmpfs&) = delete;
    CScopedTmpfs& operator=(const CScopedTmpfs&) = delete;

    bool IsMounted() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    CTempFolder m_folder;
    bool m_mounted = false;
};

} // namespace ondrevo::test
