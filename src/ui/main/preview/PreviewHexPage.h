#pragma once

#include <QAbstractScrollArea>
#include <QFont>

#include "ui/main/preview/HexLayout.h"
#include "ui/main/preview/reading/PreviewData.h"

// The hex page: the focused file's bytes as offset, two groups of eight hexadecimal bytes, their
// ANSI and OEM characters and, after a click, their UTF-16 units. Paints only the visible rows
// straight from the shared snapshot; the no-data states show a message (too large, not available)
// or the empty grid (nothing selected).
class CPreviewHexPage : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit CPreviewHexPage(QWidget* parent = nullptr);

    // New data or a no-data state; both scroll positions go back to the start.
    void SetData(const PreviewData& data);
    void UpdateTexts();

    const PreviewData& Data() const { return m_data; }
    bool IsUnicodeShown() const { return m_unicodeShown; }
    uint32_t FirstShownOffset() const { return m_firstShownOffset; }
    HexLayout Layout() const;
    // Rows formatted by the last painting (the visible ones only).
    int LastPaintedRows() const { return m_lastPaintedRows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    void PaintMessage(QPainter& painter, const char* textId);

    PreviewData m_data;
    bool m_unicodeShown = false;
    uint32_t m_firstShownOffset = 0;
    int m_lastPaintedRows = 0;
    QFont m_dataFont;
    QFont m_messageFont;
    QFont m_captionFont;
    HexFontMetrics m_metrics;
};
