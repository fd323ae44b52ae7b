#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The folder page's checks of a result folder, free of widgets so they can be run on any path.
namespace ondrevo::undelete {

// Bytes the calling user may still write below a folder; nothing when it cannot be asked.
using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::string& folder)>;

enum class ResultFolderVerdict {
    Accepted,
    Invalid,        // no file can be created in it
    NotEnoughSpace, // the selected files would not fit
};

// The folder as the writer joins paths to it: with one trailing '/'.
std::string WithTrailingSeparator(std::string folder);

// Proves the folder writable by creating "test_file<N>.txt" in it (N the calling thread's id, the
// next numbers when taken) and removing it again. The file is made new, never opened through a
// link and never truncated, so a user's file or a planted link of that name is left alone.
bool RunWriteTest(const std::string& folder);

// What an undelete run will write, measured from its sources; asked only when needed, for it reads them.
using BytesToWriteQuery = std::function<uint64_t()>;

// An absolute path, the write test, then the free space: accepted only when the selected size is below the
// bytes available (an exactly equal size is refused, so is a folder whose free space is unknown). When
// the sizes the records state do not fit, what the run will write (bytesToWrite, when given) decides:
// a damaged record may state far more than its source holds.
ResultFolderVerdict CheckResultFolder(const std::string& folder, uint64_t selectedBytes,
                                      const FreeSpaceQuery& freeSpace,
                                      const BytesToWriteQuery& bytesToWrite = {});

// A language text with every "%c" replaced by the drive letter. A folder on no lettered volume is
// named by its volume's mount point in place of "%c:" ("on the logical disk /media/usb to ..."), or
// by '?' when that is unknown too. Texts are filled by replacement, never used as a format.
std::wstring FillDriveLetter(std::wstring text, char letter, const std::wstring& mountPoint = {});

} // namespace ondrevo::undelete
