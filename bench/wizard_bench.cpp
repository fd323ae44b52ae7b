// The windowed twin of scan_bench: maps disk images to drive letters (or disk numbers with
// --physical), runs the search wizard headless over the program's engine, drives its pages as a
// user would (choosing those disks), and waits until the run has been handed over and taken in:
//   wizard_bench [--method fast|complete] [--physical] [--no-types] [--list] [--undelete DIR] IMAGE...
// With --list the items taken in are printed in scan_bench's --list format. The last line is
// scan_bench's plus "gui_seconds=S longest_busy_ms=M found_notices=N": the whole windowed search until
// the results are ready, the longest time the interface thread went without serving its timers, and
// how often the window was told of found items. With
// --undelete every file taken in is then ticked and the undelete wizard writes them into DIR through
// its pages; the line adds "undelete_seconds=S files_failed=F undelete_longest_busy_ms=M": from
// Next on its folder page until its result page shows, and the interface thread's longest busy
// spell meanwhile (the progress rows refresh on a 500 ms timer).
//
// The results side is a stand-in for the main window that takes in the items it is told of; a
// Complete Search covers the first image only, as the disk page chooses one disk.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/UndeleteWizardLauncher.h"
#include "engine/SearchEngine.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/results/SearchResultsSink.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"
#include "ui/wizards/undelete/UWFolderSelectionPage.h"
#include "ui/wizards/undelete/UWRecoveryResultPage.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

namespace fs = std::filesystem;

namespace {

struct Options
{
    SearchMethod Method = SearchMethod::Fast;
    bool Physical = false;
    bool DetermineTypes = true;
    bool List = false;
    std::string UndeleteFolder;
    std::vector<std::string> Images;
};

int Usage()
{
    std::fprintf(stderr, "usage: wizard_bench [--method fast|complete] [--physical] [--no-types] [--list] "
                         "[--undelete DIR] IMAGE...\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--method" && i + 1 < argc) {
            const std::string method = argv[++i];
            if (method != "fast" && method != "complete")
                return false;
            options.Method = method == "fast" ? SearchMethod::Fast : SearchMethod::Complete;
        } else if (arg == "--physical")
            options.Physical = true;
        else if (arg == "--no-types")
            options.DetermineTypes = false;
        else if (arg == "--list")
            options.List = true;
        else if (arg == "--undelete" && i + 1 < argc)
            options.UndeleteFolder = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return false;
        else
            options.Images.push_back(arg);
    }
    // Fast Search reads volumes by letter; whole disks are searched by Complete Search only.
    return !options.Images.empty() && !(options.Physical && options.Method == SearchMethod::Fast);
}

// The main window's part of a run: it takes in every item it is told of, once.
class CTakingSink : public ISearchResultsSink
{
public:
    void OnSearchBegin(const std::shared_ptr<ResultSet>& run) override { m_run = run; }
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) override
    {
        ++Notices;
        for (int64_t i = static_cast<int64_t>(Taken.size()); i < count; ++i)
            Taken.push_back(&run->At(static_cast<size_t>(i)));
    }
    void OnSearchEnd(const std::shared_ptr<ResultSet>& run) override
    {
        OnFilesFound(run, static_cast<int64_t>(run->Count()));
        m_ready = true;
    }
    void OnSearchCancelled() override { Taken.clear(); }
    bool IsResultsReady() const override { return m_ready; }
    void SetResultsReady(bool ready) override { m_ready = ready; }

    std::vector<FoundItem*> Taken;
    // How often the window was told of found items (each one a turn of the interface thread).
    size_t Notices = 0;

private:
    std::shared_ptr<ResultSet> m_run;
    bool m_ready = true;
};

const char* KindText(FoundItemKind kind)
{
    switch (kind) {
    case FoundItemKind::Folder:
        return "folder";
    case FoundItemKind::SyntheticFolder:
        return "synthetic";
    case FoundItemKind::LostFilesFolder:
        return "lost";
    default:
        return "file";
    }
}

// Chooses the mapped disks on the wizard's pages, as a user would, and presses Next.
void ChooseDisks(CSearchWizardDlg& wizard, const Options& options)
{
    wizard.TypePage()->ChooseMethod(options.Method);
    if (options.Method == SearchMethod::Fast) {
        QTreeWidget* folders = wizard.FoldersSelectionPage()->FolderList();
        for (int i = 0; i < folders->topLevelItemCount(); ++i)
            if (folders->topLevelItem(i)->flags() & Qt::ItemIsUserCheckable)
                folders->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        QTreeWidget* disks = wizard.FoldersSelectionPage()->DiskList();
        for (int i = 0; i < disks->topLevelItemCount(); ++i)
            disks->topLevelItem(i)->setCheckState(0, Qt::Checked);
    } else {
        CSWDiskSelectionPage* page = wizard.DiskSelectionPage();
        if (options.Physical)
            page->OnToggleDiskMode();
        if (page->DiskList()->count() > 0)
            page->DiskList()->item(0)->setSelected(true);
    }
    wizard.OnNext();
}

struct UndeleteFigures
{
    double Seconds = 0;
    uint32_t FilesFailed = 0;
    qint64 LongestBusyMs = 0;
};

// Ticks every file taken in, as a user ticking them all in the main window's list does, then runs
// the undelete wizard into the folder: the folder typed, Next pressed, and Close once the result
// page shows.
UndeleteFigures RunUndeleteWizard(const std::vector<FoundItem*>& taken, const std::string& folder)
{
    for (FoundItem* item : taken) {
        if (item->IsFolder)
            continue;
        SetFileChecked(theResultCounters, theSelectedFilesPerDrive, *item, true);
        item->Selected = true;
    }
    fs::create_directories(folder);
    CUndeleteWizardDlg wizard(nullptr, ProgramUndeleteSelection());

    UndeleteFigures figures;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        figures.LongestBusyMs = std::max(figures.LongestBusyMs, sinceTick.restart() - heartbeat.interval());
    });
    QElapsedTimer clock;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (wizard.GetActivePage() != static_cast<CWizardPage*>(wizard.ResultPage()))
            return;
        figures.Seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        watch.stop();
        heartbeat.stop();
        wizard.OnCloseButton();
    });
    wizard.show();
    QTimer::singleShot(0, &wizard, [&] {
        wizard.FolderPage()->FolderEdit()->setText(QString::fromStdString(fs::absolute(folder).string()));
        sinceTick.start();
        heartbeat.start();
        watch.start();
        clock.start();
        wizard.OnNext();
        if (wizard.GetActivePage() == static_cast<CWizardPage*>(wizard.FolderPage())) {
            std::fprintf(stderr, "wizard_bench: the folder page refused %s\n", folder.c_str());
            wizard.reject();
        }
    });
    wizard.exec();
    figures.FilesFailed = wizard.FilesFailed();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();

    // A private settings store, so a benchmark never touches the user's preferences.
    const fs::path settingsBase =
        ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path settingsFolder = settingsBase / ("wizard_bench-" + std::to_string(::getpid()));
    fs::create_directories(settingsFolder);
    fs::permissions(settingsFolder, fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", settingsFolder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    theSettings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    theSettings.SetDword(L"Options\\Preferences\\Search", L"Determine files types",
                         options.DetermineTypes ? 1 : 0, true);
    theLanguageManager.LoadDefaultLanguage();

    std::string map;
    for (size_t i = 0; i < options.Images.size(); ++i) {
        const std::string image = fs::absolute(options.Images[i]).string();
        if (!fs::is_regular_file(image) || i >= 24) {
            std::fprintf(stderr, "wizard_bench: cannot map %s\n", options.Images[i].c_str());
            return 1;
        }
        // Appended piece by piece: GCC 12 reports a false overlap for one long concatenation.
        if (!map.empty())
            map += ';';
        if (options.Physical)
            map += '#' + std::to_string(i);
        else
            map += static_cast<char>('C' + i);
        map += '=';
        map += image;
    }
    ::setenv("ONDREVO_DRIVE_MAP", map.c_str(), 1);

    QApplication application(argc, argv);
    CTakingSink sink;
    CSearchWizardDlg wizard(nullptr, sink);

    // The longest gap between ticks of a fast timer, less its interval, is the longest time the
    // interface thread was busy with something else.
    QElapsedTimer sinceTick;
    qint64 longestBusy = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestBusy = std::max(longestBusy, sinceTick.restart() - heartbeat.interval());
    });

    QElapsedTimer clock;
    clock.start();
    wizard.show();
    QTimer::singleShot(0, &wizard, [&] {
        sinceTick.start();
        heartbeat.start();
        ChooseDisks(wizard, options);
    });
    wizard.exec();
    const double guiSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    heartbeat.stop();

    size_t files = 0, folders = 0;
    for (const FoundItem* item : sink.Taken) {
        (item->IsFolder ? folders : files)++;
        if (options.List)
            std::printf("%d\t%s\t%s\t%llu\t%s\n", item->Deleted ? 1 : 0, KindText(item->ItemKind),
                        ondrevo::WideToUtf8(theLanguageManager.GetText(StatusKey(item->Status))).c_str(),
                        static_cast<unsigned long long>(item->Size),
                        ondrevo::WideToUtf8(item->FolderPath + item->Name).c_str());
    }
    std::string undelete;
    if (!options.UndeleteFolder.empty()) {
        const UndeleteFigures figures = RunUndeleteWizard(sink.Taken, options.UndeleteFolder);
        char text[128];
        std::snprintf(text, sizeof text,
                      " undelete_seconds=%.3f files_failed=%u undelete_longest_busy_ms=%lld", figures.Seconds,
                      figures.FilesFailed, static_cast<long long>(figures.LongestBusyMs));
        undelete = text;
    }
    std::printf(
        "items=%zu files=%zu folders=%zu seconds=%.3f mib_read=%.1f peak_rss_mib=%.1f gui_seconds=%.3f "
        "longest_busy_ms=%lld found_notices=%zu%s\n",
        sink.Taken.size(), files, folders, guiSeconds, MiBRead(), PeakRssMiB(), guiSeconds,
        static_cast<long long>(longestBusy), sink.Notices, undelete.c_str());
    fs::remove_all(settingsFolder);
    return 0;
}
