// The Language menu's lines over language files written by the test.
#include "ui/kits/LanguageMenu.h"
#include "foundation/LanguageManager.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// A language file of one text and a list naming the files, in a folder of their own.
fs::path WriteLanguages(const std::string& folderName, const std::vector<std::string>& names)
{
    // The folder is emptied first so that files from an earlier run cannot join the list; each
    // test passes its own folder name.
    const fs::path folder = ondrevo::test::BuildScratchDir() / "languages" / folderName;
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Each language file closes at the end of its loop step and the list closes when the function
    // returns, so every file is complete before the caller loads the folder.
    std::ofstream list(folder / "Languages.xml");
    list << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Languages>\n  <Program name=\"Ondrevo\"/>\n";
    for (const std::string& name : names) {
        list << "  <Language name=\"" << name << "\" filename=\"" << name << ".xml\"/>\n";
        std::ofstream file(folder / (name + ".xml"));
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language name=\"" << name
             << "\" version=\"3.0\">\n"
             << "  <Program name=\"Ondrevo\"/>\n  <LocaleID>7</LocaleID>\n  <HelpFileName>" << name
             << ".chm</HelpFileName>\n  <Strings>\n    <mdReady>" << name
             << " ready</mdReady>\n  </Strings>\n"
             << "</Language>\n";
    }
    list << "</Languages>\n";
    return folder;
}

void Load(CLanguageManager& languages, const fs::path& folder)
{
    languages.SetProgramFolder(folder);
    languages.LoadDefaultLanguage();
    // Like every ASSERT in a helper, a failure here returns from Load only, so the test goes on
    // and reports further failures.
    ASSERT_EQ(languages.LoadLanguagesList((folder / "Languages.xml").wstring()), 0);
    // The built-in language is loaded first, so a count above one means the list added at least
    // one language.
    ASSERT_GT(languages.GetLanguageCount(), 1);
    // Registering the known languages is what supplies the native names, as in "German (Deutsch)".
    for (const KnownLanguageDefinition& known : kKnownLanguages)
        languages.AddKnownLanguage(known.EnglishName, known.NativeName, known.IconId);
}

TEST(LanguageMenuItems, OnlyTheBuiltInLanguageGivesNoMenu)
{
    CLanguageManager languages;
    languages.LoadDefaultLanguage();
    // With the built-in language alone there is nothing to switch to, so no lines are built.
    EXPECT_TRUE(LanguageMenuItems(languages).empty());
}

TEST(LanguageMenuItems, LoadedLanguagesWithNativeNamesDefaultSkipped)
{
    CLanguageManager languages;
    Load(languages, WriteLanguages("two", {"German", "Klingon"}));
    languages.SelectLanguageByName(L"German");
    const std::vector<LanguageMenuItem> items = LanguageMenuItems(languages);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Text, L"German (Deutsch)");
    EXPECT_TRUE(items[0].Current);
    // Index 1, not 0: the built-in language holds index 0 and gets no line of its own, so the two
    // written languages give exactly two lines.
    EXPECT_EQ(items[0].Index, 1);
    EXPECT_EQ(items[1].Text, L"Klingon") << "no native name known: the name alone";
    EXPECT_FALSE(items[1].Current);
}

TEST(LanguageMenuItems, AtMostSixtyFourLines)
{
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i)
        names.push_back("Language" + std::to_string(i));
    CLanguageManager languages;
    Load(languages, WriteLanguages("many", names));
    // Seventy written languages plus the built-in one make 71, cut down to 64 lines.
    EXPECT_EQ(LanguageMenuItems(languages).size(), 64u);
}

} // namespace
