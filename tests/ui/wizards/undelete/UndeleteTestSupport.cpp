/*
 * Helpers for the undelete tests: loading the English texts once, making a uniquely named scratch
 * folder that is removed with everything in it, and mounting a tmpfs of a given size on such a
 * folder. CScopedTmpfs constructs its folder member before its constructor mounts and destroys it
 * only after its destructor has unmounted, so the folder outlives the mount.
 */
#include "UndeleteTestSupport.h"

#include <sys/mount.h>

#include <cstdlib>
#include <vector>

#include "foundation/LanguageManager.h"
#include "support/TestPaths.h"

namespace ondrevo::test {

void LoadEnglishTexts()
{
    // Loads only when no language is present yet, so each test may call this without loading
    // twice.
    if (theLanguageManager.GetLanguageCount() == 0)
        theLanguageManager.LoadDefaultLanguage();
}

CTempFolder::CTempFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern rather than the string's own buffer.
    std::string pattern = (BuildScratchDir() / "undelete-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure m_path stays empty; the destructor then removes nothing and CScopedTmpfs declines
    // to mount.
    if (::mkdtemp(buffer.data()))
        m_path = buffer.data();
}

CTempFolder::~CTempFolder()
{
    std::error_code ignored;
    if (!m_path.empty()) {
        // Owner rights are added first so a folder a test made read-only can still be emptied;
        // errors are swallowed so the destructor never throws.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
}

CScopedTmpfs::CScopedTmpfs(const std::string& size, bool readOnly)
{
    const std::string options = "size=" + size;
    // An empty folder path short-circuits the mount; a mount the process may not make returns
    // nonzero and leaves m_mounted false.
    m_mounted = !m_folder.Path().empty() && ::mount("tmpfs", m_folder.Path().c_str(), "tmpfs",
                                                    readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

CScopedTmpfs::~CScopedTmpfs()
{
    if (m_mounted)
        ::umount2(m_folder.Path().c_str(), MNT_DETACH);
}

} // namespace ondrevo::test
