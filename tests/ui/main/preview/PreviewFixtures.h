#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk/DiskSource.h"
#include "foundation/LanguageManager.h"
#include "support/Files.h"
#include "support/TestPaths.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/reading/PreviewData.h"
#include "ui/main/preview/windows/PreviewWindowFactory.h"

// Files and a page for the preview window tests.
namespace preview_fixtures {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    return ondrevo::test::FileData(path);
}

// An image of one volume as the search selects it.
inline DiskSource VolumeImage(const std::filesystem::path& path, FileSystemKind kind)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = path.wstring();
    source.Size = std::filesystem::file_size(path);
    source.FileSystem = kind;
    return source;
}

// A file the project keeps under tests/fixtures/formats.
inline std::vector<uint8_t> FormatFixture(const std::string& relative)
{
    return ReadBytes(ondrevo::test::SourceDir() / "tests" / "fixtures" / "formats" / relative);
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The built-in English texts, loaded once for the program.
inline void UseEnglishTexts()
{
    if (theLanguageManager.GetLanguageCount() == 0)
        theLanguageManager.LoadDefaultLanguage();
}

// A sized page with a window of the kind made from the bytes.
struct PageWith
{
    CPreviewCustomPage page;
    int result = 0;

    PageWith(PreviewKind kind, std::vector<uint8_t> bytes, const std::wstring& extension,
             AddressOpener opener = {})
    {
        UseEnglishTexts();
        page.resize(600, 400);
        page.show();
        result = page.SetPreview(CreatePreviewWindow(kind, std::move(opener)),
                                 PreviewData::Of(std::move(bytes)), extension);
    }
    template <typename Window> Window* As() const { return dynamic_cast<Window*>(page.Window()); }
    int Children() const
    {
        return static_cast<int>(page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
    }
};

} // namespace preview_fixtures
