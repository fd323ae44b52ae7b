// The preview page's window handling and the hand-over of a finished read to the sheet.
#include <gtest/gtest.h>

#include <QLabel>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "disk/FoundItem.h"
#include "formats/FileType.h"
#include "foundation/LogFile.h"
#include "ui/kits/QtText.h"
#include "ui/main/preview/NoPreviewReason.h"
#include "ui/main/preview/PreviewCustomPage.h"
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
    // Close first so the program-wide log is reopened on this test's file; Overwrite starts it
    // empty, so Text() sees only the lines written during this test.
    explicit ScopedLog(const char* name) : m_path(ondrevo::test::BuildScratchDir() / name)
    {
        theLog.Close();
        EXPECT_EQ(theLog.Open(m_path.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
    }
    // Closing on the way out frees the program-wide log for the next test's ScopedLog to open its
    // own file.
    ~ScopedLog() { theLog.Close(); }
    // Reads the whole file each time it is called, so a check sees every line written up to that
    // point.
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
    // The child widget is made before the guarded call throws, so the page is left with a control
    // to remove; the empty-children check after the failure holds only if the page calls Destroy.
    int Create(QWidget* page, const uint8_t*, uint32_t, std::wstring) override
    {
        m_page = page;
        m_leftover = new QWidget(page);
        // RunGuardedCreate turns the thrown exception into a result, which the test expects to be
        // -2, and a log line tagged with the name given here.
        return RunGuardedCreate("CPreviewWindowThrows", []() -> int { throw std::runtime_error("reader"); });
    }
    void Destroy() override { delete m_leftover; }

private:
    QWidget* m_leftover = nullptr;
};

// One page is reused: a working text window, then no window, then a throwing one, each time
// checking that the page is left with no window and no child widgets.
TEST(PreviewCustomPage, NoWindowEmptiesThePageAndAFailingWindowLeavesNothing)
{
    ScopedLog log("custom-page.log");
    CPreviewCustomPage page;
    EXPECT_EQ(page.SetPreview(CreatePreviewWindow(PreviewKind::Texts), PreviewData::Of(Bytes("x")), L"txt"),
              0);
    EXPECT_NE(page.Window(), nullptr);
    // Passing no window takes the earlier text window down; the result is still 0.
    EXPECT_EQ(page.SetPreview(nullptr, PreviewData::Of(Bytes("x")), L"txt"), 0);
    EXPECT_EQ(page.Window(), nullptr);
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    // PreviewKind::None and a value outside the enumeration both give no window rather than
    // failing.
    EXPECT_EQ(CreatePreviewWindow(PreviewKind::None), nullptr);
    EXPECT_EQ(CreatePreviewWindow(static_cast<PreviewKind>(9)), nullptr);

    EXPECT_EQ(page.SetPreview(std::make_unique<CThrowingWindow>(), PreviewData::Of(Bytes("x")), L"txt"), -2);
    EXPECT_EQ(page.Window(), nullptr);
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    // The log line pairs the guard's tag with "Unknown exception", even though a
    // std::runtime_error was thrown.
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
    // Status 0 with five bytes and a typed kind brings the custom page (index 1) to the front,
    // while the hex page still receives all 5 bytes.
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of(Bytes("hello"))), 0);
    EXPECT_EQ(sheet.currentIndex(), 1);
    EXPECT_EQ(sheet.HexPage()->Data().Length, 5);
    EXPECT_NE(log.Text().find("Previewing file \"C:\\docs\\\\note.txt\" (5, Text document)"),
              std::string::npos);
}

TEST_F(DispatchFixture, FailuresAndTypesWithoutPreviewKeepTheHexPage)
{
    ScopedLog log("dispatch-failures.log");
    // A type with no preview kind keeps the hex page (index 0) in front and makes no window.
    item.ChosenType = &plainType;
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of(Bytes("hello"))), 0);
    EXPECT_EQ(sheet.currentIndex(), 0);
    EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);

    item.ChosenType = &textType;
    // A failed read (status -6) still returns 0; the hex page takes the state value itself as its
    // Length.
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

// The "Preview" page may be the one in front when the next file has no preview: it says so, and why,
// in place of a blank pane; a file that previews takes the words away.
TEST_F(DispatchFixture, APageWithoutAPreviewSaysWhy)
{
    ScopedLog log("dispatch-no-preview.log");
    // The sheet is sized and shown so that the notice's isVisible() check reflects a widget that
    // is really on screen.
    sheet.resize(500, 300);
    sheet.show();
    ASSERT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of(Bytes("hello"))), 0);
    // A successful preview first puts the custom page in front, so each case below checks that the
    // page stays in front and shows its notice.
    ASSERT_EQ(sheet.currentWidget(), sheet.CustomPage());
    FileType documentType;
    documentType.Description = L"Microsoft Word Document";
    documentType.PreviewKind = PreviewKind::Texts;
    FoundItem document = item;
    document.Extension = L"docx";
    document.ChosenType = &documentType;
    FoundItem unknown = item;
    // A null ChosenType is the "type not known" case.
    unknown.ChosenType = nullptr;
    FoundItem plain = item;
    plain.ChosenType = &plainType;
    struct Case
    {
        const char* what;
        const FoundItem* file;
        int status;
        PreviewData data;
        QString text;
    };
    // Each case reaches the page a different way: a refused read of a typed file, no type, a type
    // without a preview kind, a failed read, a too-large state, and empty data.
    const Case cases[] = {
        {"a damaged document", &document, 0, PreviewData::Of(Bytes("no zip here")),
         "No preview can be shown: the file's data cannot be read as Microsoft Word Document. It may be "
         "damaged, "
         "or other data may have taken its place. Its bytes are on the Hex-preview page."},
        {"a file of no known type", &unknown, 0, PreviewData::Of(Bytes("bytes")),
         "No preview can be shown: the file's type is not known. Its bytes are on the Hex-preview page."},
        {"a type shown as bytes only", &plain, 0, PreviewData::Of(Bytes("bytes")),
         "No preview can be shown for this type of file. Its bytes are on the Hex-preview page."},
        {"an unreadable file", &item, -6, PreviewData::State(PreviewData::kNotAvailable),
         "No preview can be shown: the file's data could not be read from its disk."},
        {"a file too large", &item, 0, PreviewData::State(PreviewData::kTooLarge),
         "No preview can be shown: the file is too large to be previewed."},
        {"an empty file", &item, 0, PreviewData::Of({}), "No preview can be shown: the file is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // PreviewFileWhenReady also waits for windows built off the window thread, so the document
        // case's refusal arrives before the checks.
        preview_fixtures::PreviewFileWhenReady(sheet, *c.file, c.status, c.data);
        EXPECT_EQ(sheet.currentWidget(), sheet.CustomPage());
        EXPECT_EQ(sheet.CustomPage()->Window(), nullptr);
        EXPECT_EQ(sheet.CustomPage()->NoPreviewText(), c.text);
        auto* notice = sheet.CustomPage()->findChild<QLabel*>("noPreviewNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
    }
    // A file that previews again removes the notice label and clears the text.
    EXPECT_EQ(PreviewFile(sheet, item, 0, PreviewData::Of(Bytes("hello"))), 0);
    EXPECT_TRUE(sheet.CustomPage()->NoPreviewText().isEmpty());
    EXPECT_EQ(sheet.CustomPage()->findChild<QLabel*>("noPreviewNotice"), nullptr);
}

// WindowFailureReason maps a window's result, together with the file size, to a reason. For
// example, -1 means Empty at size 0 but NoPreviewKind at size 10; -2, -10 and -12 give
// NotOfItsType; -3 and -4 give NothingToShow.
TEST(NoPreviewReason, WindowResultsTellWhy)
{
    preview_fixtures::UseEnglishTexts();
    struct Case
    {
        PreviewKind kind;
        int result;
        uint32_t size;
        NoPreviewReason reason;
    };
    const Case cases[] = {
        {PreviewKind::Texts, -1, 0, NoPreviewReason::Empty},
        {PreviewKind::Tables, -1, 0, NoPreviewReason::Empty},
        {PreviewKind::Tables, -1, 10, NoPreviewReason::NoPreviewKind},   // not "xls" or "xlsx"
        {PreviewKind::Archives, -1, 10, NoPreviewReason::NoPreviewKind}, // an extension it does not list
        {PreviewKind::Texts, -2, 10, NoPreviewReason::NotOfItsType},
        {PreviewKind::Texts, -3, 10, NoPreviewReason::NothingToShow},
        {PreviewKind::Texts, -4, 10, NoPreviewReason::NothingToShow},
        {PreviewKind::Archives, -3, 10, NoPreviewReason::NothingToShow},
        {PreviewKind::Archives, -4, 10, NoPreviewReason::NothingToShow},
        {PreviewKind::Images, -2, 10, NoPreviewReason::NotOfItsType},
        {PreviewKind::Tables, -2, 10, NoPreviewReason::NotOfItsType},
        {PreviewKind::Images, -10, 10, NoPreviewReason::NotOfItsType},
        {PreviewKind::Texts, -12, 10, NoPreviewReason::NotOfItsType},
    };
    // The failure message prints kind, result and size, so a failing row can be found in the
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(WindowFailureReason(c.kind, c.result, c.size), c.reason)
            << static_cast<int>(c.kind) << " " << c.result << " " << c.size;
    // Every reason has its English text.
    for (const NoPreviewReason reason :
         {NoPreviewReason::Unreadable, NoPreviewReason::TooLarge, NoPreviewReason::UnknownType,
          NoPreviewReason::NoPreviewKind, NoPreviewReason::Empty, NoPreviewReason::NotOfItsType,
          NoPreviewReason::NothingToShow})
        EXPECT_TRUE(LanguageText(NoPreviewTextId(reason)).startsWith("No preview can be shown"));
}

} // namespace
