#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/UniqueFd.h"

// Where recovered files go. Every name comes from a disk anyone may have prepared, and the program
// runs as root: each path part is made safe on its own, nothing below the result folder is entered
// through a symbolic link, and no existing file is ever replaced.

// The longest name most Linux file systems store, in bytes of UTF-8.
constexpr size_t kDefaultNameLimit = 255;

// One path part read off a disk, as a name that stays a single part of the output folder: '/' and
// NUL become '_', invalid code points (lone UTF-16 halves included) become U+FFFD, "." and ".."
// gain a leading '_', an empty name becomes "_", and the result is cut to maxBytes of UTF-8,
// keeping the extension.
std::string SafeOutputName(std::wstring_view name, size_t maxBytes = kDefaultNameLimit);

// The folder parts of a path below a source root ("\DOCS\OLD\" or "DOCS\OLD"), split at '\', each
// made safe; empty parts are dropped.
std::vector<std::string> SafeOutputFolders(std::wstring_view folderPath, size_t maxBytes = kDefaultNameLimit);

// A safe name cut to maxBytes of UTF-8 on a character boundary, keeping its extension when it can.
std::string FitName(const std::string& name, size_t maxBytes);

// name with " (number)" before its extension, still within maxBytes.
std::string NumberedName(const std::string& name, unsigned number, size_t maxBytes);

// One new output file, closed when the owner goes.
class COutputFile
{
public:
    COutputFile() = default;
    COutputFile(ondrevo::platform::CUniqueFd fd, std::string name, std::string path);

    bool IsOpen() const { return m_fd.IsValid(); }
    int Fd() const { return m_fd.Get(); }
    // The name the file got in its folder (numbered when the first choice was taken).
    const std::string& Name() const { return m_name; }
    // The path below the result folder, for the log.
    const std::string& Path() const { return m_path; }

    // The whole block or false (errno tells why).
    bool Write(const void* data, size_t size);
    // Modified and accessed times as FILETIME values (0 leaves that time as it is); call it after
    // the data, since writing moves the modified time.
    bool SetTimes(uint64_t modified, uint64_t accessed);
    // False when the system reports a late write error.
    bool Close();

private:
    friend class CRecoveryOutput;

    ondrevo::platform::CUniqueFd m_fd;
    std::string m_name;
    std::string m_path;
    // Which file this is, so that removing it never takes another file put in its place.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// The result folder and the folder below it that files are being written into.
class CRecoveryOutput
{
public:
    // The result folder is the user's choice and is opened as it is (a link to it is followed);
    // false (errno set) when it is not an openable folder.
    bool Open(const std::string& resultFolder);
    bool IsOpen() const { return m_root.IsValid(); }
    // The longest name the result folder's file system stores.
    size_t NameLimit() const { return m_nameLimit; }

    // Creates and enters folders below the result folder; parts must be safe names (SafeOutputName).
    // The folder stays entered for the files that follow. False (errno set) when a part cannot be
    // made or is not a real folder.
    bool EnterFolder(const std::vector<std::string>& parts);

    // Creates a new file of the safe name in the entered folder. A name already taken is kept and
    // the new file gets " (n)"; nothing is ever opened through a link. Not open on failure (errno).
    // The next number is remembered per folder and name, so that many files of one name cost a
    // few tries each, not one for every file of that name before them.
    COutputFile CreateFile(const std::string& name);
    // Closes and removes a file made by CreateFile in the entered folder, unless its name now
    // stands for another file. False (errno set) when it could not be removed.
    bool Remove(COutputFile& file);

    // Called with each name CreateFile tries, just before it tries it (tests count the tries).
    void SetTryHook(std::function<void(const std::string& candidate)> hook) { m_tryHook = std::move(hook); }

private:
    // Opens candidate as a new file in the entered folder; invalid when it is taken (errno).
    ondrevo::platform::CUniqueFd TryCreate(const std::string& candidate);

    ondrevo::platform::CUniqueFd m_root;
    ondrevo::platform::CUniqueFd m_folder;
    std::vector<std::string> m_folderParts;
    std::string m_folderPath;
    size_t m_nameLimit = kDefaultNameLimit;
    // The number to try first for a name already taken, by folder path and name. A number taken
    // since (by a file made outside) is passed over by trying upwards from it.
    std::unordered_map<std::string, unsigned> m_nextNumber;
    std::function<void(const std::string&)> m_tryHook;
};
