#pragma once

#include <QWidget>

class CWizardDialog;

// One page of a wizard (see WizardDialog.h for how a wizard is put together). The frame creates
// the page's controls on its first activation through OnCreatePage and then asks it through the
// hooks below; a page decides where the user goes and may refuse to be left.
class CWizardPage : public QWidget
{
    Q_OBJECT
public:
    explicit CWizardPage(int pageId = 0, QWidget* parent = nullptr);

    // Called once, when the page is first activated: build the controls here. 0 abandons the
    // activation (the page stays created and hidden).
    virtual int OnCreatePage() { return 1; }
    // Called once during the wizard's teardown, before the page goes away.
    virtual void OnDestroyPage() {}
    // Refreshes the page's texts from the current language; the base clears the stale flag.
    virtual void UpdateTexts() { m_textsStale = false; }
    // Before the page is hidden, before Close and before teardown; 0 keeps the page.
    virtual int OnKillActive() { return 1; }
    // After the page was shown; pages set the wizard's buttons here. No page is flagged active yet.
    virtual void OnSetActive() {}
    // Esc or the close box; 0 refuses the cancel.
    virtual int OnQueryCancel() { return 1; }
    // Back and Next: -1 stay; 0 the previous/following page in list order; else a page id.
    virtual int OnWizardBack() { return 0; }
    virtual int OnWizardNext() { return 0; }
    // Close, asked of every created page; 0 keeps the wizard open.
    virtual int OnWizardFinish() { return 1; }

    CWizardDialog* GetWizard() const { return m_wizard; }
    int GetPageId() const { return m_pageId; }
    bool IsCreated() const { return m_created; }
    bool IsActive() const { return m_active; }
    bool AreTextsStale() const { return m_textsStale; }
    void SetTextsStale(bool stale) { m_textsStale = stale; }

private:
    friend class CWizardDialog;

    CWizardDialog* m_wizard = nullptr;
    bool m_created = false;
    bool m_active = false;
    int m_pageId = 0;
    bool m_textsStale = false;
};
