#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/RecycleBinResolver.h"
#include "platform/TextEncoding.h"

namespace {

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A Unicode INFO2 file with one entry per (index, path).
std::vector<uint8_t> MakeInfo2(const std::map<uint32_t, std::wstring>& entries)
{
    std::vector<uint8_t> bytes(16 + entries.size() * 800 + 4, 0);
    Put32(bytes, 0, 5);
    Put32(bytes, 12, 800);
    size_t record = 16;
    for (const auto& [index, path] : entries) {
        bytes[record + 4] = 'C';
        Put32(bytes, record + 264, index);
        const std::vector<uint8_t> units = ondrevo::WideToUtf16LE(path);
        std::copy(units.begin(), units.end(), bytes.begin() + record + 284);
        record += 800;
    }
    return bytes;
}

std::vector<uint8_t> MakeIFile(const std::wstring& path)
{
    std::vector<uint8_t> bytes(28 + 2 * (path.size() + 1), 0);
    bytes[0] = 2;
    Put32(bytes, 24, static_cast<uint32_t>(path.size() + 1));
    const std::vector<uint8_t> units = ondrevo::WideToUtf16LE(path);
    std::copy(units.begin(), units.end(), bytes.begin() + 28);
    return bytes;
}

// Feeds items to a resolver the way a scanner does, with the items' data held in memory.
class RecycleBinResolverTest : public ::testing::Test
{
protected:
    int Take(const std::wstring& folder, const std::wstring& name, bool deleted = true,
             std::vector<uint8_t> data = {}, const wchar_t* ignoredName = L"desktop.ini")
    {
        FoundItem item;
        item.FolderPath = folder;
        item.Deleted = deleted;
        item.Size = data.size();
        CRecycleBinResolver::ItemFacts facts{
            name, ignoredName, true,
            [data, this, name](uint64_t size, std::vector<uint8_t>& out, std::vector<UnreadableRun>&) {
                ++m_dataReads[name];
                if (size != data.size())
                    return false;
                out = data;
                return true;
            }};
        return m_resolver.TakeItem(item, facts);
    }

    std::vector<FoundItem> Resolve()
    {
        std::vector<FoundItem> output;
        EXPECT_EQ(m_resolver.ResolvePending(output, L"disk.img"), 0);
        return output;
    }

    CRecycleBinResolver m_resolver;
    std::map<std::wstring, int> m_dataReads;
};

TEST_F(RecycleBinResolverTest, OnlyItemsInsideABinAreTaken)
{
    struct Case
    {
        const wchar_t* Folder;
        bool InBin;
    };
    const Case cases[] = {
        {L"disk.img:\\RECYCLER\\S-1-5-21\\", true},
        {L"disk.img:\\RECYCLED\\", true},
        {L"disk.img:\\$Recycle.Bin\\S-1-5-21\\", true},
        {L"C:\\RECYCLED\\", true},
        {L"/dev/sdb1:\\$RECYCLE.BIN\\", true},
        {L"disk.img:\\Recycler\\", false}, // the older folders in exact case only
        {L"disk.img:\\Users\\RECYCLER\\", false},
        {L"disk.img:\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ondrevo::WideToUtf8(c.Folder));
        EXPECT_EQ(CRecycleBinResolver::IsRecycleBinFolder(c.Folder), c.InBin);
        EXPECT_EQ(Take(c.Folder, L"Dc1.txt"),
                  c.InBin ? CRecycleBinResolver::kHeld : CRecycleBinResolver::kNotInBin);
    }
}

TEST_F(RecycleBinResolverTest, IndexFilesAreReadAndKeptBack)
{
    const std::wstring bin = L"disk.img:\\$RECYCLE.BIN\\S-1-5-21\\";
    EXPECT_EQ(Take(L"disk.img:\\RECYCLER\\S-1\\", L"INFO2", false, MakeInfo2({{1, L"C:\\a.txt"}})),
              CRecycleBinResolver::kInfo2Read);
    EXPECT_EQ(Take(L"disk.img:\\RECYCLED\\", L"info2", false, MakeInfo2({{1, L"C:\\a.txt"}})),
              CRecycleBinResolver::kInfo2Read);
    EXPECT_EQ(Take(bin, L"$IABC123.txt", false, MakeIFile(L"C:\\x\\report.txt")),
              CRecycleBinResolver::kIFileRead);
    EXPECT_EQ(m_resolver.Info2Files().size(), 2u);
    ASSERT_EQ(m_resolver.IFileRecords().size(), 1u);
    EXPECT_EQ(m_resolver.IFileRecords()[0].Id, L"ABC123.TXT");
    EXPECT_EQ(m_resolver.IFileRecords()[0].Folder, bin);

    // The bin's settings file is reported as usual; so is the FAT spelling on a FAT scan.
    EXPECT_EQ(Take(bin, L"desktop.ini", false, {1, 2}), CRecycleBinResolver::kNotInBin);
    EXPECT_EQ(Take(L"disk.img:\\RECYCLED\\", L"DESKTOP.INI", false, {1}, L"DESKTOP.INI"),
              CRecycleBinResolver::kNotInBin);
    // A deleted $I file, a live $R file of a $I file's size and a damaged $I file stay files.
    EXPECT_EQ(Take(bin, L"$IDEF456.txt", true, MakeIFile(L"C:\\y.txt")), CRecycleBinResolver::kHeld);
    EXPECT_EQ(Take(bin, L"$RXYZ.bin", false, std::vector<uint8_t>(544, 0)), CRecycleBinResolver::kHeld);
    EXPECT_EQ(Take(bin, L"$IBAD.txt", false, std::vector<uint8_t>(90, 0)), CRecycleBinResolver::kHeld);
    EXPECT_EQ(m_dataReads[L"$RXYZ.bin"], 0);
    EXPECT_EQ(m_resolver.IFileRecords().size(), 1u);

    // Clear forgets the INFO2 files and held items; the $I records live on.
    m_resolver.Clear();
    EXPECT_TRUE(m_resolver.Info2Files().empty());
    EXPECT_TRUE(m_resolver.HeldItems().empty());
    EXPECT_EQ(m_resolver.IFileRecords().size(), 1u);
}

TEST_F(RecycleBinResolverTest, OversizedIndexIsNeverRead)
{
    FoundItem item;
    item.FolderPath = L"disk.img:\\RECYCLER\\";
    item.Size = 0x4000001;
    bool read = false;
    CRecycleBinResolver::ItemFacts facts{L"INFO2", L"desktop.ini", true,
                                         [&](uint64_t, std::vector<uint8_t>&, std::vector<UnreadableRun>&) {
                                             read = true;
                                             return false;
                                         }};
    // Too large to be an index: handed on as a file of the bin.
    EXPECT_EQ(m_resolver.TakeItem(item, facts), CRecycleBinResolver::kHeld);
    EXPECT_FALSE(read);
}

TEST_F(RecycleBinResolverTest, HeldItemsGetTheirNamesBeforeDeletion)
{
    const std::wstring recycler = L"disk.img:\\RECYCLER\\S-1-5-21\\";
    const std::wstring bin = L"disk.img:\\$RECYCLE.BIN\\S-1-5-21\\";
    Take(recycler, L"INFO2", false,
         MakeInfo2(
             {{12, L"C:\\Documents\\letter.doc"}, {13, L"C:\\Old\\Photos"}, {14, L"\\\\srv\\share\\n.txt"}}));
    Take(bin, L"$IABC123", false, MakeIFile(L"D:\\Projects\\site"));
    Take(bin, L"$IQ7LAXT.png", false, MakeIFile(L"C:\\Users\\t\\Pictures\\web.png"));

    Take(recycler, L"DC12.doc");
    Take(recycler + L"DC13\\2019\\", L"beach.jpg");
    Take(recycler, L"DC14.txt");
    Take(recycler, L"DC99.txt"); // no such record
    Take(recycler, L"DC0.txt");  // no record 0 in this INFO2
    Take(bin, L"$RQ7LAXT.png");
    Take(bin + L"$RABC123\\", L"a.txt"); // inside a deleted folder
    Take(bin, L"$IDEF456.txt");          // a deleted $I file keeps its name
    Take(bin, L"$RNOPE.txt");

    struct Expected
    {
        const wchar_t* Folder;
        const wchar_t* Name;
        const wchar_t* Extension;
    };
    const Expected expected[] = {
        {L"disk.img:\\Documents\\", L"letter.doc", L"doc"},
        {L"disk.img:\\Old\\Photos\\2019\\", L"beach.jpg", L"jpg"},
        {L"disk.img:\\\\srv\\share\\", L"n.txt", L"txt"},
        {L"disk.img:\\RECYCLER\\S-1-5-21\\", L"DC99.txt", L""},
        {L"disk.img:\\RECYCLER\\S-1-5-21\\", L"DC0.txt", L""},
        {L"disk.img:\\Users\\t\\Pictures\\", L"web.png", L"png"},
        {L"disk.img:\\Projects\\site\\", L"a.txt", L"txt"},
        {L"disk.img:\\$RECYCLE.BIN\\S-1-5-21\\", L"$IDEF456.txt", L""},
        {L"disk.img:\\$RECYCLE.BIN\\S-1-5-21\\", L"$RNOPE.txt", L""},
    };
    const std::vector<FoundItem> output = Resolve();
    ASSERT_EQ(output.size(), std::size(expected));
    for (size_t i = 0; i < output.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(output[i].FolderPath, expected[i].Folder);
        EXPECT_EQ(output[i].Name, expected[i].Name);
        EXPECT_EQ(output[i].Extension, expected[i].Extension);
        EXPECT_TRUE(output[i].Deleted);
    }
    EXPECT_TRUE(Resolve().empty());
}

// An id is the whole name after "$R", extension included, up to the first backslash, and names
// one $I record exactly: a "$R" name whose id no record has keeps its bin name, even where a record
// shares the id's part before its extension.
TEST_F(RecycleBinResolverTest, HeldItemsFindTheRecordOfTheirOwnIdOnly)
{
    const std::wstring bin = L"disk.img:\\$RECYCLE.BIN\\S-1-5-21\\";
    const std::wstring other = L"disk.img:\\$RECYCLE.BIN\\S-1-5-22\\";
    Take(bin, L"$IA", false, MakeIFile(L"C:\\stolen\\by-A.txt"));
    Take(bin, L"$I7.txt", false, MakeIFile(L"C:\\Many\\seven.txt"));
    Take(bin, L"$IQ1.txt", false, MakeIFile(L"C:\\x\\q1.txt"));
    Take(bin, L"$IQ1.doc", false, MakeIFile(L"C:\\x\\q1.doc"));
    Take(other, L"$I7.txt", false, MakeIFile(L"C:\\Other\\seven.txt"));

    Take(bin, L"$RZZZZZA.txt");
    Take(bin, L"$R17.txt");
    Take(bin, L"$R7.txt");
    Take(bin, L"$Ra"); // ids compare without case
    Take(bin, L"$RQ1.doc");
    Take(bin, L"$RQ1.bin");                  // no record of its whole id
    Take(bin, L"$RQ1");                      // nor without an extension
    Take(bin, L"$R7");                       // nor a record's id cut at its extension
    Take(bin + L"$RA\\sub\\", L"x.txt");     // inside a deleted folder
    Take(bin + L"$RA.old\\sub\\", L"y.txt"); // a folder of another id
    Take(other, L"$R7.txt");

    const std::vector<std::wstring> expected = {
        bin + L"$RZZZZZA.txt",
        bin + L"$R17.txt",
        L"disk.img:\\Many\\seven.txt",
        L"disk.img:\\stolen\\by-A.txt",
        L"disk.img:\\x\\q1.doc",
        bin + L"$RQ1.bin",
        bin + L"$RQ1",
        bin + L"$R7",
        L"disk.img:\\stolen\\by-A.txt\\sub\\x.txt",
        bin + L"$RA.old\\sub\\y.txt",
        L"disk.img:\\Other\\seven.txt",
    };
    std::vector<std::wstring> paths;
    for (const FoundItem& item : Resolve())
        paths.push_back(item.FolderPath + item.Name);
    EXPECT_EQ(paths, expected);
}

// A stop ends the resolution: what was not named yet is dropped, and the held items are gone.
TEST_F(RecycleBinResolverTest, AStopEndsTheResolution)
{
    const std::wstring bin = L"disk.img:\\$RECYCLE.BIN\\S-1-5-21\\";
    Take(bin, L"$I1.txt", false, MakeIFile(L"C:\\one.txt"));
    for (const wchar_t* name : {L"$R1.txt", L"$R2.txt", L"$R3.txt"})
        Take(bin, name);
    int asked = 0;
    std::vector<FoundItem> output;
    EXPECT_EQ(m_resolver.ResolvePending(output, L"disk.img", [&] { return ++asked > 1; }), 0);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].Name, L"one.txt");
    EXPECT_TRUE(m_resolver.HeldItems().empty());
}

} // namespace
