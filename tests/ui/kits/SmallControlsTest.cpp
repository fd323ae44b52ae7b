/*
 * These tests cover three small controls: the percent progress bar, the read-only text edits and
 * the extension-to-icon lookup. WhitePixelsInBar grabs the progress bar's picture and counts white
 * pixels along one row inside BarArea, so the filled part can be measured from what is drawn. The
 * read-only test sends real clicks, keys and a wheel event to the shown edit. The icon test relies
 * on one icon list shared by all CUseShGetFileInfo objects, which the static counters show.
 */
#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/ReadonlyEdit.h"
#include "ui/kits/UseShGetFileInfo.h"

#include "ui/WindowPicture.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

int WhitePixelsInBar(CCustomProgressCtrl& progress)
{
    const QImage picture = progress.grab().toImage();
    const QRect area = CCustomProgressCtrl::BarArea(progress.rect());
    int white = 0;
    // One line above the text's middle band is enough to see the bar's extent.
    const int y = area.top() + 1;
    for (int x = area.left(); x <= area.right(); ++x)
        white += picture.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    return white;
}

} // namespace

TEST(CustomProgressCtrlTest, TheWhitePartShrinksAsTheBarFills)
{
    CCustomProgressCtrl progress;
    progress.resize(300, 24);
    EXPECT_EQ(progress.text(), "0%");
    const int areaWidth = CCustomProgressCtrl::BarArea(progress.rect()).width();
    // At 0% every pixel of the row is white, so the count equals the area's width.
    EXPECT_EQ(WhitePixelsInBar(progress), areaWidth);
    EXPECT_EQ(progress.SetPos(50), 0);
    EXPECT_EQ(progress.text(), "50%");
    const int halfWhite = WhitePixelsInBar(progress);
    SaveWindowPicture(progress, "progress-50");
    // At 50% the white part must lie between a third and two thirds of the width, which leaves
    // room for rounding and borders.
    EXPECT_GT(halfWhite, areaWidth / 3);
    EXPECT_LT(halfWhite, areaWidth * 2 / 3);
    progress.SetPos(100);
    // At 100 only the area's last pixel column may stay white.
    EXPECT_LE(WhitePixelsInBar(progress), 1);
    // In a 101-pixel-wide area, 100% fills 100 columns and 1% fills 1, which is why one white
    // column may remain at 100.
    EXPECT_EQ(CCustomProgressCtrl::FilledWidth(QRect(0, 0, 101, 10), 100), 100);
    EXPECT_EQ(CCustomProgressCtrl::FilledWidth(QRect(0, 0, 101, 10), 1), 1);
}

TEST(ReadonlyEditTest, ClicksAndKeysDoNothingButTheWheelScrolls)
{
    CReadonlyEdit edit;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    edit.setPlainText(text);
    edit.resize(200, 100);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, "typed");
    // After clicks, a double click, Ctrl+End, Ctrl+A and typing, the text, the empty selection and
    // the scroll position must all be unchanged.
    EXPECT_EQ(edit.toPlainText(), text);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    EXPECT_EQ(edit.verticalScrollBar()->value(), 0);

    const QPoint at(20, 20);
    // An angle delta of -120 is one wheel notch downward, which must still scroll the text.
    QWheelEvent wheel(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(edit.viewport(), &wheel);
    EXPECT_GT(edit.verticalScrollBar()->value(), 0);

    CReadonlyRichEditCtrl rich;
    rich.setHtml("<b>bold</b>");
    QTest::keyClicks(&rich, "typed");
    EXPECT_EQ(rich.toPlainText(), "bold");
}

TEST(UseShGetFileInfoTest, IndexesFollowTheExtensionAlone)
{
    CUseShGetFileInfo icons;
    const int jpeg = icons.GetIconIndex(L"holiday.jpg");
    // A positive index is expected because index 0 has no icon, as checked below.
    EXPECT_GT(jpeg, 0);
    // The lookup ignores letter case in the extension.
    EXPECT_EQ(icons.GetIconIndex(L"OTHER.JPG"), jpeg);
    EXPECT_NE(icons.GetIconIndex(L"letter.txt"), jpeg);
    // Whole-name patterns do not apply: a name without an extension is an unknown file.
    const int unknown = icons.GetIconIndex(L"Makefile");
    EXPECT_EQ(icons.GetIconIndex(L"README"), unknown);
    // The dot here belongs to the folder name, so the file itself has no extension and gets the
    // unknown-file index.
    EXPECT_EQ(icons.GetIconIndex(L"dir.d\\file"), unknown);
    EXPECT_EQ(icons.GetIconIndex(L"archive.unknownext42"), unknown);
    EXPECT_NE(icons.GetFolderIconIndex(), unknown);

    const int before = CUseShGetFileInfo::IconCount();
    CUseShGetFileInfo second;
    EXPECT_EQ(second.GetIconIndex(L"x.jpg"), jpeg);
    // A second object must reuse the same list: the icon count stays the same and the list was set
    // up only once.
    EXPECT_EQ(CUseShGetFileInfo::IconCount(), before);
    EXPECT_EQ(CUseShGetFileInfo::ListSetups(), 1);

    EXPECT_TRUE(CUseShGetFileInfo::Icon(0).isNull());
    EXPECT_TRUE(CUseShGetFileInfo::Icon(100000).isNull());
    for (const int index : {jpeg, unknown, icons.GetFolderIconIndex()})
        EXPECT_FALSE(CUseShGetFileInfo::Icon(index).isNull()) << index;
}
