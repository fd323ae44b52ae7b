#pragma once

#include <QSize>
#include <QTabBar>

#include <vector>

// The sheet tabs of the workbook preview. Qt lays out every tab so far at each tab added (its
// insertTab asks for a tab's place, which lays the bar out anew), asking each tab for its size: with
// a thousand sheets that was half a million size computations through the style. Each tab's size is
// computed once here and kept, so that those layouts cost a few additions per tab.
class CSheetTabBar : public QTabBar
{
public:
    explicit CSheetTabBar(QWidget* parent = nullptr) : QTabBar(parent) {}

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void changeEvent(QEvent* event) override;

private:
    mutable std::vector<QSize> sizes_; // per tab; empty size: not computed yet
};
