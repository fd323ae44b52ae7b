// Damaged disk images through the windows: each fixture image, damaged in the structures a search
// reads, is searched with the search wizard into the main window, and every file found is previewed.
// Nothing may crash or hang, and nothing is written beside the image (the preview's scratch files
// stay in the private temporary folder and are gone after). One variant per image here; the long
// run (ctest -L long) sets ONDREVO_DAMAGED_VARIANTS.
#include "../robustness/ImageDamage.h"
#include "../ui/main/MainWindowParts.h"
#include "disk/BootSector.h"
#include "engine/SearchEngine.h"
#include "support/FixtureImages.h"
#include "support/HangReport.h"
#include "support/TestPaths.h"
#include "support/ui/ScriptedDesktop.h"
#include "ui/main/MainDlg.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchTypePage.h"
#include "ui/wizards/search/SearchWizardDlg.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

unsigned VariantCount()
{
    const char* text = std::getenv("ONDREVO_DAMAGED_VARIANTS");
    return text != nullptr && std::atoi(text) > 0 ? static_cast<unsigned>(std::atoi(text)) : 1;
}

uint64_t SeedOf(const std::string& name, unsigned variant)
{
    uint64_t hash = 0x9ae16a3b2f90404full;
    for (char c : name)
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    return hash ^ (uint64_t{variant} * 0x9E3779B97F4A7C15ull);
}

// Every entry of the tree with files of its own.
void EntriesWithFiles(ResultTreeEntry* entry, std::vector<ResultTreeEntry*>& entries)
{
    if (entry->Node && !entry->Node->Files.empty())
        entries.push_back(entry);
    for (const auto& child : entry->Children)
        EntriesWithFiles(child.get(), entries);
}

// A hang names its variant and ends the process rather than the whole suite's time, with where each
// thread stands; an event loop that hangs itself ends so too.
void WaitOrEnd(const std::function<bool()>& condition, const std::string& what, const std::string& variant)
{
    ondrevo::test::CHangWatchdog watchdog("damaged image through the windows",
                                          what + " to end for " + variant, std::chrono::minutes(3), {});
    while (!QTest::qWaitFor(condition, 1000)) {
    }
}

class DamagedImagesThroughTheWindows : public testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        m_base = ondrevo::test::BuildScratchDir() /
                 ("damaged-windows-" + GetParam() + "-" + std::to_string(getpid()));
        fs::remove_all(m_base);
        fs::create_directories(m_base / "config");
        fs::create_directories(m_base / "tmp");
        setenv("XDG_CONFIG_HOME", (m_base / "config").c_str(), 1);
        setenv("TMPDIR", (m_base / "tmp").c_str(), 1);
        m_desktop.FreeSpaceAnswer = uint64_t{1} << 40;
    }
    void TearDown() override
    {
        unsetenv("ONDREVO_DRIVE_MAP");
        unsetenv("TMPDIR");
        fs::remove_all(m_base);
    }

    // Searches the image as a user would (a Fast Search of its volume, a Complete Search of a
    // partitioned disk) and previews every file found.
    void SearchAndPreview(const fs::path& image, bool partitioned, const std::string& variant)
    {
        setenv("ONDREVO_DRIVE_MAP", ((partitioned ? "#0=" : "C=") + image.string()).c_str(), 1);
        CMainDlg window{WizardLaunchers{}};
        window.show();
        // Painted once before anything else: the font set-up is complete then, not cut short by an
        // image that ends the test at once.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        CMainResults& results = *window.Results();
        const size_t runsBefore = theResultSetList.All().size();
        {
            // An image damaged past recognition is named as unusable when the disk page opens.
            m_desktop.MessageAnswers = {MessageAnswer::Ok};
            CSearchWizardDlg wizard(&window, window);
            wizard.show();
            if (partitioned) {
                wizard.TypePage()->ChooseMethod(SearchMethod::Complete);
                CSWDiskSelectionPage* page = wizard.DiskSelectionPage();
                page->OnToggleDiskMode();
                if (page->DiskList()->count() == 0)
                    return; // the disk is too damaged to be listed
                page->DiskList()->item(0)->setSelected(true);
            } else {
                wizard.TypePage()->ChooseMethod(SearchMethod::Fast);
                QTreeWidget* disks = wizard.FoldersSelectionPage()->DiskList();
                if (disks->topLevelItemCount() == 0)
                    return; // the volume no longer says what it is: nothing to list
                for (int i = 0; i < disks->topLevelItemCount(); ++i)
                    disks->topLevelItem(i)->setCheckState(0, Qt::Checked);
            }
            wizard.OnNext();
            WaitOrEnd([&] { return !wizard.isVisible(); }, "the search", variant);
        }
        m_desktop.MessageAnswers.clear();
        WaitOrEnd([&] { return theResultSetList.All().size() > runsBefore && !results.IsTakingIn(); },
                  "taking in", variant);

        std::vector<ResultTreeEntry*> entries;
        EntriesWithFiles(results.FoldersTree().Top(), entries);
        CResultTreePage* page = results.FoldersPage();
        results.Sheet()->setCurrentWidget(page);
        for (ResultTreeEntry* entry : entries) {
            page->TreeView()->setCurrentIndex(page->Model()->IndexOf(entry));
            for (int row = 0; row < results.ListModel()->rowCount(); ++row) {
                results.List()->setCurrentIndex(results.ListModel()->index(row, 0));
                WaitOrEnd([&] { return !PreviewOf(window).Reader()->IsLoading(); }, "a preview", variant);
            }
        }
        m_desktop.MessageAnswers.assign(4, MessageAnswer::Yes);
        window.close();
    }

    fs::path m_base;
    CScriptedDesktop m_desktop;
};

TEST_P(DamagedImagesThroughTheWindows, SearchAndPreviewEndWithNothingWrittenBesideTheImage)
{
    const std::string name = GetParam();
    const fs::path original = ondrevo::test::FixtureImage(name);
    ASSERT_FALSE(original.empty()) << name;
    std::ifstream in(original, std::ios::binary);
    const std::vector<uint8_t> pristine{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(pristine.size(), 512u);
    const std::vector<robustness::Structure> structures = robustness::FindStructures(pristine);
    const bool partitioned = RecogniseBootSector(pristine.data()) == FileSystemKind::Unknown;

    for (unsigned variant = 0; variant < VariantCount(); ++variant) {
        std::vector<uint8_t> image = pristine;
        const robustness::Damage damage = robustness::DamageImage(image, structures, SeedOf(name, variant));
        std::string description = name + " variant " + std::to_string(variant) + ":";
        for (const std::string& step : damage.Steps)
            description += " [" + step + "]";
        SCOPED_TRACE(description);

        const fs::path folder = m_base / "variant";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path path = folder / (name + ".img");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.data()),
                      static_cast<std::streamsize>(image.size()));
        }
        SearchAndPreview(path, partitioned, description);

        std::ifstream after(path, std::ios::binary);
        EXPECT_TRUE(std::vector<uint8_t>(std::istreambuf_iterator<char>(after), {}) == image)
            << "the image was written";
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "something was written beside the image";
        EXPECT_EQ(std::distance(fs::directory_iterator(m_base / "tmp"), fs::directory_iterator()), 0)
            << "a preview left a scratch file behind";
    }
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, DamagedImagesThroughTheWindows,
                         testing::ValuesIn(ondrevo::test::FixtureImageNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace

// fontconfig keeps a font pattern for the life of the process once a preview has asked for a fixed
// pitch font; it is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
