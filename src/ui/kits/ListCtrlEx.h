#pragma once

// The program's list: a report view over any model, with a sort marker shown as header arrows,
// per-cell styles, per-column background colours, check boxes (the model's CheckStateRole), icons
// (DecorationRole), ellipsis for long texts and optional hot tracking.
//
//   auto* list = new CListCtrlEx(parent);
//   list->setModel(model);                       // columns added later get the default colour
//   list->EnableSortArrows(true, 1);             // +n: column n-1 ascending, -n descending
//   connect(list, &CListCtrlEx::columnClicked, this, [this](int column) { Sort(list->SortMarker()); });
//   list->SetCellStyle(row, 2, QColor(Qt::red), {}, 1, -1, -1);  // the first entry for a cell wins
//   list->SetColumnBkColor(0, QColor(0xF0, 0xF0, 0xF0));          // beats a cell's background
//   list->SetHotTracking(CListCtrlEx::HotTracking::OneClick, true);
//   list->DeleteAllItems();                      // forgets the cell styles (the model empties itself)
//
// A selected row of a list without the focus is drawn in the button colour.

#include <QColor>
#include <QTreeView>

#include <optional>
#include <vector>

// One style entry; an unset colour or a -1 flag keeps the default.
struct CellStyle
{
    int Row = 0;
    int Column = 0;
    QColor TextColor;
    QColor BackgroundColor;
    int Bold = -1;
    int Italic = -1;
    int Underline = -1;
};

class CListCtrlEx : public QTreeView
{
    Q_OBJECT

public:
    enum class HotTracking { None, OneClick, TwoClick };

    explicit CListCtrlEx(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    void SetCellStyle(int row, int column, const QColor& textColor, const QColor& backgroundColor, int bold,
                      int italic, int underline);
    // The first style entry for the cell, if any.
    const CellStyle* FindCellStyle(int row, int column) const;
    // Ignored for a column without an entry (entries follow the model's columns).
    void SetColumnBkColor(int column, const QColor& color);
    QColor ColumnBkColor(int column) const;
    // Forgets the cell styles and removes the model's rows where the model allows it.
    void DeleteAllItems();

    // show: whether the header shows the arrow; marker 0 keeps the present marker.
    void EnableSortArrows(bool show, int marker);
    int SortMarker() const { return m_sortMarker; }

    void SetHotTracking(HotTracking mode, bool underlineHot);
    int HotRow() const { return m_hotRow; }
    // Whether the row's text is drawn underlined under the hot-tracking rules.
    bool IsRowUnderlined(int row) const;

signals:
    // A header click after the sort marker was updated.
    void columnClicked(int column);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnHeaderClicked(int column);
    void UpdateSortArrow();
    void SetHotRow(int row);
    void SyncColumnColors();

    std::vector<CellStyle> m_cellStyles;
    std::vector<QColor> m_columnColors;
    bool m_sortArrowsShown = false;
    int m_sortMarker = 1;
    HotTracking m_hotTracking = HotTracking::None;
    bool m_underlineHot = false;
    int m_hotRow = -1;
};
