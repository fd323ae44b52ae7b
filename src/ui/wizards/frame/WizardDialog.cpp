/*
 * Runs a paged dialog: pages sit in a list, one shows at a time in the page area, and each button
 * passes through the active page's hooks. SetActivePage alone creates a page, asks the old page to
 * let go and shows the new one; Navigate turns a hook's answer into a target. Close and reject ask
 * the pages in list order, and done runs Teardown once, after which no page can be activated.
 */
#include "ui/wizards/frame/WizardDialog.h"

#include "ui/kits/IconMenu.h"
#include "ui/kits/LanguageMenu.h"
#include "ui/kits/QtText.h"
#include "ui/wizards/frame/DialogUnits.h"
#include "ui/wizards/frame/WizardPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace {
bool IsReturnOrEsc(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}
} // namespace

CWizardDialog::CWizardDialog(QWidget* parent) : QDialog(parent)
{
    const DialogUnits units(fontMetrics());
    setFixedSize(units.Size(367, 250));

    // The pages keep their own size (352 x 182 units), a little taller than the classic placeholder.
    m_pageArea = new QWidget(this);
    m_pageArea->setGeometry(QRect(units.X(7), units.Y(41), units.X(352), units.Y(182)));

    const auto makeButton = [&](const QString& text, int x) {
        auto* button = new QPushButton(text, this);
        // Every button sits on row 229, 50 x 14 units; with a base width of 8 pixels, x 253
        // becomes (253 * 8 + 2) / 4 = 506 pixels.
        button->setGeometry(units.Rect(x, 229, 50, 14));
        return button;
    };
    m_helpButton = makeButton(QStringLiteral("&Help"), 7);
    m_optionsButton = makeButton(QStringLiteral("&Options"), 63);
    m_optionsButton->setCheckable(true);
    m_backButton = makeButton(QStringLiteral("< &Back"), 197);
    m_nextButton = makeButton(QStringLiteral("&Next >"), 253);
    m_closeButton = makeButton(QStringLiteral("&Close"), 309);
    // Only Next acts as default: the others never become default on focus, so Return outside the
    // page area presses Next.
    for (QPushButton* button : {m_helpButton, m_optionsButton, m_backButton, m_closeButton}) {
        button->setAutoDefault(false);
    }
    m_nextButton->setDefault(true);

    connect(m_helpButton, &QPushButton::clicked, this, [this] { OnHelp(); });
    connect(m_optionsButton, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(m_backButton, &QPushButton::clicked, this, &CWizardDialog::OnBack);
    connect(m_nextButton, &QPushButton::clicked, this, &CWizardDialog::OnNext);
    connect(m_closeButton, &QPushButton::clicked, this, &CWizardDialog::OnCloseButton);

    // Return and Esc pressed anywhere inside a page never reach the buttons or the dialog.
    qApp->installEventFilter(this);
}

CWizardDialog::~CWizardDialog()
{
    qApp->removeEventFilter(this);
    // Teardown does nothing when done already ran, so this only ends the pages of a dialog
    // destroyed without being closed.
    Teardown();
}

void CWizardDialog::OnOptions()
{
    OptionsButton()->setChecked(false);
    QMenu menu(this);
    auto* languages = new CLanguageMenu(LanguageText("mdLanguage"), &menu);
    // When Rebuild reports false, no menu is shown and Preferences run directly; an empty
    // RunPreferences then does nothing.
    if (!languages->Rebuild()) {
        if (RunPreferences)
            RunPreferences(this);
        return;
    }
    AddMenuItem(menu, LanguageText("mdPreferences"), QIcon::fromTheme(QStringLiteral("preferences-system")),
                [this] {
                    if (RunPreferences)
                        RunPreferences(this);
                });
    menu.addMenu(languages);
    connect(languages, &CLanguageMenu::languageChosen, this, &CWizardDialog::languageChosen);
    ShowMenuIcons(menu);
    menu.exec(OptionsButton()->mapToGlobal(OptionsButton()->rect().bottomLeft()));
}

void CWizardDialog::AddPage(CWizardPage* page, int pageId)
{
    // The id given here replaces the one from the page's constructor; with duplicate ids
    // FindPageById returns the first page added.
    page->m_pageId = pageId;
    page->setParent(m_pageArea);
    page->hide();
    m_pages.push_back(page);
}

int CWizardDialog::InitWizard(int pageIndex)
{
    SetActivePageByIndex(pageIndex);
    return 1;
}

int CWizardDialog::SetActivePage(CWizardPage* page)
{
    // A wizard that has ended shows no page again: its pages have let go of their controls.
    if (m_tornDown) {
        return 0;
    }
    // The flags and wizard pointer are set before OnCreatePage, so the page can reach the wizard
    // while building; a refusal still leaves it created.
    if (!page->m_created) {
        page->m_created = true;
        page->m_wizard = this;
        if (page->OnCreatePage() == 0) {
            return 0;
        }
    }
    // The old page is asked only after the new one exists; if it refuses, the new page stays
    // hidden.
    if (CWizardPage* active = GetActivePage()) {
        if (active->OnKillActive() == 0) {
            return 0;
        }
        active->hide();
        active->m_active = false;
    }
    page->move(0, 0);
    page->setEnabled(true);
    page->show();
    page->update();
    page->OnSetActive();
    page->m_active = true;
    return 1;
}

int CWizardDialog::SetActivePageByIndex(int pageIndex)
{
    CWizardPage* page = GetPage(pageIndex);
    return page ? SetActivePage(page) : 0;
}

void CWizardDialog::GoToNextPage()
{
    // With no active page the index is -1 and next is 0, which the test rejects; no hook is asked.
    const int next = GetPageIndex(GetActivePage()) + 1;
    if (next > 0 && next < GetPageCount()) {
        SetActivePage(m_pages[next]);
    }
}

CWizardPage* CWizardDialog::GetActivePage() const
{
    const auto found =
        std::find_if(m_pages.begin(), m_pages.end(), [](CWizardPage* p) { return p->m_active; });
    return found == m_pages.end() ? nullptr : *found;
}

CWizardPage* CWizardDialog::FindPageById(int pageId) const
{
    const auto found = std::find_if(m_pages.begin(), m_pages.end(),
                                    [pageId](CWizardPage* p) { return p->m_pageId == pageId; });
    return found == m_pages.end() ? nullptr : *found;
}

CWizardPage* CWizardDialog::GetPage(int pageIndex) const
{
    return pageIndex >= 0 && pageIndex < GetPageCount() ? m_pages[pageIndex] : nullptr;
}

int CWizardDialog::GetPageIndex(const CWizardPage* page) const
{
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

void CWizardDialog::EnableBackButton(bool enable)
{
    m_backButton->setEnabled(enable);
}

void CWizardDialog::EnableNextButton(bool enable)
{
    m_nextButton->setEnabled(enable);
}

void CWizardDialog::EnableCloseButton(bool enable)
{
    m_closeButton->setEnabled(enable);
}

void CWizardDialog::EnableOptionsButton(bool enable)
{
    m_optionsButton->setEnabled(enable);
}

void CWizardDialog::OnNext()
{
    if (CWizardPage* active = GetActivePage()) {
        const int activeIndex = GetPageIndex(active);
        Navigate(active->OnWizardNext(), activeIndex, +1);
    }
}

void CWizardDialog::OnBack()
{
    if (CWizardPage* active = GetActivePage()) {
        const int activeIndex = GetPageIndex(active);
        Navigate(active->OnWizardBack(), activeIndex, -1);
    }
}

// 0 goes to the neighbour in list order, any other value but -1 names the page by its id.
// Reaching the last page by Next disables Next; reaching the first by Back disables Back.
void CWizardDialog::Navigate(int hookResult, int activeIndex, int step)
{
    if (hookResult == -1) {
        return;
    }
    // From index 1 with hook 0, Next targets index 2; hook 102 targets the page added with id 102
    // wherever it sits.
    CWizardPage* target = hookResult == 0 ? GetPage(activeIndex + step) : FindPageById(hookResult);
    if (!target || SetActivePage(target) == 0) {
        return;
    }
    const int targetIndex = GetPageIndex(target);
    // Runs after the target's OnSetActive, so it overrides what the page set for these buttons; a
    // jump by id to either end changes them the same way.
    if (step > 0 && targetIndex == GetPageCount() - 1) {
        EnableNextButton(false);
    }
    if (step < 0 && targetIndex == 0) {
        EnableBackButton(false);
    }
}

void CWizardDialog::OnCloseButton()
{
    CWizardPage* active = GetActivePage();
    // With no active page Close does nothing; a refusal here returns before any OnWizardFinish is
    // asked.
    if (!active || active->OnKillActive() == 0) {
        return;
    }
    // A page that refuses keeps the wizard open; the active page stays shown.
    for (CWizardPage* page : m_pages) {
        // Asking stops at the first refusal, so pages after it in list order are not asked.
        if (page->m_created && page->OnWizardFinish() == 0) {
            return;
        }
    }
    // done tears the pages down, which asks OnKillActive of the active page a second time.
    done(kWizardClosed);
}

void CWizardDialog::reject()
{
    for (CWizardPage* page : m_pages) {
        if (page->m_created && page->OnQueryCancel() == 0) {
            return;
        }
    }
    QDialog::reject();
}

void CWizardDialog::done(int result)
{
    // QDialog's accept and reject end in done, so Teardown runs however the dialog ends, after the
    // result is set.
    QDialog::done(result);
    Teardown();
}

void CWizardDialog::Teardown()
{
    if (m_tornDown) {
        return;
    }
    m_tornDown = true;
    for (CWizardPage* page : m_pages) {
        // A page answering 0 keeps its flags and controls and gets no OnDestroyPage; the teardown
        // is not retried for it.
        if (!page->m_created || page->OnKillActive() == 0) {
            continue;
        }
        page->OnDestroyPage();
        page->m_created = false;
        page->m_active = false;
        page->hide();
    }
}

bool CWizardDialog::IsInsidePageArea(const QWidget* widget) const
{
    return widget && (widget == m_pageArea || m_pageArea->isAncestorOf(widget));
}

bool CWizardDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the whole application, the filter sees key presses of every widget; only
    // widgets under this page area are matched, and true drops the key.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        IsReturnOrEsc(static_cast<QKeyEvent*>(event)->key()) &&
        IsInsidePageArea(static_cast<QWidget*>(watched))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CWizardDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    // Catches Return and Esc the filter missed; passed on, QDialog would press Next on Return or
    // reject the dialog on Esc.
    if (IsReturnOrEsc(event->key()) && IsInsidePageArea(focusWidget())) {
        return;
    }
    QDialog::keyPressEvent(event);
}
