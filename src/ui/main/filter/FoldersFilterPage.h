#pragma once

#include "ui/main/filter/FilterOptions.h"
#include "ui/main/filter/FilterTreeBuilder.h"
#include "ui/main/filter/FilteringRun.h"

#include <QWidget>

#include <functional>

class CMainResults;
class CResultTreeModel;
class CRichTextLabel;
class QTreeView;
class ResultSetList;

// The third page of the results sheet (it adds itself there): the found files that pass the results filter,
// as a tree laid out like the Folders or the File Types tree, and a link below that opens the filter's
// options and says whether the filter is on. The tree is rebuilt from scratch whenever the options change; a
// stopped run and the start of a new search empty it and turn the filter off.
class CFoldersFilterPage : public QWidget, private IFilterPlacement
{
    Q_OBJECT

public:
    CFoldersFilterPage(CMainResults& results, ResultSetList& runs, ResultCounters& counters,
                       ResultTreeTexts texts, int32_t groupCount, QWidget* parent = nullptr);
    ~CFoldersFilterPage() override;

    const FilterOptions& Options() const { return m_options; }
    ResultTree& Tree() { return m_tree; }
    QTreeView* TreeView() const { return m_view; }
    CResultTreeModel* Model() const { return m_model; }
    CRichTextLabel* Link() const { return m_link; }

    bool MatchesFilter(const FoundItem& item) const { return ::MatchesFilter(m_options, item); }

    // The link: the options dialog on a copy of the options; new options rebuild the tree.
    void OnOpenFilterOptions();
    // Empties the tree and, with any criterion on, runs the filtering.
    void ApplyOptions();
    void ClearFilterHandles();
    // A stopped run or a new search: the tree empties and the filter turns off, its values kept.
    void OnFilterStopped();
    void UpdateTexts();
    // The link's text and state for the options and the runs as they are now.
    void UpdateLink();
    // The page became the sheet's current page.
    void OnSetActive();

    // How the options are edited: the options dialog by default; tests answer for it.
    std::function<bool(FilterOptions& options)> EditOptions;

private:
    void BeginRun(ResultSet* run) override;
    uint32_t PlaceFiles(ResultSet* run, const std::vector<uint32_t>& indexes) override;
    void EndRun(ResultSet* run) override;
    void EmptyTree();
    void OnCurrentEntryChanged(ResultTreeEntry* entry);
    // The window lets go of its results: the tree empties while the runs still exist.
    void ReleaseResults();
    // Whether the list shows this page's tree (the sheet's current page).
    bool IsActivePage() const;

    CMainResults& m_results;
    ResultSetList& m_runs;
    ResultCounters& m_counters;
    FilterOptions m_options;
    ResultTree m_tree;
    CFilterTreeBuilder m_builder;
    QTreeView* m_view = nullptr;
    CResultTreeModel* m_model = nullptr;
    CRichTextLabel* m_link = nullptr;
};
