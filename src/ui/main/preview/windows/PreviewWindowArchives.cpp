/*
 * Lists an archive's members in a read-only table on the preview page. Create keeps the page and
 * runs Load under the guard. Load takes the listing, builds the table hidden, puts each name with
 * its icon in column 0 and the listing's other values after it, sizes the columns, and only then
 * shows the table. UpdateTexts takes its captions from the kind Load stored.
 */
#include "ui/main/preview/windows/PreviewWindowArchives.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

#include "ui/kits/QtText.h"
#include "ui/kits/UseShGetFileInfo.h"
#include "ui/main/preview/windows/PreviewWindowGuard.h"

namespace {

// The small icon the desktop gives the name (by name only, as a normal file), or the folder's.
QIcon IconForName(const std::wstring& name, bool folder)
{
    const CUseShGetFileInfo icons;
    // A folder gets the folder icon whatever its name; any other member is looked up by its name
    // alone.
    return CUseShGetFileInfo::Icon(folder ? icons.GetFolderIconIndex() : icons.GetIconIndex(name));
}

} // namespace

int CPreviewWindowArchives::Create(QWidget* page, const uint8_t* data, uint32_t size, std::wstring extension)
{
    m_page = page;
    return RunGuardedCreate("CPreviewWindowArchives", [&] { return Load(data, size, extension); });
}

int CPreviewWindowArchives::Load(const uint8_t* data, uint32_t size, const std::wstring& extension)
{
    const ArchiveListing listing = ListArchive(data, size, extension);
    // The kind is stored before the result is checked, so it is kept even when the listing failed.
    m_kind = listing.Kind;
    if (listing.Result != 0)
        return listing.Result;

    const std::vector<const char*> columns = ArchiveColumnIds(m_kind);
    // There is one row per member and one column per caption id; with the page as its parent the
    // table stays hidden until ShowOnPage.
    m_list =
        new QTableWidget(static_cast<int>(listing.Rows.size()), static_cast<int>(columns.size()), m_page);
    m_list->hide();
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    // The captions go in now that m_list exists, since UpdateTexts does nothing without it; the
    // sizing below reads them back.
    UpdateTexts();

    // The last column is the date and the ones between the name and it hold sizes: with four ids,
    // column 3 is the date and columns 1 and 2 are sizes.
    const int dateColumn = static_cast<int>(columns.size()) - 1;
    for (int row = 0; row < static_cast<int>(listing.Rows.size()); ++row) {
        const ArchiveRow& member = listing.Rows[static_cast<size_t>(row)];
        const QString name = QStringFromWide(member.Name);
        auto* nameItem = new QTableWidgetItem(IconForName(member.Name, member.IsFolder), name);
        m_list->setItem(row, 0, nameItem);
        for (size_t c = 0; c < member.Columns.size(); ++c) {
            auto* item = new QTableWidgetItem(QStringFromWide(member.Columns[c]));
            const int column = static_cast<int>(c) + 1;
            item->setTextAlignment(column == dateColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(row, column, item);
        }
    }

    // The name column fits its longest name (and its caption); the columns after it fit the larger of
    // their caption and a sample value.
    const QFontMetrics metrics(m_list->font());
    const QFontMetrics headerMetrics(m_list->horizontalHeader()->font());
    m_list->resizeColumnToContents(0);
    for (int column = 1; column <= dateColumn; ++column) {
        const QString sample =
            QStringFromWide(column == dateColumn ? ArchiveSampleDate() : ArchiveSampleSize());
        const QString caption = m_list->horizontalHeaderItem(column)->text();
        // 16 pixels of margin are added to the wider of the two measures.
        m_list->setColumnWidth(
            column,
            std::max(metrics.horizontalAdvance(sample), headerMetrics.horizontalAdvance(caption)) + 16);
    }
    m_list->horizontalHeader()->setStretchLastSection(false);
    ShowOnPage(m_list);
    m_created = true;
    return 0;
}

void CPreviewWindowArchives::UpdateTexts()
{
    if (!m_list)
        return;
    const std::vector<const char*> columns = ArchiveColumnIds(m_kind);
    QStringList captions;
    for (const char* id : columns)
        captions << LanguageText(id);
    m_list->setHorizontalHeaderLabels(captions);
    m_list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CPreviewWindowArchives::Destroy()
{
    // data() is null once the page has deleted the table, and deleting null does nothing, so
    // Destroy may run again from the destructor.
    delete m_list.data();
    m_created = false;
}
