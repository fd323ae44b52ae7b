#pragma once

// A modal property sheet whose pages are chosen from a tree on the left, with the page's title as a
// caption above it and OK, Cancel and Help below; there is no Apply.
//
//   class CMySheet : public CTreePropertySheet {
//       void InitialisePage(int index) override;   // first time the page shows in this opening
//       void ApplyPage(int index) override;        // OK, for the pages initialised in this opening
//   };
//   sheet.AddPage(page, title);
//   sheet.SetStartPage(0);
//   sheet.exec();
//
// Each opening starts afresh: a page is initialised when it is first shown, and OK applies only the
// pages that were, so a page never opened is neither read nor written. Help and F1 (also while the
// tree has the focus) call HelpRequested with the active page.

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QLabel;
class QStackedWidget;
class QTreeWidget;

class CTreePropertySheet : public QDialog
{
    Q_OBJECT

public:
    explicit CTreePropertySheet(QWidget* parent = nullptr);

    int AddPage(QWidget* page, const QString& title);
    void SetPageTitle(int index, const QString& title);
    void SetButtonTexts(const QString& ok, const QString& cancel, const QString& help);
    void SetStartPage(int index) { m_startPage = index; }
    void SetActivePage(int index);
    int ActivePage() const;
    int PageCount() const { return static_cast<int>(m_initialised.size()); }
    bool IsPageInitialised(int index) const;

    void accept() override;

protected:
    virtual void InitialisePage(int index) = 0;
    virtual void ApplyPage(int index) = 0;
    virtual void HelpRequested(int index) = 0;

    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_tree = nullptr;
    QLabel* m_caption = nullptr;
    QStackedWidget* m_pages = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<bool> m_initialised;
    int m_startPage = 0;
};
