/*
 * Splits the main window into a vertical splitter whose top pane is a horizontal splitter. The
 * results sheet and result list sit side by side on top, with the preview sheet below. Each pane
 * starts as an empty framed placeholder. ReplacePane later swaps in the real widget while keeping
 * the pane sizes, the stretch and the minimum size. ShareOut sets the first layout's shares once
 * the splitters have sizes.
 */
#include "ui/main/MainWorkArea.h"

#include <QFrame>

namespace {

constexpr int kSplitterBarWidth = 3;
// Smallest width of each side-by-side pane.
constexpr int kInnerPaneMinimum = 140;
// Smallest height of the top and bottom panes.
constexpr int kOuterPaneMinimum = 70;
// The two shares add up to 1, in the golden-ratio split.
constexpr double kResultsSheetShare = 0.382;
constexpr double kResultListShare = 0.618;

QWidget* MakePlaceholder(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

} // namespace

CMainWorkArea::CMainWorkArea(QWidget* parent)
    : QSplitter(Qt::Vertical, parent), m_inner(new QSplitter(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("workArea"));
    m_inner->setObjectName(QStringLiteral("innerSplitter"));
    for (QSplitter* splitter : {static_cast<QSplitter*>(this), m_inner}) {
        splitter->setHandleWidth(kSplitterBarWidth);
        splitter->setChildrenCollapsible(false);
        splitter->setOpaqueResize(true);
    }
    // The top splitter gets the same minimum height as the preview sheet.
    m_inner->setMinimumHeight(kOuterPaneMinimum);
    m_resultsSheet = MakePlaceholder(m_inner);
    m_resultList = MakePlaceholder(m_inner);
    m_previewSheet = MakePlaceholder(this);
    m_resultsSheet->setMinimumWidth(kInnerPaneMinimum);
    m_resultList->setMinimumWidth(kInnerPaneMinimum);
    m_previewSheet->setMinimumHeight(kOuterPaneMinimum);
    m_inner->addWidget(m_resultsSheet);
    m_inner->addWidget(m_resultList);
    addWidget(m_inner);
    addWidget(m_previewSheet);
    // Growing the window keeps the panes' proportions.
    m_inner->setStretchFactor(0, 382);
    m_inner->setStretchFactor(1, 618);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
}

void CMainWorkArea::ReplacePane(QSplitter* splitter, int index, QWidget*& member, QWidget* widget)
{
    // A null widget, or the widget already there, changes nothing. This also keeps the current
    // widget from being deleted.
    if (widget == nullptr || widget == member)
        return;
    // Sizes are saved before the swap and set again after, so the new widget's own size hint does
    // not move the bars.
    const QList<int> sizes = splitter->sizes();
    if (const QWidget* current = splitter->widget(index)) {
        // The pane keeps its share of a growing window (the stretch lives in the widget's policy).
        QSizePolicy policy = widget->sizePolicy();
        policy.setHorizontalStretch(current->sizePolicy().horizontalStretch());
        policy.setVerticalStretch(current->sizePolicy().verticalStretch());
        widget->setSizePolicy(policy);
    }
    // The larger of the widget's own minimum and the pane's minimum wins, in the splitter's
    // direction.
    if (splitter == m_inner)
        widget->setMinimumWidth(std::max(widget->minimumWidth(), kInnerPaneMinimum));
    else
        widget->setMinimumHeight(std::max(widget->minimumHeight(), kOuterPaneMinimum));
    QWidget* old = splitter->replaceWidget(index, widget);
    member = widget;
    // The replaced widget is deleted later, so callers must not keep a pointer to it.
    if (old != nullptr)
        old->deleteLater();
    splitter->setSizes(sizes);
}

void CMainWorkArea::SetResultsSheet(QWidget* sheet)
{
    ReplacePane(m_inner, 0, m_resultsSheet, sheet);
}

void CMainWorkArea::SetResultList(QWidget* list)
{
    ReplacePane(m_inner, 1, m_resultList, list);
}

void CMainWorkArea::SetPreviewSheet(QWidget* sheet)
{
    ReplacePane(this, 1, m_previewSheet, sheet);
}

void CMainWorkArea::ShareOut()
{
    // With 999 pixels, the shares give 381 and 617 after truncation; the splitter places the lost
    // pixel itself.
    const int innerSum = m_inner->sizes().value(0) + m_inner->sizes().value(1);
    m_inner->setSizes(
        {static_cast<int>(innerSum * kResultsSheetShare), static_cast<int>(innerSum * kResultListShare)});
    const int outerSum = sizes().value(0) + sizes().value(1);
    // An odd total such as 501 splits into 250 on top and 251 below.
    setSizes({outerSum / 2, outerSum - outerSum / 2});
}
