#include "ui/main/MainDlg.h"

#include "engine/ResultSet.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/QtText.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/MainToolBar.h"
#include "ui/main/PreviewController.h"
#include "ui/main/results/MainResults.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kSplitterBarWidth = 3;
constexpr int kInnerPaneMinimum = 140;
constexpr int kOuterPaneMinimum = 70;
constexpr double kResultsSheetShare = 0.382;
constexpr double kResultListShare = 0.618;
constexpr int kOpeningGrowth = 100;
// The window's working size in dialog units, measured in the dialog font as dialogs are.
constexpr int kTemplateWidthUnits = 476;
constexpr int kTemplateHeightUnits = 270;

QSize TemplateSize(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int unitWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    const int unitHeight = metrics.height();
    return {kTemplateWidthUnits * unitWidth / 4, kTemplateHeightUnits * unitHeight / 8};
}

QWidget* MakePlaceholder(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

} // namespace

CMainDlg::CMainDlg(WizardLaunchers launchers, QWidget* parent)
    : CMainDlg(std::move(launchers), theResultSetList, theSettings, parent)
{
}

CMainDlg::CMainDlg(WizardLaunchers launchers, ResultSetList& runs, CRegistrySettings& settings,
                   QWidget* parent)
    : QDialog(parent), m_launchers(std::move(launchers)), m_runs(runs), m_settings(settings)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Ondrevo"));
    setWindowIcon(QIcon(QStringLiteral(":/toolbar/ondrevo.svg")));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new CMainToolBar(this);
    CreateWorkArea();
    m_statusBar = new CMainStatusBar(this);
    CreateResults();
    CreateFilterPage();
    layout->addWidget(m_toolBar);
    layout->addWidget(m_outerSplitter, 1);
    layout->addWidget(m_statusBar);

    connect(m_toolBar->Command(CMainToolBar::ID_SEARCH_FOR_DELETED_FILES), &QAction::triggered, this,
            &CMainDlg::OnSearchForDeletedFiles);

    LayoutControlBars();
    UpdateTexts();
    CreateMainMenu();
    // The window's first size: the working area of the template with the bars around it.
    const QSize work = TemplateSize(font());
    resize(work.width(), work.height() + m_toolBar->sizeHint().height() + m_statusBar->sizeHint().height());
}

CMainDlg::~CMainDlg()
{
    TearDown();
}

void CMainDlg::CreateWorkArea()
{
    m_outerSplitter = new QSplitter(Qt::Vertical, this);
    m_innerSplitter = new QSplitter(Qt::Horizontal, m_outerSplitter);
    for (QSplitter* splitter : {m_outerSplitter, m_innerSplitter}) {
        splitter->setHandleWidth(kSplitterBarWidth);
        splitter->setChildrenCollapsible(false);
        splitter->setOpaqueResize(true);
    }
    m_innerSplitter->setMinimumHeight(kOuterPaneMinimum);
    m_resultsSheet = MakePlaceholder(m_innerSplitter);
    m_resultList = MakePlaceholder(m_innerSplitter);
    m_previewSheet = MakePlaceholder(m_outerSplitter);
    m_resultsSheet->setMinimumWidth(kInnerPaneMinimum);
    m_resultList->setMinimumWidth(kInnerPaneMinimum);
    m_previewSheet->setMinimumHeight(kOuterPaneMinimum);
    m_innerSplitter->addWidget(m_resultsSheet);
    m_innerSplitter->addWidget(m_resultList);
    m_outerSplitter->addWidget(m_innerSplitter);
    m_outerSplitter->addWidget(m_previewSheet);
    // Growing the window keeps the panes' proportions.
    m_innerSplitter->setStretchFactor(0, 382);
    m_innerSplitter->setStretchFactor(1, 618);
    m_outerSplitter->setStretchFactor(0, 1);
    m_outerSplitter->setStretchFactor(1, 1);
}

void CMainDlg::ReplacePane(QSplitter* splitter, int index, QWidget*& member, QWidget* widget)
{
    if (widget == nullptr || widget == member)
        return;
    const QList<int> sizes = splitter->sizes();
    if (const QWidget* current = splitter->widget(index)) {
        // The pane keeps its share of a growing window (the stretch lives in the widget's policy).
        QSizePolicy policy = widget->sizePolicy();
        policy.setHorizontalStretch(current->sizePolicy().horizontalStretch());
        policy.setVerticalStretch(current->sizePolicy().verticalStretch());
        widget->setSizePolicy(policy);
    }
    if (splitter == m_innerSplitter)
        widget->setMinimumWidth(std::max(widget->minimumWidth(), kInnerPaneMinimum));
    else
        widget->setMinimumHeight(std::max(widget->minimumHeight(), kOuterPaneMinimum));
    QWidget* old = splitter->replaceWidget(index, widget);
    member = widget;
    if (old != nullptr)
        old->deleteLater();
    splitter->setSizes(sizes);
}

void CMainDlg::SetResultsSheet(QWidget* sheet)
{
    ReplacePane(m_innerSplitter, 0, m_resultsSheet, sheet);
}

void CMainDlg::SetResultList(QWidget* list)
{
    ReplacePane(m_innerSplitter, 1, m_resultList, list);
}

void CMainDlg::SetPreviewSheet(QWidget* sheet)
{
    ReplacePane(m_outerSplitter, 1, m_previewSheet, sheet);
}

QSize CMainDlg::MinimumSizeFor(const QSize& first)
{
    return {static_cast<int>(first.width() * 0.5), static_cast<int>(first.height() * 0.7)};
}

void CMainDlg::LayoutControlBars()
{
    SetStatusText(LanguageText("mdReady"));
    m_statusBar->ShowInitialCounters();
}

void CMainDlg::SetStatusText(const QString& text)
{
    m_statusBar->SetStatusText(text);
}

void CMainDlg::UpdateTexts()
{
    m_toolBar->UpdateTexts();
    if (m_results)
        m_results->UpdateTexts();
}

void CMainDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_startedUp)
        return;
    m_startedUp = true;
    FinishLayout();
    // The search wizard comes up at once; the pulse starts once it has closed.
    QTimer::singleShot(0, this, [this] {
        OnSearchForDeletedFiles();
        m_toolBar->StartPulse();
    });
}

void CMainDlg::FinishLayout()
{
    LayoutControlBars();
    const int innerSum = m_innerSplitter->sizes().value(0) + m_innerSplitter->sizes().value(1);
    m_innerSplitter->setSizes(
        {static_cast<int>(innerSum * kResultsSheetShare), static_cast<int>(innerSum * kResultListShare)});
    const int outerSum = m_outerSplitter->sizes().value(0) + m_outerSplitter->sizes().value(1);
    m_outerSplitter->setSizes({outerSum / 2, outerSum - outerSum / 2});

    m_firstWindowRect = geometry();
    setMinimumSize(MinimumSizeFor(m_firstWindowRect.size()));
    resize(width() + kOpeningGrowth, height() + kOpeningGrowth);
    RestoreGeometry();
    m_laidOut = true;
    // The bars are laid out: the counters now take their texts from the results.
    UpdateStatusCounters();
}

void CMainDlg::done(int result)
{
    TearDown();
    QDialog::done(result);
}

void CMainDlg::TearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_preview->Close();
    m_statusBar->StopTimers();
    m_toolBar->StopPulse();
    // Workers first (they may still read results), then the views let go, then the results go.
    emit stoppingWorkers();
    emit releasingResults();
    for (const std::shared_ptr<ResultSet>& run : m_runs.All())
        m_runs.Remove(run);
    SetWaitCursor(false);
}

bool CMainDlg::AnyResults() const
{
    for (const std::shared_ptr<ResultSet>& run : m_runs.All()) {
        if (run && run->Count() > 0)
            return true;
    }
    return false;
}
