#pragma once

#include <QSignalSpy>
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
#include "support/ui/Eventually.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewDispatch.h"
#include "ui/main/preview/PreviewPropertySheet.h"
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

// The result of a window made off the window thread, once it is ready; -100 when it never is.
inline int WaitUntilReady(QSignalSpy& ready, int result)
{
    if (result != CPreviewWindow::kPending)
        return result;
    if (ready.isEmpty() && !ready.wait(ondrevo::test::kHungTestMilliseconds))
        return -100;
    return ready.takeFirst().at(0).toInt();
}

// PreviewFile, and for a window made off the window thread its end once the window is ready.
inline int PreviewFileWhenReady(CPreviewPropertySheet& sheet, const FoundItem& item, int status,
                                const PreviewData& data)
{
    QSignalSpy ready(sheet.CustomPage(), &CPreviewCustomPage::PreviewReady);
    const int result = PreviewFile(sheet, item, status, data);
    if (result != CPreviewWindow::kPending)
        return result;
    return FinishPreviewFile(sheet, item, WaitUntilReady(ready, result), data.Size());
}

// A sized page with a window of the kind made from the bytes; a window made off the window thread
// is waited for.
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
        QSignalSpy ready(&page, &CPreviewCustomPage::PreviewReady);
        result = WaitUntilReady(ready, page.SetPreview(CreatePreviewWindow(kind, std::move(opener)),
                                                       PreviewData::Of(std::move(bytes)), extension));
    }
    template <typename Window> Window* As() const { return dynamic_cast<Window*>(page.Window()); }
    int Children() const
    {
        return static_cast<int>(page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
    }
};

} // namespace preview_fixtures
