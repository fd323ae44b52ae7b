#pragma once

#include <QPointer>

#include <memory>

#include "ui/main/preview/windows/LinkTargets.h"
#include "ui/main/preview/windows/PreviewWindow.h"

class CSheetGridTableModel;
class CSpreadsheet;
class QScrollArea;
class QTabBar;
class QTableView;
class QToolButton;

// The workbook preview: one tab per worksheet in a strip along the bottom (with first, previous,
// next and last buttons) and the selected sheet's cells in a grid above it.
class CPreviewWindowTables : public CPreviewWindow
{
public:
    enum class TabButton { First, Previous, Next, Last };

    explicit CPreviewWindowTables(AddressOpener openAddress = {});
    ~CPreviewWindowTables() override;

    // -1 no data or an extension other than exactly "xls" or "xlsx"; otherwise kPending: the workbook
    // is read on a preview thread, and the ready handler gets 0 shown, or -2 the workbook could not
    // be loaded or an exception.
    int Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension) override;
    void Destroy() override;

    // The tab a strip button selects from the current one of count tabs.
    static int TabAfterButton(TabButton button, int current, int count);

    QTableView* Grid() const { return m_grid; }
    QTabBar* Tabs() const { return m_tabs; }
    QToolButton* Button(TabButton button) const;
    const CSheetGridTableModel* Model() const { return m_model; }

private:
    // Makes the controls from the workbook read.
    int Show(std::shared_ptr<CSpreadsheet> workbook);
    void FillGrid();
    void OnButton(TabButton button);
    void OnCellClicked(int row, int column);

    AddressOpener m_openAddress;
    std::shared_ptr<CSpreadsheet> m_workbook;
    QPointer<QWidget> m_panel;
    QTableView* m_grid = nullptr;
    QScrollArea* m_tabView = nullptr; // holds m_tabs
    QTabBar* m_tabs = nullptr;
    CSheetGridTableModel* m_model = nullptr;
    QToolButton* m_buttons[4] = {};
};
