/*
 * These tests drive CListCtrlEx through its header, its delegate and its viewport, over small
 * models built by MakeModel. OptionFor asks the view's delegate to fill a style option the way it
 * would before painting, so colour and font tests need no drawing. The sort marker holds the
 * clicked column plus one, negative when descending: clicking a new column starts it ascending,
 * and clicking it again flips the sign. Tests that click the check box or hover wait until the
 * offscreen window is exposed, so that cell rectangles are real.
 */
#include "ui/kits/ListCtrlEx.h"
#include "ui/kits/ListCtrlExDelegate.h"

#include "ui/Eventually.h"
#include "ui/WindowPicture.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every cell gets text such as "r1c2" for row 1, column 2, and only column 0 is checkable, which
// is where the check box tests click.
QStandardItemModel* MakeModel(QObject* parent, int rows, int columns)
{
    auto* model = new QStandardItemModel(rows, columns, parent);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            model->setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        model->item(row, 0)->setCheckable(true);
    }
    return model;
}

QStyleOptionViewItem OptionFor(CListCtrlEx& list, int row, int column)
{
    QStyleOptionViewItem option;
    option.initFrom(&list);
    // Clearing the selected flag lets the option describe an unselected item, whatever initFrom
    // copied from the widget.
    option.state &= ~QStyle::State_Selected;
    auto* delegate = qobject_cast<CListCtrlExDelegate*>(list.itemDelegate());
    // EXPECT rather than ASSERT, because the helper returns a value; without the expected delegate
    // the option comes back with no item data and the callers' checks then fail.
    EXPECT_NE(delegate, nullptr);
    if (delegate != nullptr)
        delegate->initStyleOption(&option, list.model()->index(row, column));
    return option;
}

} // namespace

TEST(ListCtrlExTest, HeaderClicksMoveAndTurnTheSortMarker)
{
    CListCtrlEx list;
    list.setModel(MakeModel(&list, 3, 3));
    list.EnableSortArrows(true, 0);
    // A start value of 0 reads back as 1, that is column 0 ascending.
    EXPECT_EQ(list.SortMarker(), 1);
    QSignalSpy clicks(&list, &CListCtrlEx::columnClicked);
    struct Step
    {
        int Column;
        int Marker;
        Qt::SortOrder Order;
    };
    for (const Step& step :
         {Step{0, -1, Qt::DescendingOrder}, Step{0, 1, Qt::AscendingOrder}, Step{2, 3, Qt::AscendingOrder},
          Step{2, -3, Qt::DescendingOrder}, Step{1, 2, Qt::AscendingOrder}}) {
        // Emitting the header's signal directly triggers the list's sort handling without needing
        // a laid-out header or a real mouse press.
        emit list.header()->sectionClicked(step.Column);
        EXPECT_EQ(list.SortMarker(), step.Marker);
        EXPECT_EQ(list.header()->sortIndicatorSection(), step.Column);
        EXPECT_EQ(list.header()->sortIndicatorOrder(), step.Order);
    }
    EXPECT_EQ(clicks.count(), 5);
    EXPECT_TRUE(list.header()->isSortIndicatorShown());
    // Setting the same model again keeps the view working.
    list.setModel(list.model());
    emit list.header()->sectionClicked(1);
    EXPECT_EQ(list.SortMarker(), -2);
    list.resize(300, 200);
    list.show();
    // The row is added after the view is shown, so a non-empty rectangle shows that the view still
    // follows the model.
    list.model()->insertRow(3);
    EXPECT_FALSE(list.visualRect(list.model()->index(3, 0)).isEmpty());
    // Turning the arrows off hides the indicator but leaves the marker as it is; the -2 passed
    // here matches the current value.
    list.EnableSortArrows(false, -2);
    EXPECT_EQ(list.SortMarker(), -2);
    EXPECT_FALSE(list.header()->isSortIndicatorShown());
}

TEST(ListCtrlExTest, TheFirstCellStyleWinsAndAColumnColourBeatsItsBackground)
{
    CListCtrlEx list;
    list.setModel(MakeModel(&list, 2, 3));
    // The first style is red on yellow and bold. The second call for the same cell, blue on green,
    // must change nothing.
    list.SetCellStyle(0, 1, QColor(Qt::red), QColor(Qt::yellow), 1, -1, -1);
    list.SetCellStyle(0, 1, QColor(Qt::blue), QColor(Qt::green), 0, 1, 1);
    QStyleOptionViewItem option = OptionFor(list, 0, 1);
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(option.backgroundBrush.color(), QColor(Qt::yellow));
    EXPECT_TRUE(option.font.bold());
    EXPECT_FALSE(option.font.italic());

    // A column colour set after the cell style replaces the cell's yellow background.
    list.SetColumnBkColor(1, QColor(Qt::cyan));
    list.SetColumnBkColor(7, QColor(Qt::magenta)); // no such column: ignored
    EXPECT_EQ(OptionFor(list, 0, 1).backgroundBrush.color(), QColor(Qt::cyan));
    EXPECT_FALSE(list.ColumnBkColor(7).isValid());

    // Clearing the items must also drop the stored cell styles, not only the rows.
    list.DeleteAllItems();
    EXPECT_EQ(list.FindCellStyle(0, 1), nullptr);
    EXPECT_EQ(list.model()->rowCount(), 0);
}

TEST(ListCtrlExTest, ASelectedRowWithoutFocusUsesTheButtonColour)
{
    CListCtrlEx list;
    // The inactive highlight, used when the list lacks focus, must match the active button colour.
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Button));
}

TEST(ListCtrlExTest, TooWideTextEndsWithAnEllipsis)
{
    CListCtrlEx list;
    list.setModel(MakeModel(&list, 1, 1));
    EXPECT_EQ(OptionFor(list, 0, 0).textElideMode, Qt::ElideRight);
}

TEST(ListCtrlExTest, EveryClickOnTheBoxTogglesIt)
{
    CListCtrlEx list;
    auto* model = MakeModel(&list, 2, 2);
    list.setModel(model);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect cell = list.visualRect(model->index(0, 0));
    // The check box sits at the left of the first cell.
    QStyleOptionViewItem option = OptionFor(list, 0, 0);
    option.rect = cell;
    // The box is located with the style's own check-indicator rectangle for this cell, so the
    // click lands on it whatever the platform style.
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    ASSERT_TRUE(box.isValid());
    QSignalSpy toggles(model, &QStandardItemModel::itemChanged);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(model->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(toggles.count(), 1);
    // A double click arrives as press, release, double-click press, release: both clicks toggle.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, box.center(),
                            list.viewport()->mapToGlobal(box.center()), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &doubleClick);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, box.center());
    // Three changes: the single click unchecks the box, and the press-and-release of the double
    // click checks it again, so it ends checked.
    EXPECT_EQ(toggles.count(), 3);
    EXPECT_EQ(model->item(0, 0)->checkState(), Qt::Checked);
}

TEST(ListCtrlExTest, HotTrackingMarksTheRowUnderTheMouse)
{
    CListCtrlEx list;
    auto* model = MakeModel(&list, 3, 2);
    list.setModel(model);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.SetHotTracking(CListCtrlEx::HotTracking::OneClick, true);
    QTest::mouseMove(list.viewport(), list.visualRect(model->index(1, 1)).center());
    // Hovering is handled through queued events, so the hot row is polled rather than read at
    // once.
    EXPECT_EVENTUALLY_EQ(list.HotRow(), 1);
    EXPECT_TRUE(list.IsRowUnderlined(1));
    EXPECT_FALSE(list.IsRowUnderlined(0));
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(OptionFor(list, 1, 0).font.underline());
    // The rest adds a coloured cell, a shaded column, sort arrows, a long text and a selected row,
    // so the saved picture shows these looks together; nothing here is asserted.
    list.SetCellStyle(2, 1, QColor(Qt::red), {}, 1, -1, -1);
    list.SetColumnBkColor(0, QColor(0xF0, 0xF0, 0xF0));
    list.EnableSortArrows(true, -2);
    model->item(2, 1)->setText("a text far too wide for its column ends with an ellipsis");
    list.selectionModel()->select(model->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    SaveWindowPicture(list, "list");
}
