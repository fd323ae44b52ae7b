// The preview page's window handling and the hand-over of a finished read to the sheet.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "disk/FoundItem.h"
#include "formats/FileType.h"
#include "foundation/LogFile.h"
#include "ui/main/preview/PreviewDispatch.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/windows/PreviewWindowGuard.h"

using preview_fixtures::Bytes;

namespace {

// The program's log in a file of this test's own, read back as text.
class ScopedLog
{
public:
    explicit ScopedLog(const char* name) : m_path(ondrevo::test::BuildScratchDir() / name)
    {
        theLog.Close();
        EXPECT_EQ(theLog.Open(m_path.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
    }
    ~ScopedLog() { theLog.Close(); }
    std::string Text() const
    {
        std::ifstream file(m_path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_path;
};

// A window whose loading throws, to see the guard at work; it leaves one control behind.
class CThrowingWindow : public CPreviewWindow
{
public:
    int Create(QWidget* page, const uint8_t*, uint32_t, std::wstring) override
    {
        m_page = page;
        m_leftover = new QWidget(page);
        return RunGuardedCreate("CPreviewWindowThrows", []() -> int { throw std::runtime_error("reader"); });
    }
    void Destroy() override { delete m_leftover; }

private:
    QWidget* m_leftover = nullptr;
};

TEST(PreviewCustomPage, NoWindowEmptiesThePageAndAFailingWindowLeavesNothing)
{
    ScopedLog log("custom-page.log");
    CPreviewCustomPage page;
    EXPECT_EQ(page.SetPreview(CreatePreviewWindow(PreviewKind::Texts), PreviewData::Of(Bytes("x")), L"txt"),
              0);
    EXPECT_NE(page.Window(), nullptr);
    EXPECT_EQ(page.SetPreview(nullptr, PreviewData::Of(Bytes("x")), L"txt"), 0);
    EXPECT_EQ(page.Window(), nullptr);
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(CreatePreviewWindow(PreviewKind::None), nullptr);
    EXPECT_EQ(CreatePreviewWindow(static_cast<PreviewKind>(9)), nullptr);

    EXPECT_EQ(page.SetPreview(std::make_unique<CThrowingWindow>(), PreviewData::Of(Bytes("x")), L"txt"), -2);
    EXPECT_EQ(page.Window(), nullptr);
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    EXPECT_NE(log.Text().find("CPreviewWindowThrows: Unknown exception"), std::string::npos);
}

struct DispatchFixture : testing::Test
{
    DispatchFixture()
    {
        preview_fixtures::UseEnglishTexts();
        textType.Description = L"Text document";
        textType.PreviewKind = PreviewKind::Texts;
        plainType.Description = L"Binary";
        item.Name = L"note.txt";
        item.FolderPath = L"C:\\docs\\";
        item.Extension = L"txt";
        item.ChosenType = &textType;
    }
    FileType textType;
    FileType plainType;
    FoundItem item;
    CPreviewPropertySheet sheet;
};

TEST_F(DispatchFixture, ATypedPreviewComesToTheFront)
{
    ScopedLog log("dispatch.log");
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of(Bytes("hello"))), 0);
    EXPECT_EQ(sheet.currentIndex(), 1);
    EXPECT_EQ(sheet.HexPage()->Data().Length, 5);
    EXPECT_NE(log.Text().find("Previewing file \"C:\\docs\\\\note.txt\" (5, Text document)"),
              std::string::npos);
}

TEST_F(DispatchFixture, FailuresAndTypesWithoutPreviewKeepTheHexPage)
{
    ScopedLog log("dispatch-failures.log");
    item.ChosenType = &plainType;
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of(Bytes("hello"))), 0);
    EXPECT_EQ(sheet.currentIndex(), 0);
    EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);

    item.ChosenType = &textType;
    EXPECT_EQ(PreviewFile(sheet, item, -6, PreviewData::State(PreviewData::kNotAvailable)), 0);
    EXPECT_EQ(sheet.HexPage()->Data().Length, PreviewData::kNotAvailable);
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::State(PreviewData::kTooLarge)), 0);
    EXPECT_EQ(sheet.HexPage()->Data().Length, PreviewData::kTooLarge);
    EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);
    // An empty file: the hex page shows the empty grid, the text window refuses it.
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of({})), -1);
    EXPECT_EQ(sheet.HexPage()->Data().Length, 0);
    EXPECT_EQ(sheet.currentIndex(), 0);
    EXPECT_NE(log.Text().find("PreviewFile: no preview of this file (result -1)"), std::string::npos);
}

} // namespace
