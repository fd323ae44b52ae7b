#pragma once

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QWidget>

#include "../models/ResultTreeFixture.h"
#include "support/ui/Eventually.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"

// The main window's results in a plain window with private counters and runs, every model watched by
// QAbstractItemModelTester.
class ResultsWindowTest : public ::testing::Test
{
protected:
    ResultsWindowTest()
    {
        new QHBoxLayout(&m_window);
        m_window.resize(1100, 500);
        Install(TestEnvironment());
        m_window.show();
    }

    CMainResults::Environment TestEnvironment()
    {
        CMainResults::Environment environment;
        environment.Counters = &m_counters;
        environment.PerDrive = &m_perDrive;
        environment.Runs = &m_runs;
        environment.Texts = TestTreeTexts();
        environment.GroupCount = theFileTypes.GetLastGroupIndex() + 1;
        const CMainResults::Environment program = CMainResults::Environment::Program();
        environment.IconIndex = program.IconIndex;
        environment.FileIcon = program.FileIcon;
        environment.RunMenu = [this](QMenu& menu, const QPoint&) {
            m_menuTexts.clear();
            for (QAction* action : menu.actions())
                m_menuTexts.push_back(action->text());
            m_menuBold = menu.defaultAction() ? menu.defaultAction()->text() : QString();
            return m_menuChoice < 0 ? nullptr : menu.actions().value(m_menuChoice);
        };
        return environment;
    }

    // Puts the results into the window, every model watched.
    void Install(CMainResults::Environment environment)
    {
        m_testers.clear();
        m_results.reset();
        m_results = std::make_unique<CMainResults>(std::move(environment), &m_window);
        for (QAbstractItemModel* model :
             {static_cast<QAbstractItemModel*>(m_results->FoldersPage()->Model()),
              static_cast<QAbstractItemModel*>(m_results->FileTypesPage()->Model()),
              static_cast<QAbstractItemModel*>(m_results->ListModel())})
            m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        auto* layout = static_cast<QHBoxLayout*>(m_window.layout());
        layout->addWidget(m_results->Sheet(), 1);
        layout->addWidget(m_results->List(), 3);
    }

    // A run reported as the search wizard reports it: begun, items in two reports, ended.
    std::shared_ptr<ResultSet> Report(const std::vector<FoundItem>& items, bool end = true)
    {
        auto run = std::make_shared<ResultSet>(133'500'000'000'000'000ULL);
        m_runs.Append(run);
        m_results->OnSearchBegin(run);
        for (size_t i = 0; i < items.size(); ++i) {
            run->Append(items[i]);
            if (i == items.size() / 2)
                m_results->OnFilesFound(run, static_cast<int64_t>(run->Count()));
        }
        m_results->OnFilesFound(run, static_cast<int64_t>(run->Count()));
        if (end) {
            m_results->OnSearchEnd(run);
            EXPECT_TRUE(ondrevo::test::Eventually([&] { return m_results->IsResultsReady(); }));
        } else {
            EXPECT_TRUE(ondrevo::test::Eventually([&] { return !m_results->IsTakingIn(); }));
        }
        return run;
    }

    // Selects an entry of a page's tree as a click on its text would.
    void Select(CResultTreePage* page, const ResultTreeEntry* entry)
    {
        m_results->Sheet()->setCurrentWidget(page);
        page->TreeView()->setCurrentIndex(page->Model()->IndexOf(entry));
    }

    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < m_results->ListModel()->rowCount(); ++row)
            texts << m_results->ListModel()->index(row, column).data().toString();
        return texts;
    }

    // Saves what the window shows beside the test program, for a look at it.
    void Grab(const QString& name)
    {
        m_window.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/%1.png").arg(name));
    }

    QWidget m_window;
    ResultCounters m_counters;
    SelectedFilesPerDrive m_perDrive;
    ResultSetList m_runs;
    std::unique_ptr<CMainResults> m_results;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    int m_menuChoice = -1;
    QStringList m_menuTexts;
    QString m_menuBold;
};
