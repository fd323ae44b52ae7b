/*
 * A scroll area that paints the hex view of the current PreviewData straight into its viewport.
 * The vertical bar counts rows of 16 bytes, and the horizontal bar appears only while the table is
 * wider than the viewport. Every paint rebuilds HexLayout from the once-measured font widths and
 * the Unicode toggle, formats only the visible rows, and records the first shown offset and the
 * painted row count for the accessors. SetData, resizes and clicks recompute the scroll ranges
 * through UpdateScrollBars before repainting.
 */
#include "ui/main/preview/PreviewHexPage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/kits/QtText.h"

namespace {

const QColor kLineColour(0xA0, 0xA0, 0xA0);
const QColor kHeaderFill(0xEE, 0xEE, 0xEE);
const QColor kDataFill(0xFF, 0xFF, 0xFF);

QFont MakeFont(const char* family, bool bold, bool fixedPitch)
{
    QFont font(QString::fromLatin1(family));
    // The monospace hint lets font matching fall back to another fixed-pitch font if the family is
    // missing.
    if (fixedPitch)
        font.setStyleHint(QFont::Monospace);
    // A fixed pixel size keeps the widths measured in the constructor valid for every paint.
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

QString Text(const char* id)
{
    return LanguageText(id);
}

} // namespace

CPreviewHexPage::CPreviewHexPage(QWidget* parent)
    : QAbstractScrollArea(parent), m_dataFont(MakeFont("DejaVu Sans Mono", false, true)),
      m_messageFont(MakeFont("DejaVu Sans", true, false)),
      m_captionFont(MakeFont("DejaVu Sans", false, false))
{
    // Each paint fills the whole viewport first, so Qt need not erase the background.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics font(m_dataFont);
    // These widths feed MakeHexLayout and are measured only once, here.
    m_metrics.W10 = font.horizontalAdvance(QStringLiteral("MMMMMMMMMM"));
    m_metrics.W48 =
        font.horizontalAdvance(QStringLiteral("MM MM MM MM MM MM MM MM  MM MM MM MM MM MM MM MM"));
    m_metrics.W16 = font.horizontalAdvance(QStringLiteral("MMMMMMMMMMMMMMMM"));
    m_metrics.W8 = font.horizontalAdvance(QStringLiteral("MMMMMMMM"));
    m_metrics.Height = font.height();
    UpdateScrollBars();
}

HexLayout CPreviewHexPage::Layout() const
{
    return MakeHexLayout(m_metrics, m_unicodeShown);
}

void CPreviewHexPage::SetData(const PreviewData& data)
{
    m_data = data;
    // Reset here because paintEvent recomputes it only when rows are painted, not for the message
    // states.
    m_firstShownOffset = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void CPreviewHexPage::UpdateTexts()
{
    viewport()->update();
}

void CPreviewHexPage::UpdateScrollBars()
{
    const HexLayout layout = Layout();
    // Vertical: one step a row, a page of the visible rows less one; empty without data.
    const int rows = m_data.Length >= 0 ? HexRowCount(m_data.Length) : 0;
    // Example: 100 rows and 16 visible give ToScrollRange(99, 15), so Maximum is 85 and PageStep
    // is 15. At 85, rows 85 to 99 fill 15 slots and the cut-off 16th stays empty.
    const ScrollRange vertical = ToScrollRange(rows - 1, layout.VisibleRows(viewport()->height()) - 1);
    verticalScrollBar()->setRange(0, vertical.Maximum);
    verticalScrollBar()->setPageStep(vertical.PageStep);
    // Horizontal: only when the table is wider than the page.
    const bool noData =
        m_data.Length == PreviewData::kTooLarge || m_data.Length == PreviewData::kNotAvailable;
    // The +1 covers the frame line drawn one pixel right of the Unicode column.
    const int tableWidth = layout.UnicodeShown ? layout.Unicode.Right + 1 : layout.Oem.Right;
    const int clientWidth = viewport()->width();
    if (!noData && clientWidth < tableWidth) {
        // Example: a table 700 wide in a client 500 wide gives Maximum 201 and PageStep 500.
        const ScrollRange horizontal = ToScrollRange(tableWidth, clientWidth);
        horizontalScrollBar()->setRange(0, horizontal.Maximum);
        horizontalScrollBar()->setPageStep(horizontal.PageStep);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        horizontalScrollBar()->setRange(0, 0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void CPreviewHexPage::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CPreviewHexPage::scrollContentsBy(int, int)
{
    // Painting reads the scroll bar values directly, so a repaint is all that scrolling needs.
    viewport()->update(); // QScrollBar reports only real changes of position
}

void CPreviewHexPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // A left or right release toggles the Unicode column; this changes the table width, so the
        // scroll ranges are recomputed.
        m_unicodeShown = !m_unicodeShown;
        UpdateScrollBars();
        viewport()->update();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CPreviewHexPage::PaintMessage(QPainter& painter, const char* textId)
{
    painter.fillRect(viewport()->rect(), kDataFill);
    painter.setFont(m_messageFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(m_messageFont);
    painter.drawText(5, 5 + metrics.ascent(), Text(textId));
    // No rows are painted under a message, so LastPaintedRows reads 0.
    m_lastPaintedRows = 0;
}

void CPreviewHexPage::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (m_data.Length == PreviewData::kTooLarge)
        return PaintMessage(painter, "phpFileIsTooLargePreviewIsNotAvailable");
    if (m_data.Length == PreviewData::kNotAvailable)
        return PaintMessage(painter, "phpPreviewIsNotAvailable");

    const HexLayout layout = Layout();
    const int clientWidth = viewport()->width();
    const int clientHeight = viewport()->height();
    // Without the horizontal bar, the table is drawn unshifted.
    const int shift = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->value() : 0;
    const uint32_t length = m_data.Size();
    const uint8_t* bytes = m_data.Data();
    const int visibleRows = layout.VisibleRows(clientHeight);
    // The bar's value is a row index. Example: value 5 gives offset 0x50.
    m_firstShownOffset = static_cast<uint32_t>(verticalScrollBar()->value()) * 16u;

    // Everything right of the table is data fill; the table itself is drawn shifted.
    painter.fillRect(viewport()->rect(), kDataFill);
    // The translation applies to all later drawing, including the header and grid lines. The fill
    // above it covers the unshifted viewport.
    painter.translate(-shift, 0);
    const int tableRight = layout.TableRight();
    const int top = HexLayout::kTopEdge;
    painter.fillRect(
        QRect(QPoint(layout.Offset.Left, top), QPoint(tableRight + 1, top + layout.HeaderHeight - 1)),
        kHeaderFill);
    // The offset column keeps the header fill from below the header down to the bottom of the
    // client.
    painter.fillRect(QRect(QPoint(layout.Offset.Left, top + layout.HeaderHeight),
                           QPoint(layout.Offset.Right, clientHeight)),
                     kHeaderFill);

    const QFontMetrics dataMetrics(m_dataFont);
    const QFontMetrics captionMetrics(m_captionFont);
    const int headerBaseline = top + 2 + dataMetrics.ascent();
    auto centred = [&](const HexColumn& column, const QString& text, const QFontMetrics& metrics) {
        const int width = column.Right - column.Left;
        // Centres the text between 5-pixel insets. Example: width 100 and text width 40 give Left
        // + 5 + 25.
        painter.drawText(column.Left + 5 + (width - 10 - metrics.horizontalAdvance(text)) / 2, headerBaseline,
                         text);
    };
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(m_captionFont);
    centred(layout.Offset, Text("phpOffset"), captionMetrics);
    painter.setFont(m_dataFont);
    // The digits use the same 5-pixel inset as the byte texts, so each digit sits above its byte.
    painter.drawText(layout.Hex1.Left + 5, headerBaseline, QString::fromLatin1(HexHeaderText(0).c_str()));
    painter.drawText(layout.Hex2.Left + 5, headerBaseline, QString::fromLatin1(HexHeaderText(8).c_str()));
    centred(layout.Ansi, QStringLiteral("ANSI"), dataMetrics);
    centred(layout.Oem, QStringLiteral("OEM"), dataMetrics);
    if (layout.UnicodeShown)
        centred(layout.Unicode, QStringLiteral("Unicode"), dataMetrics);

    int painted = 0;
    for (int row = 0; row < visibleRows; ++row) {
        // The offset is computed in 64 bits so rows near the 32-bit limit do not wrap before the
        // length test.
        const uint64_t offset = uint64_t{m_firstShownOffset} + uint64_t(row) * 16;
        // Stops at the first row past the data. Empty data paints no rows but still draws the
        // grid.
        if (offset >= length)
            break;
        const HexRowTexts texts = FormatHexRow(bytes, length, static_cast<uint32_t>(offset));
        const int baseline = layout.RowTop(row) + dataMetrics.ascent();
        painter.drawText(layout.Offset.Left + 5, baseline, QString::fromLatin1(texts.Offset.c_str()));
        painter.drawText(layout.Hex1.Left + 5, baseline, QString::fromLatin1(texts.Hex1.c_str()));
        painter.drawText(layout.Hex2.Left + 5, baseline, QString::fromLatin1(texts.Hex2.c_str()));
        painter.drawText(layout.Ansi.Left + 5, baseline, QString::fromStdWString(texts.Ansi));
        painter.drawText(layout.Oem.Left + 5, baseline, QString::fromStdWString(texts.Oem));
        if (layout.UnicodeShown)
            painter.drawText(layout.Unicode.Left + 5, baseline, QString::fromStdWString(texts.Unicode));
        ++painted;
    }
    m_lastPaintedRows = painted;

    // Frame and column lines.
    painter.setPen(QPen(kLineColour, 1, Qt::SolidLine));
    const int left = layout.Offset.Left - 1;
    painter.drawLine(left, top - 1, tableRight + 1, top - 1);
    painter.drawLine(left, top + layout.HeaderHeight, tableRight + 1, top + layout.HeaderHeight);
    painter.drawLine(left, top - 1, left, clientHeight);
    // Unicode.Left - 1 equals Oem.Right, so this line marks the OEM column's right edge even while
    // the Unicode column is hidden.
    for (const HexColumn* column : {&layout.Hex1, &layout.Ansi, &layout.Oem, &layout.Unicode})
        painter.drawLine(column->Left - 1, top - 1, column->Left - 1, clientHeight);
    if (layout.UnicodeShown)
        painter.drawLine(layout.Unicode.Right + 1, top - 1, layout.Unicode.Right + 1, clientHeight);
    painter.setPen(QPen(kLineColour, 1, Qt::DotLine));
    // The dotted line at Hex1.Right separates the two groups of eight bytes.
    painter.drawLine(layout.Hex1.Right, top - 1, layout.Hex1.Right, clientHeight);
    (void)clientWidth;
}
