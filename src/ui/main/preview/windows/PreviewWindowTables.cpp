/*
 * Shows a workbook. Create reads it on a preview thread, and Show, on the window thread, builds a
 * panel with the cell grid above a strip of four buttons and a scrolled tab bar that has one tab
 * per worksheet. FillGrid refills the model from the selected sheet whenever the current tab
 * changes. The buttons only move the current tab, and a click on a link cell opens its web
 * address. Destroy deletes the panel with all its children and stops waiting for any read still
 * running.
 */
#include "ui/main/preview/windows/PreviewWindowTables.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "formats/office/Spreadsheet.h"
#include "ui/kits/Desktop.h"
#include "ui/main/preview/windows/PreviewWindowGuard.h"
#include "ui/main/preview/windows/SheetGridTableModel.h"
#include "ui/main/preview/windows/SheetTabBar.h"

namespace {

// The strip, its buttons and the tab view all take this fixed height.
constexpr int kStripHeight = 20;

} // namespace

CPreviewWindowTables::CPreviewWindowTables(AddressOpener openAddress) : m_openAddress(std::move(openAddress))
{
}

CPreviewWindowTables::~CPreviewWindowTables()
{
    Destroy();
}

// Next and Previous stop at the ends instead of wrapping. With count 3, Next from 2 stays at 2 and
// Previous from 0 stays at 0. First and Last ignore current.
int CPreviewWindowTables::TabAfterButton(TabButton button, int current, int count)
{
    switch (button) {
    case TabButton::Last:
        return count - 1;
    case TabButton::Next:
        return current + 1 == count ? current : current + 1;
    case TabButton::Previous:
        return current == 0 ? current : current - 1;
    case TabButton::First:
        return 0;
    }
    // Reached only for a value outside the enum; the tab stays where it is.
    return current;
}

QToolButton* CPreviewWindowTables::Button(TabButton button) const
{
    // The enum's order, First to Last, is the order in which Show made the buttons.
    return m_buttons[static_cast<int>(button)];
}

int CPreviewWindowTables::Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension)
{
    // This is checked before any job starts, so -1 comes back at once and no thread is used.
    if (!data || size == 0 || (extension != L"xls" && extension != L"xlsx"))
        return -1;
    m_page = page;
    // Reading a workbook grows with its file (seconds for millions of cells): it is read on a preview
    // thread, and the controls are made on the window thread from what was read.
    using Workbook = std::shared_ptr<CSpreadsheet>;
    return ReadOffTheWindowThread<Workbook>(
        "CPreviewWindowTables", data, size,
        [](const uint8_t* bytes, uint32_t length, Workbook& workbook) {
            // This runs on a preview thread and touches nothing of the window; a failed Load
            // becomes -2 and nothing is shown.
            workbook = std::make_shared<CSpreadsheet>();
            return workbook->Load(bytes, length) == 0 ? 0 : -2;
        },
        [this](Workbook& workbook) { return Show(std::move(workbook)); });
}

int CPreviewWindowTables::Show(std::shared_ptr<CSpreadsheet> workbook)
{
    // The workbook is kept because FillGrid reads its worksheets at every tab change.
    m_workbook = std::move(workbook);

    m_panel = new QWidget(m_page);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_grid = new QTableView(m_panel);
    // The model has the grid as its parent, so deleting the panel deletes the model too.
    m_model = new CSheetGridTableModel(m_grid);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A click passes the model row and column on, and OnCellClicked reads the same position from
    // the model's grid.
    QObject::connect(m_grid, &QTableView::clicked, m_grid,
                     [this](const QModelIndex& index) { OnCellClicked(index.row(), index.column()); });
    layout->addWidget(m_grid, 1);

    auto* strip = new QWidget(m_panel);
    strip->setFixedHeight(kStripHeight);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    // Button i gets arrows[i] and the TabButton value i, so this order must match the enum's.
    const char* arrows[4] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QToolButton(strip);
        m_buttons[i]->setText(QString::fromLatin1(arrows[i]));
        m_buttons[i]->setAutoRaise(true);
        m_buttons[i]->setFixedHeight(kStripHeight);
        const auto button = static_cast<TabButton>(i);
        QObject::connect(m_buttons[i], &QToolButton::clicked, strip, [this, button] { OnButton(button); });
        stripLayout->addWidget(m_buttons[i]);
    }
    // The tabs lie in a view as wide as the strip is given, however many there are (a workbook lists
    // up to CSpreadsheet::kMaxSheets), which shows the part around the selected tab; the buttons
    // reach the rest. The tab bar keeps each tab's size, so the layout Qt makes at each tab added
    // costs little per tab.
    m_tabView = new QScrollArea(strip);
    m_tabView->setFrameShape(QFrame::NoFrame);
    m_tabView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_tabView->setFixedHeight(kStripHeight);
    m_tabs = new CSheetTabBar;
    m_tabs->setShape(QTabBar::RoundedSouth);
    // Qt's own scroll buttons are off because the four strip buttons and the scroll area take
    // their place.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    for (const auto& sheet : m_workbook->Worksheets)
        m_tabs->addTab(QString::fromStdWString(sheet->Name));
    // The bar takes its full hinted width, so the view can scroll across every tab.
    m_tabs->resize(m_tabs->sizeHint().width(), kStripHeight);
    // setWidget gives the parentless tab bar its parent, so it goes when the panel does.
    m_tabView->setWidget(m_tabs);
    stripLayout->addWidget(m_tabView, 1);
    layout->addWidget(strip);

    // Adding the first tab already made it current, before this connection existed, so the first
    // sheet is filled here directly.
    FillGrid();
    QObject::connect(m_tabs, &QTabBar::currentChanged, m_tabs, [this](int index) {
        const QRect tab = m_tabs->tabRect(index);
        // Scrolls so that the tab's centre shows with half its width plus one pixel on each side.
        m_tabView->ensureVisible(tab.center().x(), tab.center().y(), tab.width() / 2 + 1, 0);
        FillGrid();
    });
    ShowOnPage(m_panel);
    m_created = true;
    return 0;
}

void CPreviewWindowTables::FillGrid()
{
    // An empty workbook gives -1 here; an index past the sheet list is also skipped.
    const int selected = m_tabs->currentIndex();
    if (selected < 0 || static_cast<size_t>(selected) >= m_workbook->Worksheets.size())
        return;
    CSheetGrid grid;
    // A fresh grid is filled and moved into the model, and the widths are then read back from the
    // model's copy.
    grid.Fill(*m_workbook, *m_workbook->Worksheets[static_cast<size_t>(selected)]);
    m_model->SetGrid(std::move(grid));
    const CSheetGrid& filled = m_model->Grid();
    const int defaultWidth = m_grid->horizontalHeader()->defaultSectionSize();
    for (int column = 0; column < filled.Columns(); ++column) {
        const int width = filled.ColumnWidth(column);
        // Width 0 (a hidden column in Fill) hides the column, kDefaultWidth takes the view's
        // default section size, and any other value is used as it is.
        m_grid->setColumnHidden(column, width == 0);
        m_grid->setColumnWidth(column, width == CSheetGrid::kDefaultWidth ? defaultWidth : width);
    }
}

void CPreviewWindowTables::OnButton(TabButton button)
{
    const int current = m_tabs->currentIndex();
    const int count = m_tabs->count();
    // With no tabs there is nothing to move to, and TabAfterButton would give -1 for Last.
    if (count == 0)
        return;
    const int next = TabAfterButton(button, current, count);
    if (next != current)
        m_tabs->setCurrentIndex(next); // currentChanged refills the grid
}

void CPreviewWindowTables::OnCellClicked(int row, int column)
{
    // Cell has no range check; a click's index lies inside the grid.
    const SheetGridCell& cell = m_model->Grid().Cell(row, column);
    if (!cell.Link)
        return;
    // An empty address opens nothing.
    const QString address = WebAddressOfLink(QString::fromStdWString(*cell.Text));
    if (address.isEmpty())
        return;
    // The opener given at construction is used first; without one the desktop opens the address,
    // with the grid as parent.
    if (m_openAddress)
        m_openAddress(address);
    else
        Desktop().OpenUrl(m_grid, address);
}

void CPreviewWindowTables::Destroy()
{
    // Deleting the panel deletes every child made in Show. Only m_panel is a QPointer, so the raw
    // pointers are cleared by hand.
    delete m_panel.data();
    m_grid = nullptr;
    m_tabs = nullptr;
    m_tabView = nullptr;
    m_model = nullptr;
    for (auto& button : m_buttons)
        button = nullptr;
    m_workbook.reset();
    // A read still running then delivers nothing, so Show never runs after Destroy.
    StopWaiting();
    m_created = false;
}
