#pragma once

#include <QSplitter>

// The main window's work area: the results sheet beside the result list, the two over the preview
// sheet. Each pane holds a placeholder until its widget comes, keeps its share of a growing window
// and keeps its smallest size.
class CMainWorkArea : public QSplitter
{
    Q_OBJECT

public:
    explicit CMainWorkArea(QWidget* parent);

    // Puts a widget in its pane; the one it replaces goes.
    void SetResultsSheet(QWidget* sheet);
    void SetResultList(QWidget* list);
    void SetPreviewSheet(QWidget* sheet);
    QWidget* ResultsSheet() const { return m_resultsSheet; }
    QWidget* ResultList() const { return m_resultList; }
    QWidget* PreviewSheet() const { return m_previewSheet; }

    // The shares of the first layout: the results sheet 38.2 percent of the width, the preview half
    // the height.
    void ShareOut();

private:
    void ReplacePane(QSplitter* splitter, int index, QWidget*& member, QWidget* widget);

    QSplitter* m_inner = nullptr; // results sheet | result list
    QWidget* m_resultsSheet = nullptr;
    QWidget* m_resultList = nullptr;
    QWidget* m_previewSheet = nullptr;
};
