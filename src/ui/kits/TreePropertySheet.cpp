/*
 * Builds a dialog with a tree of page titles on the left, a bold shaded caption over a stacked
 * widget on the right, and OK, Cancel and Help beneath. AddPage grows the tree, the stack and
 * m_initialised together, so one index names the same page in all three. SetActivePage calls the
 * subclass's InitialisePage the first time a page shows in an opening. showEvent clears those
 * marks, and accept applies only the marked pages before closing.
 */
#include "ui/kits/TreePropertySheet.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

CTreePropertySheet::CTreePropertySheet(QWidget* parent) : QDialog(parent)
{
    m_tree = new QTreeWidget;
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setColumnCount(1);
    m_tree->setMaximumWidth(160);
    m_tree->setMinimumWidth(120);

    m_caption = new QLabel;
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_caption->setAutoFillBackground(true);
    m_caption->setMargin(4);
    QPalette shaded = m_caption->palette();
    // The caption takes the palette's Mid colour as background and BrightText as text.
    shaded.setColor(QPalette::Window, shaded.color(QPalette::Mid));
    shaded.setColor(QPalette::WindowText, shaded.color(QPalette::BrightText));
    m_caption->setPalette(shaded);

    m_pages = new QStackedWidget;
    auto* right = new QVBoxLayout;
    right->addWidget(m_caption);
    right->addWidget(m_pages, 1);

    auto* body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addLayout(right, 1);

    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CTreePropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CTreePropertySheet::reject);
    // The Help button and F1 both report the index of the page currently shown.
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, [this] { HelpRequested(ActivePage()); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(m_buttons);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    // This context lets F1 fire while a child, such as the tree, has the focus.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] { HelpRequested(ActivePage()); });

    // Mouse or key selection in the tree goes through SetActivePage. When SetActivePage changes
    // the item itself, this fires once more. The nested call finds the page initialised and the
    // item already current, so it stops there.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr)
            SetActivePage(m_tree->indexOfTopLevelItem(item));
    });
}

int CTreePropertySheet::AddPage(QWidget* page, const QString& title)
{
    m_pages->addWidget(page);
    // The returned index is the new page's position, count minus one, valid in the tree, the stack
    // and m_initialised alike.
    m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{title}));
    m_initialised.push_back(false);
    return PageCount() - 1;
}

void CTreePropertySheet::SetPageTitle(int index, const QString& title)
{
    // For an out-of-range index, topLevelItem gives null and the title is ignored.
    if (QTreeWidgetItem* item = m_tree->topLevelItem(index))
        item->setText(0, title);
    // The caption only changes when the retitled page is the one shown.
    if (index == ActivePage())
        m_caption->setText(title);
}

void CTreePropertySheet::SetButtonTexts(const QString& ok, const QString& cancel, const QString& help)
{
    m_buttons->button(QDialogButtonBox::Ok)->setText(ok);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(cancel);
    m_buttons->button(QDialogButtonBox::Help)->setText(help);
}

void CTreePropertySheet::SetActivePage(int index)
{
    // Invalid indexes, including -1 from an empty stack, are ignored.
    if (index < 0 || index >= PageCount())
        return;
    // The page is marked before InitialisePage runs, so a nested SetActivePage for the same page
    // does not initialise it twice.
    if (!m_initialised[static_cast<size_t>(index)]) {
        m_initialised[static_cast<size_t>(index)] = true;
        InitialisePage(index);
    }
    m_pages->setCurrentIndex(index);
    m_tree->setCurrentItem(m_tree->topLevelItem(index));
    m_caption->setText(m_tree->topLevelItem(index)->text(0));
}

int CTreePropertySheet::ActivePage() const
{
    return m_pages->currentIndex();
}

bool CTreePropertySheet::IsPageInitialised(int index) const
{
    return index >= 0 && index < PageCount() && m_initialised[static_cast<size_t>(index)];
}

void CTreePropertySheet::showEvent(QShowEvent* event)
{
    // Shows the window system makes on its own do not reset the pages; only shows the program
    // requests do.
    if (!event->spontaneous()) {
        // Every opening reads the values afresh.
        std::fill(m_initialised.begin(), m_initialised.end(), false);
        SetActivePage(m_startPage);
        // adjustSize fits the layout before the dialog is centred on the primary screen's free
        // area.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            adjustSize();
            move(screen->availableGeometry().center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

void CTreePropertySheet::accept()
{
    // Pages not shown in this opening are skipped. ApplyPage runs in index order before the dialog
    // closes.
    for (int index = 0; index < PageCount(); ++index)
        if (m_initialised[static_cast<size_t>(index)])
            ApplyPage(index);
    QDialog::accept();
}
