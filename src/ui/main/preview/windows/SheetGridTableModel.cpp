/*
 * Presents a filled CSheetGrid to Qt item views as a flat table. SetGrid swaps in a whole grid
 * inside a model reset, and data turns each cell's optional styling into the matching item role.
 * Where a cell sets nothing, the role stays empty and the view's defaults apply; row 0 and column
 * 0 always get the grey header background.
 */
#include "ui/main/preview/windows/SheetGridTableModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

const QColor kHeaderBackground(0xEE, 0xEE, 0xEE);
const QColor kLinkColour(0x00, 0x00, 0xEE);

QString FromWide(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Splits 0xRRGGBB into its bytes: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
QColor FromRgb(uint32_t rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

void CSheetGridTableModel::SetGrid(CSheetGrid grid)
{
    // The reset around the move makes attached views drop their indexes and re-ask the new grid's
    // row and column counts.
    beginResetModel();
    m_grid = std::move(grid);
    endResetModel();
}

int CSheetGridTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so the model stays one level deep.
    return parent.isValid() ? 0 : m_grid.Rows();
}

int CSheetGridTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.Columns();
}

Qt::ItemFlags CSheetGridTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant CSheetGridTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const SheetGridCell& cell = m_grid.Cell(index.row(), index.column());
    const bool header = index.row() == 0 || index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        return FromWide(cell.ShownText());
    case Qt::ToolTipRole:
        // Only a cell with a second text gets a tip, and that text is cut to the same shown length
        // as the cell's text.
        return cell.SecondText->empty() ? QVariant() : QVariant(FromWide(cell.ShownSecondText()));
    case Qt::TextAlignmentRole: {
        const Qt::Alignment horizontal = cell.Alignment == 2   ? Qt::AlignHCenter
                                         : cell.Alignment == 3 ? Qt::AlignRight
                                                               : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        if (header)
            return QBrush(kHeaderBackground);
        return cell.Background ? QVariant(QBrush(FromRgb(*cell.Background))) : QVariant();
    case Qt::ForegroundRole:
        // A link's fixed blue wins over any colour the cell carries.
        if (cell.Link)
            return QBrush(kLinkColour);
        return cell.Colour ? QVariant(QBrush(FromRgb(*cell.Colour))) : QVariant();
    case Qt::FontRole: {
        // When no font attribute is set, no font is returned and the view keeps its own.
        if (!cell.FontPixelHeight && !cell.FontWeight && !cell.Italic && !cell.Underline)
            return {};
        QFont font;
        if (cell.FontPixelHeight && *cell.FontPixelHeight > 0)
            font.setPixelSize(*cell.FontPixelHeight);
        // The weight is clamped into the 1 to 1000 range before the cast to QFont::Weight.
        if (cell.FontWeight)
            font.setWeight(static_cast<QFont::Weight>(std::clamp(*cell.FontWeight, 1, 1000)));
        if (cell.Italic)
            font.setItalic(*cell.Italic);
        if (cell.Underline)
            font.setUnderline(*cell.Underline);
        return font;
    }
    default:
        return {};
    }
}
