/*
 * Shows an archive's member list as a read-only table on the host page. Create stores the page and
 * runs Load inside RunGuardedCreate. Load takes the listing from ListArchive, builds the table
 * with a name column, value columns and the date last, sizes the columns and then shows the table.
 * UpdateTexts labels the columns from m_kind, so a language change relabels the table without
 * rebuilding it. Destroy deletes the table.
 */
#include "ui/main/preview/PreviewWindowArchives.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QMimeDatabase>
#include <QTableWidget>

#include <algorithm>

#include "foundation/LanguageManager.h"
#include "ui/main/preview/PreviewWindowGuard.h"

namespace {

constexpr int kNameColumnWidth = 250;

QIcon IconForName(const QString& name, bool folder)
{
    if (folder)
        return QIcon::fromTheme(QStringLiteral("folder"));
    // By name only, as for a normal file.
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Falls back to the type's generic icon when the theme has no specific one.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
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
    // m_kind is set before the result check, so it holds the listing's kind even when loading
    // fails.
    m_kind = listing.Kind;
    // A nonzero listing result is passed back unchanged, and no table is made.
    if (listing.Result != 0)
        return listing.Result;

    const std::vector<const char*> columns = ArchiveColumnIds(m_kind);
    m_list =
        new QTableWidget(static_cast<int>(listing.Rows.size()), static_cast<int>(columns.size()), m_page);
    // Kept hidden while being filled; ShowOnPage displays it at the end.
    m_list->hide();
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    // Must run before the width loop, which reads the header items that setHorizontalHeaderLabels
    // creates.
    UpdateTexts();

    // The last column holds the date. Example: four column ids give date column 3 and size columns
    // 1 and 2.
    const int dateColumn = static_cast<int>(columns.size()) - 1;
    for (int row = 0; row < static_cast<int>(listing.Rows.size()); ++row) {
        const ArchiveRow& member = listing.Rows[static_cast<size_t>(row)];
        const QString name = QString::fromStdWString(member.Name);
        auto* nameItem = new QTableWidgetItem(IconForName(name, member.IsFolder), name);
        m_list->setItem(row, 0, nameItem);
        // A member's values start in column 1. Each is right-aligned, except the date, which is
        // left-aligned.
        for (size_t c = 0; c < member.Columns.size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdWString(member.Columns[c]));
            const int column = static_cast<int>(c) + 1;
            item->setTextAlignment(column == dateColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
            m_list->setItem(row, column, item);
        }
    }

    // Columns after the name fit the larger of their caption and a sample value.
    const QFontMetrics metrics(m_list->font());
    const QFontMetrics headerMetrics(m_list->horizontalHeader()->font());
    m_list->setColumnWidth(0, kNameColumnWidth);
    // Example: a sample 60 wide and a caption 45 wide give a width of 76.
    for (int column = 1; column <= dateColumn; ++column) {
        const QString sample =
            QString::fromStdWString(column == dateColumn ? ArchiveSampleDate() : ArchiveSampleSize());
        const QString caption = m_list->horizontalHeaderItem(column)->text();
        m_list->setColumnWidth(
            column,
            std::max(metrics.horizontalAdvance(sample), headerMetrics.horizontalAdvance(caption)) + 16);
    }
    // With stretching off, the date column keeps its measured width.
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
        captions << QString::fromWCharArray(theLanguageManager.GetText(id));
    m_list->setHorizontalHeaderLabels(captions);
    // Left-aligns the name caption.
    m_list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CPreviewWindowArchives::Destroy()
{
    // Deleting through the QPointer does nothing when the table was never made or is already gone.
    delete m_list.data();
    m_created = false;
}
