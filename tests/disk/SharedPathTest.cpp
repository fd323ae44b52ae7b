/*
 * Tests of SharedPath, a path whose copies share one stored text. Copies, including those made
 * inside a copied FoundItem, must return the same character pointer, while equal texts built
 * separately compare equal but do not share. Child paths must read as their parent's text followed
 * by the child's. A chain 300000 levels deep must be dropped without exhausting the stack, and
 * threads copying one child concurrently must all get the same text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "disk/FoundItem.h"
#include "disk/SharedPath.h"

TEST(SharedPath, CopiesShareOneTextThatEqualTextsMadeApartDoNot)
{
    const SharedPath made(std::wstring(L"C:\\docs\\"));
    FoundItem first;
    first.FolderPath = made;
    const FoundItem second = first;
    EXPECT_TRUE(second.FolderPath.SharesWith(made));
    // Equal pointers show that copying the FoundItem shared the characters rather than duplicating
    // them.
    EXPECT_EQ(second.FolderPath.c_str(), made.c_str());

    const SharedPath apart = L"C:\\docs\\";
    EXPECT_FALSE(apart.SharesWith(made));
    EXPECT_TRUE(apart == made);
    EXPECT_FALSE(apart == SharedPath(L"C:\\doc\\"));
    EXPECT_TRUE(SharedPath().empty());
    EXPECT_TRUE(SharedPath() == L"");
}

TEST(SharedPath, ChildrenReadAsTheirWholeText)
{
    const SharedPath root = L"E:\\";
    const SharedPath lost = root.Child(L"[Lost Files]");
    // Child adds its text as given, with no separator, so each deeper level passes its own leading
    // backslash.
    const SharedPath deeper = lost.Child(L"\\A").Child(L"\\B");
    EXPECT_EQ(deeper.Text(), L"E:\\[Lost Files]\\A\\B");
    EXPECT_EQ(deeper.size(), deeper.Text().size());
    EXPECT_EQ(deeper.back(), L'B');
    EXPECT_EQ(deeper + L"\\name", L"E:\\[Lost Files]\\A\\B\\name");
    EXPECT_EQ(lost.Text(), L"E:\\[Lost Files]");
    EXPECT_TRUE(deeper == std::wstring(L"E:\\[Lost Files]\\A\\B"));
    // An empty child yields a path sharing the parent's text.
    EXPECT_TRUE(lost.Child(L"").SharesWith(lost));
    EXPECT_EQ(SharedPath().Child(L"X:\\").Text(), L"X:\\");
    std::wstring appended = L">";
    deeper.AppendTo(appended);
    EXPECT_EQ(appended, L">E:\\[Lost Files]\\A\\B");
}

TEST(SharedPath, AChainAsDeepAsADiskHoldsIsDroppedWithoutRunningOutOfStack)
{
    SharedPath path = L"C:\\";
    for (int level = 0; level < 300000; ++level)
        path = path.Child(L"\\d");
    // "C:\\" is 3 characters plus 2 per level: 3 + 600000 = 600003.
    EXPECT_EQ(path.size(), 3u + 2u * 300000u);
    path = SharedPath();
    EXPECT_TRUE(path.empty());
}

TEST(SharedPath, ThreadsReadingOneChildGetOneText)
{
    SharedPath path = L"C:\\";
    for (int level = 0; level < 200; ++level)
        path = path.Child(L"\\folder");
    std::vector<const wchar_t*> texts(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&, i] {
            const SharedPath copy = path;
            texts[i] = copy.c_str();
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const wchar_t* text : texts)
        EXPECT_EQ(text, path.c_str());
    // 3 + 7 per "\\folder" level: 3 + 1400 = 1403.
    EXPECT_EQ(path.size(), 3u + 7u * 200u);
}
