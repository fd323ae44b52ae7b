// The windows whose reading grows with the file read it off the window thread: Create only starts the
// reading, the controls come with the events served afterwards, and a window dropped before then
// gets nothing from it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>

#include "support/ui/Eventually.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/windows/PreviewJobs.h"
#include "ui/main/preview/windows/PreviewWindowTables.h"
#include "ui/main/preview/windows/PreviewWindowTexts.h"

namespace {

TEST(ReadOffTheWindowThread, TheControlsComeAfterCreateAndADroppedWindowGetsNothing)
{
    preview_fixtures::UseEnglishTexts();
    struct Case
    {
        const char* what;
        PreviewKind kind;
        const char* fixture;
        const wchar_t* extension;
        const char* control; // the class of the control made from what was read
    };
    const Case cases[] = {
        {"a workbook", PreviewKind::Tables, "documents/cells.xlsx", L"xlsx", "QTableView"},
        {"a Word document", PreviewKind::Texts, "documents/two-paragraphs.docx", L"docx",
         "CReadonlyRichEditCtrl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPreviewCustomPage page;
        page.resize(600, 400);
        QSignalSpy ready(&page, &CPreviewCustomPage::PreviewReady);
        const PreviewData bytes = PreviewData::Of(preview_fixtures::FormatFixture(c.fixture));
        auto controls = [&] {
            int count = 0;
            for (const QWidget* widget : page.findChildren<QWidget*>())
                count += widget->inherits(c.control) ? 1 : 0;
            return count;
        };
        ASSERT_EQ(page.SetPreview(CreatePreviewWindow(c.kind), bytes, c.extension), CPreviewWindow::kPending);
        EXPECT_EQ(controls(), 0) << "read on the window thread";
        ASSERT_TRUE(ready.wait(ondrevo::test::kHungTestMilliseconds));
        EXPECT_EQ(ready.takeFirst().at(0).toInt(), 0);
        EXPECT_EQ(controls(), 1);

        // Dropped for another file before what it reads is in.
        ASSERT_EQ(page.SetPreview(CreatePreviewWindow(c.kind), bytes, c.extension), CPreviewWindow::kPending);
        ASSERT_EQ(page.SetPreview(CreatePreviewWindow(PreviewKind::Texts),
                                  PreviewData::Of(preview_fixtures::Bytes("x")), L"txt"),
                  0);
        ASSERT_TRUE(ondrevo::test::Eventually([] { return CPreviewJobs::Instance().Running() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(ready.count(), 0);
        EXPECT_EQ(controls(), 0);
    }
}

} // namespace
