/*
 * Builds the main window from a tool bar, a stretching work area and a status bar stacked with no
 * margins, and creates the placement object once they exist. The first show shares out the work
 * area and lays out the placement. It then opens the search wizard from the event loop; later
 * shows do nothing more. Texts are refreshed on construction and on every language change.
 */
#include "ui/main/MainDlg.h"

#include "engine/ResultSet.h"
#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/MainToolBar.h"
#include "ui/main/MainWindowPlacement.h"
#include "ui/main/MainWorkArea.h"
#include "ui/main/PreviewController.h"
#include "ui/main/results/MainResults.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window's working size in dialog units, measured in the dialog font as dialogs are.
constexpr int kTemplateWidthUnits = 476;
constexpr int kTemplateHeightUnits = 270;

QSize TemplateSize(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Example: an alphabet 312 pixels wide gives 12, rounded half up to an average width of 6.
    // With a 16-pixel line height, the template is 714 by 540 pixels.
    const int unitWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    const int unitHeight = metrics.height();
    return {kTemplateWidthUnits * unitWidth / 4, kTemplateHeightUnits * unitHeight / 8};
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
    m_workArea = new CMainWorkArea(this);
    m_statusBar = new CMainStatusBar(this);
    CreateResults();
    layout->addWidget(m_toolBar);
    layout->addWidget(m_workArea, 1);
    layout->addWidget(m_statusBar);
    // Created only after the three bars exist and are in the layout.
    m_placement = new CMainWindowPlacement(*this, m_settings);

    connect(m_toolBar->Command(CMainToolBar::ID_SEARCH_FOR_DELETED_FILES), &QAction::triggered, this,
            &CMainDlg::OnSearchForDeletedFiles);

    m_statusBar->ShowStartTexts();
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

QWidget* CMainDlg::PreviewSheet() const
{
    return m_workArea->PreviewSheet();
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

void CMainDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        UpdateTexts();
}

void CMainDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show starts the window up; a window shown again after hiding keeps its state.
    if (m_startedUp)
        return;
    m_startedUp = true;
    m_statusBar->ShowStartTexts();
    m_workArea->ShareOut();
    m_placement->LayOut();
    // The bars are laid out: the counters now take their texts from the results.
    UpdateStatusCounters();
    // The search wizard comes up at once; the pulse starts once it has closed.
    QTimer::singleShot(0, this, [this] {
        OnSearchForDeletedFiles();
        m_toolBar->StartPulse();
    });
}
