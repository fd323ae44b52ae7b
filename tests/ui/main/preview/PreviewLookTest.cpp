// Each typed preview on a sheet of a usual size, grabbed into the build folder to be looked at; the
// checks are what a user would notice first: the preview page in front, its control filling it.
#include <gtest/gtest.h>

#include "disk/FoundItem.h"
#include "formats/FileType.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewDispatch.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewPropertySheet.h"

namespace {

TEST(PreviewLook, EveryKindFillsThePreviewPage)
{
    preview_fixtures::UseEnglishTexts();
    struct Case
    {
        const char* name;
        PreviewKind kind;
        const wchar_t* extension;
        std::vector<uint8_t> bytes;
    };
    // Five kinds are covered, one case each; the workbook and archive bytes come from fixture
    // files, and the others are built in memory.
    const Case cases[] = {
        {"picture", PreviewKind::Images, L"jpg",
         picture_bytes::JpegWithOrientation(picture_bytes::Gradient(800, 500), 8)},
        {"text", PreviewKind::Texts, L"txt",
         preview_fixtures::Bytes("First line of the file\r\nSecond line\tafter a tab\r\n")},
        {"rich-text", PreviewKind::Texts, L"rtf",
         preview_fixtures::Bytes(
             R"({\rtf1{\colortbl;\red200\green0\blue0;}\qc\b\fs36 Title\b0\par\pard\fs24 Body with \cf1 red\cf0  and \i italic\i0 .\par})")},
        {"workbook", PreviewKind::Tables, L"xlsx", preview_fixtures::FormatFixture("documents/cells.xlsx")},
        {"archive", PreviewKind::Archives, L"docx", preview_fixtures::FormatFixture("samples/document.docx")},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh sheet at the same size, so no window from an earlier kind stays
        // on the page.
        CPreviewPropertySheet sheet;
        sheet.resize(640, 420);
        sheet.show();
        FileType type;
        type.Description = L"sample";
        type.PreviewKind = c.kind;
        FoundItem item;
        item.Name = L"sample";
        item.Extension = c.extension;
        item.ChosenType = &type;
        // ASSERT ends the test at the first kind that fails to preview, because the later checks
        // on its control would mean nothing.
        ASSERT_EQ(preview_fixtures::PreviewFileWhenReady(sheet, item, 0, PreviewData::Of(c.bytes)), 0)
            << c.name;
        EXPECT_EQ(sheet.currentIndex(), 1) << c.name;
        // The first direct child of the custom page is taken to be the window's control; it must
        // have exactly the page's size.
        const QWidget* control =
            sheet.CustomPage()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->size(), sheet.CustomPage()->size()) << c.name;
        // Each sheet is saved as preview-<name>.png in the build scratch folder for a person to
        // look at; nothing checks the picture.
        sheet.grab().save(QString::fromStdString(
            (ondrevo::test::BuildScratchDir() / (std::string("preview-") + c.name + ".png")).string()));
    }
}

} // namespace
