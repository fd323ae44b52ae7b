/*
 * These tests cover small interface helpers: the application-wide wait cursor and its scoped
 * guard, the functions that change a control's font and fit its width to its text, a cell text
 * setter that writes only changed text, and menu items that carry an icon and a handler. Each test
 * checks a single helper against Qt's own widgets and models.
 */
#include "ui/kits/DialogFont.h"
#include "ui/kits/IconMenu.h"
#include "ui/kits/ListCellText.h"
#include "ui/kits/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

TEST(WaitCursorTest, IsSetAndResetNeverStacked)
{
    SetWaitCursor(true);
    // Two calls to turn the cursor on must not stack: the one call to turn it off below removes
    // it, and a second off call is harmless.
    SetWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        // The guard turns the wait cursor on while it lives, and leaving the block removes it
        // again.
        CWaitCursor wait;
        EXPECT_TRUE(IsWaitCursorOn());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(DialogFontTest, ChangesWeightHeightAndFaceAndFitsTheText)
{
    QLabel label("A fairly long label text");
    label.resize(10, 10);
    const int height = QFontInfo(label.font()).pixelSize();
    SetDlgItemFont(&label, 1, 4, nullptr, true);
    EXPECT_TRUE(label.font().bold());
    // The height rises by exactly 4 pixels over the label's starting size, and the weight becomes
    // bold.
    EXPECT_EQ(label.font().pixelSize(), height + 4);
    // Although the label starts 10 pixels wide, it is widened to the text's advance plus 5 pixels.
    EXPECT_EQ(label.width(), QFontMetrics(label.font()).horizontalAdvance(label.text()) + 5);

    const QString face = "DejaVu Serif";
    SetDlgItemFont(&label, -1, -1, &face, false);
    EXPECT_EQ(label.font().family(), face);

    // A weight of 0 clears the bold, and 20 becomes the new pixel size.
    SetDlgItemFontStyle(&label, 0, 20);
    EXPECT_FALSE(label.font().bold());
    EXPECT_EQ(label.font().pixelSize(), 20);
    SetDlgItemFont(nullptr, 1, 1, nullptr, true); // no control: nothing happens
}

TEST(DialogFontTest, ABoxNeedsRoomBesideItsText)
{
    QCheckBox box("Tick me");
    FitDlgItemToText(&box);
    // A check box needs 18 more pixels for its box beside the same 5-pixel margin.
    EXPECT_EQ(box.width(), QFontMetrics(box.font()).horizontalAdvance(box.text()) + 5 + 18);
}

TEST(ListCellTextTest, SetsOnlyAChangedText)
{
    QStandardItemModel model(1, 2);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(SetListItemTextIfChanged(model, 0, 1, "12"));
    EXPECT_FALSE(SetListItemTextIfChanged(model, 0, 1, "12"));
    // Row 5 does not exist, so nothing is written and the call reports false.
    EXPECT_FALSE(SetListItemTextIfChanged(model, 5, 1, "12"));
    // Only the first call changed the cell, so exactly one dataChanged signal is seen.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model.item(0, 1)->text(), "12");
}

TEST(IconMenuTest, ItemsShowTheirPicturesAndRunTheirHandler)
{
    QMenu menu;
    int runs = 0;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    QAction* item = AddMenuItem(menu, "Open", QIcon(picture), [&] { ++runs; });
    SetDefaultMenuItem(menu, item);
    EXPECT_TRUE(item->isIconVisibleInMenu());
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_EQ(menu.defaultAction(), item);
    item->trigger();
    EXPECT_EQ(runs, 1);
}
