#pragma once

// The frame both wizards are built on: a modal dialog with a row of buttons (Help, Options, Back,
// Next, Close) below a page area that shows one CWizardPage at a time.
//
// Usage:
//   class CMyWizard : public CWizardDialog {
//       CMyWizard(QWidget* parent) : CWizardDialog(parent) {
//           AddPage(new CFirstPage(this), 101);   // the frame's page area takes ownership
//           AddPage(new CSecondPage(this), 102);  // list order is the order of Back and Next
//           InitWizard(0);                         // activates the first page
//       }
//       ~CMyWizard() override { Teardown(); }     // when pages reach into the wizard
//       void OnHelp() override;                    // Help button and F1
//   };
//   wizard.RunPreferences = [](QWidget* parent) { ... };   // Options: Preferences
//   connect(&wizard, &CWizardDialog::languageChosen, ...);  // Options: Language
//   int result = wizard.exec();  // kWizardClosed after Close, QDialog::Rejected after Esc/close box
//
// Pages are created (OnCreatePage) on their first activation. Next and Back ask the active page's
// OnWizardNext/OnWizardBack; Close asks OnKillActive of the active page and then OnWizardFinish of
// every created page; Esc and the close box arrive in reject(), which asks OnQueryCancel of every
// created page. Return and Esc pressed while the focus is inside the page area do nothing. When
// the dialog ends, Teardown() runs OnKillActive and OnDestroyPage of every created page once;
// a page that owns a worker stops it there.
#include <QDialog>

#include <functional>
#include <vector>

class CWizardPage;
class QPushButton;
class QWidget;

class CWizardDialog : public QDialog
{
    Q_OBJECT
public:
    // The result of a wizard ended by its Close button.
    static constexpr int kWizardClosed = 12325;

    explicit CWizardDialog(QWidget* parent = nullptr);
    ~CWizardDialog() override;

    // Appends a page, stores its id and hands it to the page area, which owns it from now on.
    void AddPage(CWizardPage* page, int pageId);
    // Activates the page with that index; call once the pages are added.
    int InitWizard(int pageIndex);

    // 1 on success; 0 when the page refused to be created, the active page refused to be left or
    // the wizard has ended.
    virtual int SetActivePage(CWizardPage* page);
    // 0 when no page has that index, else the result of activating it.
    int SetActivePageByIndex(int pageIndex);
    // Activates the page after the active one without asking any hook; nothing on the last page.
    void GoToNextPage();

    CWizardPage* GetActivePage() const;
    CWizardPage* FindPageById(int pageId) const;
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CWizardPage* GetPage(int pageIndex) const;
    // -1 when the page is not in the list.
    int GetPageIndex(const CWizardPage* page) const;

    void EnableBackButton(bool enable);
    void EnableNextButton(bool enable);
    void EnableCloseButton(bool enable);
    void EnableOptionsButton(bool enable);

    QPushButton* HelpButton() const { return m_helpButton; }
    QPushButton* OptionsButton() const { return m_optionsButton; }
    QPushButton* BackButton() const { return m_backButton; }
    QPushButton* NextButton() const { return m_nextButton; }
    QPushButton* CloseButton() const { return m_closeButton; }
    QWidget* PageArea() const { return m_pageArea; }

    // Runs the preferences for the Options menu; the application object supplies it.
    std::function<void(QWidget* parent)> RunPreferences;

    // The button commands, also for pages and workers that press them for the user.
    void OnNext();
    void OnBack();
    void OnCloseButton();

    // Esc and the close box: every created page is asked; all agreeing ends with Rejected.
    void reject() override;
    void done(int result) override;

signals:
    // A language was chosen in the Options menu; the main window switches and calls UpdateTexts.
    void languageChosen(int languageIndex);

protected:
    // Help button and F1. The frame has no help of its own.
    virtual void OnHelp() {}
    // Options button pressed: with one language the preferences at once, else a menu at the
    // button's bottom-left corner with Preferences and the Language menu.
    virtual void OnOptions();
    // Asks every created page once and lets them go: OnKillActive (a page answering 0 is
    // skipped), then OnDestroyPage. Runs when the dialog ends; a concrete wizard whose pages use
    // its members calls it from its own destructor too. Later calls do nothing.
    void Teardown();
    // True when the widget lies inside the page area (the focus there keeps Return and Esc).
    bool IsInsidePageArea(const QWidget* widget) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Navigate(int hookResult, int activeIndex, int step);

    std::vector<CWizardPage*> m_pages;
    QWidget* m_pageArea = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_optionsButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    bool m_tornDown = false;
};
