// The undelete wizard over the real writer: a Fast Search of a fixture image, every file it found
// ticked as the main window ticks it, and the wizard run through its pages into a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "UndeleteTestSupport.h"
#include "disk/LogicalDriveList.h"
#include "engine/FoundItemIntake.h"
#include "engine/PrivateEngineTest.h"
#include "engine/UndeleteWriteSizes.h"
#include "foundation/LogFile.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/wizards/undelete/SelectedBytes.h"
#include "ui/wizards/undelete/UWFolderSelectionPage.h"
#include "ui/wizards/undelete/UWRecoveryResultPage.h"
#include "ui/wizards/undelete/UWUndeletePage.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

namespace fs = std::filesystem;
using ondrevo::test::ManifestEntry;

using ondrevo::test::FileBytes;
using ondrevo::test::Md5OfFile;

namespace {

// A copy of an image in the scratch folder, so a test may rename or patch it.
fs::path CopyImage(const std::string& name, const fs::path& folder)
{
    // An empty path means the fixture is absent; it is passed on empty so callers skip the test.
    const fs::path source = ondrevo::test::FixtureImage(name);
    if (source.empty())
        return {};
    const fs::path copy = folder / (name + ".img");
    // overwrite_existing lets a second copy of the same image into the same folder replace the
    // first.
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// Tests of the undelete wizard over the real writer, on the engine base's result sets, sources,
// settings and scratch folder m_dir, with a scripted desktop whose free-space answer each test may
// set before the wizard checks a folder.
class UndeleteEndToEndTest : public PrivateEngineTest
{
protected:
    UndeleteEndToEndTest() : PrivateEngineTest("undelete-wizard")
    {
        ondrevo::test::LoadEnglishTexts();
        // Every skip is turned off so overwritten and temporary files stay in the results the
        // manifest comparisons expect.
        SetPreference(L"Skip overwritten files", 0);
        SetPreference(L"Skip files with overwritten first cluster", 0);
        SetPreference(L"Skip temporary files", 0);
        SetPreference(L"Skip temporary folders", 0);
        SetPreference(L"Skip temporary Internet folders", 0);
        SetPreference(L"Determine files types", 0);
        // 1 TiB free, so the folder check passes unless a test lowers this answer.
        m_desktop.FreeSpaceAnswer = uint64_t{1} << 40;
    }

    // Fast Search of one volume image, then every found file ticked: the selection the main window
    // hands the wizard.
    UndeleteSelection SearchAndTick(const fs::path& image, FileSystemKind kind)
    {
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = image.wstring();
        source.Size = fs::file_size(image);
        source.FileSystem = kind;
        m_selection.SelectedLogicalDisks = {source};
        // Progress is ignored; each found item goes through StoreFoundItem into the engine's
        // result lists, where Newest finds the run afterwards.
        m_engine.Run([](SearchProgress*) {},
                     [this](ResultSet* set, FoundItem* item) {
                         if (set && item)
                             StoreFoundItem(m_engine, *set, *item);
                     });
        ResultCounters counters;
        UndeleteSelection selection;
        // With no run, the selection holds zero files and zero bytes.
        if (const auto set = m_resultSets.Newest()) {
            for (size_t index = 0; index < set->Count(); ++index) {
                FoundItem& item = set->At(index);
                // Folders are never ticked: only files count toward the count and the size.
                if (item.IsFolder)
                    continue;
                // SetFileChecked adds the file to the counters and to the per-drive selection; the
                // item's own Selected flag is set too, as the main window sets both.
                SetFileChecked(counters, selection.SelectedPerDrive, item, true);
                item.Selected = true;
            }
        }
        // The counter is narrowed to the 32-bit count the wizard takes.
        selection.FilesToUndelete = static_cast<uint32_t>(counters.ToUndeleteCount);
        selection.BytesToUndelete = counters.ToUndeleteSize;
        selection.Settings = &m_settings;
        // The job is built when the wizard asks for it, over this fixture's lists, so those must
        // outlive the wizard.
        selection.MakeJob = [this] { return MakeWriterUndeleteJob(m_resultSets, m_sources, m_settings); };
        return selection;
    }

    // Opens the wizard, accepts the folder and waits for the result page.
    std::unique_ptr<CUndeleteWizardDlg> RunWizard(const UndeleteSelection& selection, const fs::path& folder)
    {
        auto wizard = std::make_unique<CUndeleteWizardDlg>(nullptr, selection);
        wizard->show();
        // The folder is typed in and Next pressed; an empty warning key means the folder page
        // accepted it.
        wizard->FolderPage()->FolderEdit()->setText(QString::fromStdString(folder.string()));
        wizard->NextButton()->click();
        EXPECT_EQ(wizard->FolderPage()->WarningKey(), "");
        // The result page comes only after the write ends, so the test waits on it; on a timeout
        // the failure is recorded but the wizard is still returned so the caller's checks run.
        const bool ended = ondrevo::test::Eventually(
            [&] { return wizard->GetActivePage() == static_cast<CWizardPage*>(wizard->ResultPage()); });
        EXPECT_TRUE(ended);
        return wizard;
    }

    // Every regular file below the folder, by content.
    static std::multiset<std::string> Contents(const fs::path& folder)
    {
        // A multiset of MD5s, so recovered files are matched by content whatever their names, and
        // files with equal content are each kept.
        std::multiset<std::string> contents;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                contents.insert(Md5OfFile(entry.path()));
        return contents;
    }

    CScriptedDesktop m_desktop;
};

struct ImageCase
{
    const char* Name;
    FileSystemKind Kind;
};

class UndeleteEachImageTest : public UndeleteEndToEndTest, public ::testing::WithParamInterface<ImageCase>
{
};

TEST_P(UndeleteEachImageTest, RecoveredFilesMatchTheManifestAndTheImageStaysUnchanged)
{
    // Each instance runs one image: search, tick every file, write, then compare the output with
    // the image's manifest.
    const ImageCase& image = GetParam();
    const fs::path path = ondrevo::test::FixtureImage(image.Name);
    if (path.empty())
        GTEST_SKIP() << "fixture image missing";
    // The image's hash before the run, to prove at the end that undeleting never wrote to it.
    const std::string before = Md5OfFile(path);
    // Taken before any file is written, to tell record times from write times below.
    const auto testStart = fs::file_time_type::clock::now();
    const fs::path output = m_dir / "out";
    fs::create_directory(output);

    const UndeleteSelection selection = SearchAndTick(path, image.Kind);
    // ASSERT stops here: with nothing ticked the rest would pass vacuously.
    ASSERT_GT(selection.FilesToUndelete, 0u);
    auto wizard = RunWizard(selection, output);
    EXPECT_TRUE(wizard->ResultPage()->Message()->text().contains("successfully undeleted"))
        << wizard->ResultPage()->Message()->text().toStdString();
    EXPECT_EQ(wizard->FilesFailed(), 0u);

    // The writer puts recovered files in an OVQ_UNDELETED folder inside the chosen one.
    const std::multiset<std::string> contents = Contents(output / "OVQ_UNDELETED");
    // Every kind but NTFS is treated as FAT here.
    const bool fat = image.Kind != FileSystemKind::NTFS;
    int expected = 0;
    for (const ManifestEntry& entry : ondrevo::test::ReadManifest(image.Name)) {
        // Only deleted files and streams with data that were not overwritten are required; on FAT,
        // fragmented files are not required either.
        if (!entry.deleted || (entry.kind != "file" && entry.kind != "stream") || entry.size == 0 ||
            entry.HasTag("overwritten") || (fat && entry.HasTag("fragmented")))
            continue;
        ++expected;
        EXPECT_TRUE(contents.count(entry.md5)) << entry.path << " not recovered as written";
    }
    // Guards against a manifest whose filter leaves nothing, which would make the loop prove
    // nothing.
    EXPECT_GT(expected, 0);
    if (!fat) {
        // The records' times are on the files, not the time they were written.
        for (const auto& entry : fs::recursive_directory_iterator(output / "OVQ_UNDELETED"))
            if (entry.is_regular_file()) {
                // A time before the test began can only have come from the NTFS records.
                EXPECT_LT(entry.last_write_time(), testStart) << entry.path();
            }
    }
    EXPECT_EQ(Md5OfFile(path), before);
}

// The name generator turns each image name into a test name by replacing '-' with '_', since gtest
// accepts only letters, digits and underscores; "bins-fat32" becomes "bins_fat32".
INSTANTIATE_TEST_SUITE_P(Images, UndeleteEachImageTest,
                         ::testing::Values(ImageCase{"ntfs", FileSystemKind::NTFS},
                                           ImageCase{"fat16", FileSystemKind::FAT16},
                                           ImageCase{"fat32", FileSystemKind::FAT32},
                                           ImageCase{"bins-fat32", FileSystemKind::FAT32},
                                           ImageCase{"bins-ntfs", FileSystemKind::NTFS}),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(UndeleteEndToEndTest, FilesTickedInTheMainWindowsTreeAreWritten)
{
    const fs::path image = ondrevo::test::FixtureImage("bins-fat32");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    // The main window's results over this test's lists, told of the run as the search wizard tells
    // them, and every file ticked by ticking each source in the Folders tree.
    ResultCounters counters;
    SelectedFilesPerDrive perDrive;
    // The program's environment, pointed at this test's counters, per-drive selection and result
    // lists; SourceName gives an empty name for an index the sources do not know.
    CMainResults::Environment environment = CMainResults::Environment::Program();
    environment.Counters = &counters;
    environment.PerDrive = &perDrive;
    environment.Runs = &m_resultSets;
    environment.Texts.SourceName = [this](int32_t index) {
        DiskSource source;
        return m_sources.Get(index, source) ? GetDiskSourceDisplayName(source) : std::wstring();
    };
    QWidget mainWindow;
    CMainResults results(std::move(environment), &mainWindow);
    // The search ticks everything; the flags are then cleared so only the tree's ticking selects
    // files, while the returned counts stay as the reference.
    UndeleteSelection selection = SearchAndTick(image, FileSystemKind::FAT32);
    const std::shared_ptr<ResultSet> run = m_resultSets.Newest();
    ASSERT_NE(run, nullptr);
    for (size_t index = 0; index < run->Count(); ++index)
        run->At(index).Selected = false;
    // The run is fed to the results in the order the search wizard uses: begin, all items found,
    // end.
    results.OnSearchBegin(run);
    results.OnFilesFound(run, static_cast<int64_t>(run->Count()));
    results.OnSearchEnd(run);
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return !results.IsTakingIn() && results.IsResultsReady(); }));
    // Each source under the Folders tree's top is ticked in turn, waiting for one check to finish
    // before starting the next.
    for (const auto& source : results.FoldersTree().Top()->Children) {
        ASSERT_TRUE(results.StartCheckTreeItems(TreeRole::Folders, source.get()));
        ASSERT_TRUE(ondrevo::test::Eventually([&] { return !results.IsCheckBusy(); }));
    }
    // Ticking through the tree must reach the same count and size as ticking each file directly.
    EXPECT_EQ(static_cast<uint32_t>(counters.ToUndeleteCount), selection.FilesToUndelete);
    EXPECT_EQ(counters.ToUndeleteSize, selection.BytesToUndelete);
    // The wizard then gets what the tree ticked, including its per-drive selection.
    selection.FilesToUndelete = static_cast<uint32_t>(counters.ToUndeleteCount);
    selection.BytesToUndelete = counters.ToUndeleteSize;
    selection.SelectedPerDrive = perDrive;

    const fs::path output = m_dir / "out";
    fs::create_directory(output);
    auto wizard = RunWizard(selection, output);
    EXPECT_EQ(wizard->FilesFailed(), 0u);
    const std::multiset<std::string> contents = Contents(output / "OVQ_UNDELETED");
    // The same filter as for each image, with FAT's fragmented files left out and only plain
    // files, since this image is FAT32.
    for (const ManifestEntry& entry : ondrevo::test::ReadManifest("bins-fat32")) {
        if (entry.deleted && entry.kind == "file" && entry.size > 0 && !entry.HasTag("overwritten") &&
            !entry.HasTag("fragmented")) {
            EXPECT_TRUE(contents.count(entry.md5)) << entry.path << " not recovered as written";
        }
    }
}

TEST_F(UndeleteEndToEndTest, CraftedNamesLandInsideTheResultFolder)
{
    // A deleted file's long name patched to begin with "../.." (its checksum covers the short name
    // only, so the entry stays valid).
    const fs::path image = CopyImage("fat16", m_dir);
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    std::string bytes = FileBytes(image);
    // The long-name entry stores UTF-16 code units; their raw bytes are searched, two per unit.
    const std::u16string from = u"Delet";
    const std::u16string to = u"../..";
    // Both strings are five units, ten bytes, so the patch keeps the image's size and every offset
    // in it.
    const std::string fromBytes(reinterpret_cast<const char*>(from.data()), from.size() * 2);
    const std::string toBytes(reinterpret_cast<const char*>(to.data()), to.size() * 2);
    // Only the first place the bytes occur is patched.
    const size_t at = bytes.find(fromBytes);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, toBytes.size(), toBytes);
    // The patched bytes replace the copy's whole content.
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;

    // The extra nested level means a name climbing two folders out of the results would land in
    // nested, where the count below catches it.
    const fs::path output = m_dir / "nested" / "out";
    fs::create_directories(output);
    auto wizard = RunWizard(SearchAndTick(image, FileSystemKind::FAT16), output);
    EXPECT_EQ(wizard->FilesFailed(), 0u);
    // The file is there, by its content, and nothing was written beside the result folder.
    EXPECT_TRUE(Contents(output).count("246efd76974c504c5039406e95e168b9"));
    // nested holds only out, and out holds only the one results folder, so nothing was written
    // beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "nested"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 1);
}

TEST_F(UndeleteEndToEndTest, ImageRenamedAfterTheSearchFailsEveryFile)
{
    const fs::path image = CopyImage("fat16", m_dir);
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const UndeleteSelection selection = SearchAndTick(image, FileSystemKind::FAT16);
    // Renamed after the search, so the sources still name the old path and no file can be read.
    fs::rename(image, m_dir / "moved.img");
    const fs::path output = m_dir / "out";
    fs::create_directory(output);
    auto wizard = RunWizard(selection, output);
    // Every selected file is counted as failed, and the message repeats that count.
    EXPECT_EQ(wizard->FilesFailed(), selection.FilesToUndelete);
    const QString message = wizard->ResultPage()->Message()->text();
    EXPECT_TRUE(message.contains(QString::number(selection.FilesToUndelete) +
                                 " of the selected files could not be undeleted."))
        << message.toStdString();
}

TEST_F(UndeleteEndToEndTest, AFolderThatFillsUpCountsWhatDidNotFitAndKeepsTheRest)
{
    // A 64 KiB file system the free-space check is told is large: it fills up during the run.
    ondrevo::test::CScopedTmpfs small("64k");
    // Where the tmpfs could not be mounted the test does not go on.
    ONDREVO_REQUIRE_MOUNT(small.IsMounted());
    const fs::path image = ondrevo::test::FixtureImage("ntfs");
    if (image.empty())
        GTEST_SKIP() << "fixture image missing";
    const UndeleteSelection selection = SearchAndTick(image, FileSystemKind::NTFS);
    // More is selected than 64 KiB, so the folder must fill before the run ends.
    ASSERT_GT(selection.BytesToUndelete, 64u * 1024);
    auto wizard = RunWizard(selection, small.Path());
    // Some files failed but not all: the writer went on after the folder filled.
    EXPECT_GT(wizard->FilesFailed(), 0u);
    EXPECT_LT(wizard->FilesFailed(), selection.FilesToUndelete);
    EXPECT_TRUE(wizard->ResultPage()->Message()->text().contains(
        QString::number(wizard->FilesFailed()) + " of the selected files could not be undeleted."));
    // What was written whole is still there as it was on the disk.
    std::set<std::string> manifest;
    // Manifest hashes of every entry; a file cut short by the full folder matches none of them.
    for (const ManifestEntry& entry : ondrevo::test::ReadManifest("ntfs"))
        manifest.insert(entry.md5);
    int whole = 0;
    for (const std::string& md5 : Contents(small.Path()))
        whole += manifest.count(md5) ? 1 : 0;
    EXPECT_GT(whole, 0);
}

// Records that state more than their source holds (an NTFS size raised past its runs, FAT files cut by
// their volume's end): the free-space check counts what the writer will write of them, not what they
// state, and the result page says they were written shorter, not that zeros stand in.
TEST_F(UndeleteEndToEndTest, StatedSizesPastWhatTheSourceHoldsAreCheckedAndToldByWhatIsWritten)
{
    const fs::path ntfs = ondrevo::test::FixtureImage("ntfs-raised-sizes");
    const fs::path fat = ondrevo::test::FixtureImage("fat16-end-fragment");
    if (ntfs.empty() || fat.empty())
        GTEST_SKIP() << "fixture image missing";
    // Each image is searched and kept as its own run; the disk list is cleared between so the
    // second run covers only the FAT volume.
    SelectVolumePath(ntfs, FileSystemKind::NTFS);
    ASSERT_NE(RunAndKeep(), nullptr);
    m_selection.SelectedLogicalDisks.clear();
    SelectVolumePath(fat, FileSystemKind::FAT16);
    ASSERT_NE(RunAndKeep(), nullptr);
    // The damaged files are ticked, with the rest of the deleted ones, as the main window ticks them.
    UndeleteSelection selection;
    ResultCounters counters;
    for (const auto& set : m_resultSets.All())
        for (size_t index = 0; index < set->Count(); ++index) {
            FoundItem& item = set->At(index);
            // Only deleted files are ticked, as the comment above says the damaged ones are among
            // them.
            if (item.IsFolder || !item.Deleted)
                continue;
            SetFileChecked(counters, selection.SelectedPerDrive, item, true);
            item.Selected = true;
        }
    selection.FilesToUndelete = static_cast<uint32_t>(counters.ToUndeleteCount);
    // Stated sizes, summed by SelectedFileBytes, which stops at UINT64_MAX rather than wrapping.
    selection.BytesToUndelete = SelectedFileBytes(m_resultSets);
    selection.Settings = &m_settings;
    selection.MakeJob = [this] { return MakeWriterUndeleteJob(m_resultSets, m_sources, m_settings); };
    int measured = 0;
    // The wizard measures through this; the counter lets the test prove it did, and the zero flag
    // means the measure is never cancelled.
    selection.MeasureBytesToWrite = [this, &measured] {
        ++measured;
        const std::atomic<int32_t> noCancel{0};
        return SelectedBytesToWrite(m_resultSets, m_sources, noCancel);
    };
    const std::atomic<int32_t> noCancel{0};
    // The same measure taken here, to set the free space and to compare with what gets written.
    const uint64_t toWrite = SelectedBytesToWrite(m_resultSets, m_sources, noCancel);
    // Stated sizes pass 3 GiB while the measure stays under 4 MiB: the gap the folder check must
    // see through.
    ASSERT_GT(selection.BytesToUndelete, uint64_t{3} << 30);
    ASSERT_GT(toWrite, 0u);
    ASSERT_LT(toWrite, uint64_t{4} << 20);

    const fs::path folder = m_dir / "results";
    fs::create_directories(folder);
    {
        // A folder with exactly what will be written free is refused, as an equal size always is.
        m_desktop.FreeSpaceAnswer = toWrite;
        // In its own block, so this wizard is gone before the next one opens.
        CUndeleteWizardDlg wizard(nullptr, selection);
        wizard.show();
        wizard.FolderPage()->FolderEdit()->setText(QString::fromStdString(folder.string()));
        wizard.NextButton()->click();
        // Still on the folder page, with a warning shown, and the measure was asked for.
        EXPECT_EQ(wizard.GetActivePage(), wizard.FolderPage());
        EXPECT_NE(wizard.FolderPage()->WarningKey(), "");
        EXPECT_GT(measured, 0);
    }
    // 512 MiB free takes them all: at most a few KiB of them are on the disks.
    m_desktop.FreeSpaceAnswer = uint64_t{512} << 20;
    auto wizard = RunWizard(selection, folder);
    SaveWindowPicture(*wizard, "undelete-result-written-short");
    // What was measured is what was written.
    uint64_t written = 0;
    // The bytes actually written, summed over every file below the folder.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            written += fs::file_size(entry.path());
    EXPECT_EQ(written, toWrite);
    const QString message = wizard->ResultPage()->Message()->text();
    EXPECT_TRUE(message.contains("of the selected files were undeleted shorter than their records state: the "
                                 "disk holds no more of them"))
        << message.toStdString();
    EXPECT_FALSE(message.contains("zeros stand in")) << message.toStdString();
    // Each damaged file has a row, and every row names it as written shorter.
    const QListWidget* list = wizard->ResultPage()->FilesWithHolesList();
    ASSERT_GE(list->count(), 4);
    for (int row = 0; row < list->count(); ++row)
        EXPECT_TRUE(list->item(row)->text().endsWith("(shorter than its record states)"))
            << list->item(row)->text().toStdString();
}

TEST_F(UndeleteEndToEndTest, CloseDuringALargeFileStopsTheWriterAndKeepsWhatWasWritten)
{
    // One 4 GiB file of a whole-disk image (sparse on the build disk): long enough to be cut short.
    const fs::path image = m_dir / "disk.img";
    // One byte, then resized to 4 GiB: the image is sparse and reads as zeros.
    std::ofstream(image, std::ios::binary).put('\0');
    constexpr uint64_t kHuge = uint64_t{4} << 30;
    fs::resize_file(image, kHuge);
    DiskSource source;
    // The item is built by hand over a whole-disk image, with no search.
    source.Kind = DiskSourceKind::PhysicalDiskImage;
    source.ImagePath = image.wstring();
    source.Size = kHuge;
    FoundItem item;
    item.Deleted = true;
    item.Name = L"huge.bin";
    item.FolderPath = L"disk.img:\\";
    item.Size = kHuge;
    // The item refers to the source by the index Append returns.
    item.SourceIndex = m_sources.Append(source);
    item.Selected = true;
    auto set = std::make_shared<ResultSet>(0);
    set->Append(item);
    // Appended to the fixture's lists so the job MakeJob builds finds it.
    m_resultSets.Append(set);
    UndeleteSelection selection;
    selection.FilesToUndelete = 1;
    selection.BytesToUndelete = kHuge;
    selection.Settings = &m_settings;
    selection.MakeJob = [this] { return MakeWriterUndeleteJob(m_resultSets, m_sources, m_settings); };

    const fs::path logFile = m_dir / "undelete.log";
    // The log is opened so the writer's stop message is recorded; zero means it opened.
    ASSERT_EQ(theLog.Open(logFile.wstring(), AppendDebug, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
    const fs::path output = m_dir / "out";
    fs::create_directory(output);
    auto wizard = std::make_unique<CUndeleteWizardDlg>(nullptr, selection);
    wizard->show();
    wizard->FolderPage()->FolderEdit()->setText(QString::fromStdString(output.string()));
    wizard->NextButton()->click();
    // Right after Next the undelete page is showing: the write has begun, not ended.
    ASSERT_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->UndeletePage()));
    // Bytes written so far; zero until the results folder exists.
    const auto writtenSoFar = [&] {
        uint64_t bytes = 0;
        if (fs::exists(output / "OVQ_UNDELETED"))
            for (const auto& entry : fs::recursive_directory_iterator(output / "OVQ_UNDELETED"))
                if (entry.is_regular_file())
                    bytes += entry.file_size();
        return bytes;
    };
    // Closing only once some bytes are down makes the close land in the middle of the one file.
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return writtenSoFar() > 0; }));
    // The writer ends at its flag: the log tells a stopped run from one left behind, where a time bound
    // would fail on a busy machine.
    wizard->CloseButton()->click();
    EXPECT_EQ(wizard->result(), CWizardDialog::kWizardClosed);
    // The wizard is destroyed and the log closed before reading either, so the log holds
    // everything the writer wrote.
    wizard.reset();
    theLog.Close();
    const uint64_t kept = writtenSoFar();
    EXPECT_GT(kept, 0u);
    // Some of the file was kept and not all of it: the run was cut short.
    EXPECT_LT(kept, kHuge);
    const std::string log = FileBytes(logFile);
    // The log must say the thread stopped, and must not say it was terminated.
    EXPECT_NE(log.find("Undeleting thread stopped"), std::string::npos);
    EXPECT_EQ(log.find("Undeleting thread terminated"), std::string::npos);
}

} // namespace
