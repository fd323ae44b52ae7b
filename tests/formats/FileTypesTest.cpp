/*
 * Checks the shared file type table against fixed expectations: how many groups and rows it has,
 * the exact text and order of chosen rows, lookup of a type from a file name's extension, and the
 * mapping from each content-detected kind to a row and an extension. Every test reads the one
 * global table through Table(), so the expected counts and row positions all describe that single
 * table.
 */
#include "formats/FileTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Returns the global table by const reference, so each test reads the same object and none can
// change it.
const CFileTypes& Table()
{
    return theFileTypes;
}

TEST(FileTypes, HoldsTheFiveGroupsWithTheirTypesAndExtensions)
{
    const auto& groups = Table().Groups();
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(Table().GetLastGroupIndex(), 4);

    // Expected names and row counts in group order; entry g is compared with Groups()[g], so this
    // order must match the table's.
    const std::vector<std::pair<std::wstring, size_t>> expected = {{L"ftPicturesAndImages", 55},
                                                                   {L"ftMultimedia", 33},
                                                                   {L"ftDocuments", 21},
                                                                   {L"ftArchivesAndDatabases", 36},
                                                                   {L"ftOtherFiles", 62}};
    // Adding VerifyByContent to a size_t counts each row whose flag is 1, which is the value the
    // rows below are checked to hold.
    size_t extensions = 0, verified = 0;
    std::map<PreviewKind, int> byPreview;
    for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].Name, expected[g].first);
        EXPECT_EQ(groups[g].Types.size(), expected[g].second);
        for (const FileType& type : groups[g].Types) {
            // Each row records the position of the group that holds it.
            EXPECT_EQ(type.GroupIndex, static_cast<int32_t>(g));
            extensions += type.Extensions.size();
            verified += type.VerifyByContent;
            ++byPreview[type.PreviewKind];
        }
    }
    EXPECT_EQ(extensions, 301u);
    // The index has exactly as many entries as the rows list extensions in total, one entry per
    // listed extension.
    EXPECT_EQ(Table().ExtensionIndex().size(), 301u);
    EXPECT_EQ(verified, 97u);
    // The five kinds add up to 27+5+20+4+151 = 207, the same as the row total 55+33+21+36+62, so
    // every row has one of these kinds.
    EXPECT_EQ(byPreview[PreviewKind::Images], 27);
    EXPECT_EQ(byPreview[PreviewKind::Archives], 5);
    EXPECT_EQ(byPreview[PreviewKind::Texts], 20);
    EXPECT_EQ(byPreview[PreviewKind::Tables], 4);
    EXPECT_EQ(byPreview[PreviewKind::None], 151);

    const auto& index = Table().ExtensionIndex();
    // Ordered by Extension alone, so entries with equal extensions sit next to each other.
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end(),
                               [](const auto& a, const auto& b) { return a.Extension < b.Extension; }));
}

// Rows are reached by position, so inserting or reordering rows in the table breaks these indices.
TEST(FileTypes, RowsKeepTheirExactTextsAndOrder)
{
    const auto& groups = Table().Groups();
    const FileType& photoshop = groups[0].Types[0];
    EXPECT_EQ(photoshop.Description, L"Adobe Photoshop");
    EXPECT_EQ(photoshop.Extensions, (std::vector<std::wstring>{L"psd", L"pdd"}));
    EXPECT_EQ(photoshop.PreviewKind, PreviewKind::Images);
    EXPECT_EQ(photoshop.VerifyByContent, 1);

    // The description keeps its trailing space and is compared exactly.
    EXPECT_EQ(groups[0].Types[51].Description, L"Targa ");
    EXPECT_EQ(groups[0].Types[51].VerifyByContent, 0);
    EXPECT_EQ(groups[1].Types[21].Extensions, (std::vector<std::wstring>{L"mp3", L"mp", L"mp1", L"mp2"}));
    EXPECT_EQ(groups[4].Types[61].Description, L"Windows Link");
}

// Only the text after the last dot counts, compared without regard to case; "C:\dir.zip\README"
// finds nothing, so a dot before the last path separator does not count, and "name." has an empty
// extension and finds nothing.
TEST(FileTypes, FindsTheTypeByTheLastExtensionOfAName)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* description; // null: no type
    };
    const Case cases[] = {
        {L"photo.JPG", L"JPEG"},
        {L"C:\\dir\\photo.jpeg", L"JPEG"},
        {L"*.JPEG", L"JPEG"},
        {L"/home/user/photo.Jpe", L"JPEG"},
        {L"archive.tar.gz", L"GZIP"},
        {L"C:\\dir.zip\\README", nullptr},
        {L"README", nullptr},
        {L"name.", nullptr},
        {L"", nullptr},
        {L"data.nosuchextension", nullptr},
        {L"book.xlt", L"Microsoft Excel Template"},
        {L"report.wks", L"Microsoft Works Sheet"},
        {L"sheet.wk1", L"Lotus 123"},
    };
    for (const Case& c : cases) {
        const FileType* type = Table().FindByFileName(c.name);
        // A null description means no type may be found for this name.
        if (!c.description) {
            EXPECT_EQ(type, nullptr) << c.name;
            continue;
        }
        // ASSERT stops the test here, so a missing type is never dereferenced on the next line.
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->Description, c.description) << c.name;
    }
}

// "wks" is listed by both the Lotus row (index 3) and the Works row (index 18) of group 2, and the
// lookup returns row 18.
TEST(FileTypes, SharedExtensionResolvesToTheWorksSheet)
{
    const FileType* type = Table().FindByFileName(L"report.wks");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GroupIndex, 2);
    EXPECT_EQ(type, &Table().Groups()[2].Types[18]);
    // The Lotus row still lists it.
    const auto& lotus = Table().Groups()[2].Types[3].Extensions;
    EXPECT_NE(std::find(lotus.begin(), lotus.end(), L"wks"), lotus.end());
}

// The preview kind belongs to the row rather than its group: this row sits in group 4 but previews
// as a table.
TEST(FileTypes, TemplateAmongOtherFilesIsShownAsATable)
{
    const FileType* type = Table().FindByFileName(L"book.xlt");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GroupIndex, 4);
    EXPECT_EQ(type->PreviewKind, PreviewKind::Tables);
}

// Walks every detected kind from 0 to DetectedTypeCount - 1; only Unknown may lack a row, and for
// Unknown ExtensionOf returns an empty string.
TEST(FileTypes, EveryDetectedKindButUnknownHasARow)
{
    for (int32_t value = 0; value < DetectedTypeCount; ++value) {
        const auto detected = static_cast<DetectedType>(value);
        if (detected == DetectedType::Unknown) {
            EXPECT_EQ(Table().TypeOf(detected), nullptr);
            EXPECT_EQ(Table().ExtensionOf(detected), L"");
            continue;
        }
        const FileType* type = Table().TypeOf(detected);
        ASSERT_NE(type, nullptr) << value;
        EXPECT_EQ(Table().ExtensionOf(detected), CanonicalExtension(detected));
    }

    // Several detected kinds share one row, for example Crw and Cr2 both map to "Canon RAW", and
    // Wk1, Wk3, Wk4 and Fm3 all map to "Lotus 123".
    const std::pair<DetectedType, const wchar_t*> rows[] = {{DetectedType::Jpeg, L"JPEG"},
                                                            {DetectedType::Mpeg, L"MPEG"},
                                                            {DetectedType::Midi, L"MIDI"},
                                                            {DetectedType::Crw, L"Canon RAW"},
                                                            {DetectedType::Cr2, L"Canon RAW"},
                                                            {DetectedType::Mov, L"QuickTime Movie"},
                                                            {DetectedType::Qt, L"QuickTime Movie"},
                                                            {DetectedType::Dng, L"Photo RAW"},
                                                            {DetectedType::Raw, L"Photo RAW"},
                                                            {DetectedType::Wk1, L"Lotus 123"},
                                                            {DetectedType::Wk3, L"Lotus 123"},
                                                            {DetectedType::Wk4, L"Lotus 123"},
                                                            {DetectedType::Fm3, L"Lotus 123"},
                                                            {DetectedType::Hlp, L"Help File"},
                                                            {DetectedType::Chm, L"Help File"},
                                                            {DetectedType::Xls, L"Microsoft Excel"},
                                                            {DetectedType::Docx, L"Microsoft Word 2007"}};
    for (const auto& [detected, description] : rows)
        EXPECT_EQ(Table().TypeOf(detected)->Description, description) << static_cast<int>(detected);
    EXPECT_EQ(Table().ExtensionOf(DetectedType::Jpeg), L"jpg");
    EXPECT_EQ(Table().ExtensionOf(DetectedType::Midi), L"mid");
}

} // namespace
