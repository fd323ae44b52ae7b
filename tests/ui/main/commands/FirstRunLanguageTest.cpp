// The language of the first run: installer language, locale language and region, and the version key
// that makes the rule run once.
#include "ui/main/FirstRunLanguage.h"
#include "foundation/RegistrySettings.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstRunLanguage, RulesInTheirOrder)
{
    // Each case gives an installer language number, the system and user primary languages in the
    // numbering PrimaryLanguageOfLocale returns (7 for de, 12 for fr), a region code and the
    // expected name.
    struct Case
    {
        uint32_t install;
        int system;
        int user;
        const char* region;
        const wchar_t* expected;
    };
    // An installer language that has a rule decides alone. Otherwise regions such as BR, CH and
    // SM, or the system or user language, pick the name, with German before Spanish when both
    // appear. When nothing matches, as for 9 with US, the name comes back empty.
    const Case cases[] = {
        {1046, 9, 9, "US", L"Portuguese"}, // the installer's language wins whatever the system says
        {2070, 7, 7, "DE", L"Portuguese"},
        {1031, 9, 9, "", L"German"},
        {1049, 9, 9, "", L"Russian"},
        {1033, 9, 9, "BR", L"Portuguese"},
        {1033, 9, 9, "CH", L"German"},
        {1033, 9, 7, "", L"German"}, // the user language alone
        {1033, 12, 9, "", L"French"},
        {1033, 9, 9, "US", L""},
        {1033, 9, 9, "", L""},
        {1041, 9, 9, "SM", L"Italian"}, // an installer language without a rule counts as English
        {0, 31, 9, "", L"Turkish"},
        {1033, 7, 10, "", L"German"}, // German's rule comes before Spanish's
        {1033, 10, 9, "FR", L"Spanish"},
    };
    // Each failure prints its inputs, so the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(FirstRunLanguageName(c.install, c.system, c.user, c.region), c.expected)
            << c.install << " " << c.system << " " << c.user << " " << c.region;
}

TEST(FirstRunLanguage, LocaleNamesGiveLanguageAndRegion)
{
    struct Case
    {
        const char* locale;
        int language;
        const char* region;
    };
    // The language comes from the part before the underscore and the region from the part after
    // it, upper-cased, with codeset and modifier dropped. C, POSIX, the empty string and languages
    // without a number, such as ja, give 0, yet ja_JP still yields JP.
    const Case cases[] = {
        {"de_CH.UTF-8", 7, "CH"}, {"pt_BR", 22, "BR"},      {"en_US.UTF-8@euro", 9, "US"},
        {"C.UTF-8", 0, ""},       {"POSIX", 0, ""},         {"", 0, ""},
        {"fr", 12, ""},           {"ja_JP.UTF-8", 0, "JP"}, {"tr_tr", 31, "TR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrimaryLanguageOfLocale(c.locale), c.language) << c.locale;
        EXPECT_EQ(RegionOfLocale(c.locale), c.region) << c.locale;
    }
}

class FirstRunStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own store under a freshly cleared directory, so every test starts as
        // a first run.
        const auto root = ondrevo::test::BuildScratchDir() / "first-run" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        m_settings = std::make_unique<CRegistrySettings>(root / "Ondrevo.xml");
        m_settings->Load(kSettingsPath);
    }

    void SetInstallLanguage(const std::wstring& text)
    {
        auto& store = m_settings->KeyStore();
        store.CreateKey(m_settings->StoreKey(L"Options"));
        // The value is written as REG_SZ text, which is the form the chooser parses as a decimal
        // number.
        store.SetValue(m_settings->StoreKey(L"Options"), L"InstallLanguage",
                       ondrevo::platform::RegistryValue::Text(text, ondrevo::platform::REG_SZ));
    }

    const std::wstring kSettingsPath = L"SOFTWARE\\Kelvarn\\Ondrevo";
    std::unique_ptr<CRegistrySettings> m_settings;
};

TEST_F(FirstRunStore, OnlyTheFirstRunChoosesAndWritesTheVersion)
{
    // 3*65536+0 is 196608. The first call chooses German and stores that number as a DWORD under
    // Options\General\Version; a later call with the same number returns an empty name.
    EXPECT_EQ(ChooseFirstRunLanguageName(*m_settings, 3 * 65536 + 0, "de_DE.UTF-8"), L"German");
    ondrevo::platform::RegistryValue number;
    ASSERT_EQ(m_settings->KeyStore().QueryValue(m_settings->StoreKey(L"Options\\General\\Version"), L"Number",
                                                number),
              0);
    EXPECT_EQ(number.Data, ondrevo::platform::RegistryValue::Dword(196608).Data);

    EXPECT_EQ(ChooseFirstRunLanguageName(*m_settings, 196608, "de_DE.UTF-8"), L"")
        << "the second run does not evaluate the rule";
}

TEST_F(FirstRunStore, InstallLanguageIsReadAsDecimalText)
{
    SetInstallLanguage(L"1046");
    EXPECT_EQ(ChooseFirstRunLanguageName(*m_settings, 1, "en_US.UTF-8"), L"Portuguese");
}

TEST_F(FirstRunStore, UnreadableInstallLanguageLeavesTheLocaleToDecide)
{
    SetInstallLanguage(L"not a number");
    // The unparsable install value is ignored, and the locale's SM region picks Italian.
    EXPECT_EQ(ChooseFirstRunLanguageName(*m_settings, 1, "it_SM.UTF-8"), L"Italian");
}

} // namespace
