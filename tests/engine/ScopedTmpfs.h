#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

// A small tmpfs mounted on a folder for the life of the object: a result folder that really fills
// up. IsMounted is false where the process may not mount, and the caller skips.
class CScopedTmpfs
{
public:
    CScopedTmpfs(const std::filesystem::path& folder, const std::string& size) : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + size;
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~CScopedTmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    CScopedTmpfs(const CScopedTmpfs&) = delete;
    CScopedTmpfs& operator=(const CScopedTmpfs&) = delete;

    bool IsMounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};
