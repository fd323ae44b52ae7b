/*
 * Adapts a buffer held in memory to minizip's 64-bit file-function table, so that package parts
 * are found and inflated without touching disk. Open fills the table with callbacks that all work
 * on one MemoryStream, passed as the opaque pointer and returned as the handle. ReadPart checks
 * the part's stated size and then gathers its pieces into a string through ReadPartInPieces.
 * ReadPartInPieces streams the inflated chunks to a sink while counting them against
 * kMaxPartBytes. Both reads need a successful Open first, and Open closes any earlier package
 * before it starts.
 */
#include "formats/archives/ZipPartReader.h"

#include <algorithm>
#include <cstring>
#include <minizip/unzip.h>

namespace {

using MemoryStream = CZipPartReader::MemoryStream;

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int mode)
{
    // Write mode is refused, so minizip can only read the buffer.
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0)
        return nullptr;
    auto* stream = static_cast<MemoryStream*>(opaque);
    // Each open rewinds to the buffer's start, and the stream itself serves as the handle the
    // other callbacks receive.
    stream->Position = 0;
    return stream;
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    // What is left clamps at zero when Position lies past Size; for example, Size 100, Position 90
    // and a request of 64 give n = 10.
    const uint64_t left = stream->Position < stream->Size ? stream->Size - stream->Position : 0;
    const uLong n = static_cast<uLong>(size < left ? size : left);
    std::memcpy(buffer, stream->Data + stream->Position, n);
    stream->Position += n;
    return n;
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf handle)
{
    return static_cast<MemoryStream*>(handle)->Position;
}

long ZCALLBACK SeekMemory(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = stream->Position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = stream->Size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // Refuses a target past the buffer without wrapping: offset is checked first, so Size - offset
    // cannot underflow. Seeking exactly to Size is allowed, while Size 100, SEEK_CUR at 60 and
    // offset 50 fails because 60 > 50.
    if (offset > stream->Size || base > stream->Size - offset)
        return -1;
    stream->Position = base + offset;
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK NoError(voidpf, voidpf)
{
    return 0;
}

} // namespace

bool StartsAsZipPackage(const uint8_t* data, size_t size)
{
    return data && size >= 4 && data[0] == 0x50 && data[1] == 0x4B && data[2] == 0x03 && data[3] == 0x04;
}

bool CZipPartReader::Open(const uint8_t* data, size_t size)
{
    Close();
    if (!data || size == 0)
        return false;
    stream_ = MemoryStream{data, size, 0};
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteNothing;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = NoError;
    functions.opaque = &stream_;
    // The name is no path: OpenMemory ignores it.
    zip_ = unzOpen2_64("package", &functions);
    return zip_ != nullptr;
}

void CZipPartReader::Close()
{
    if (zip_)
        unzClose(static_cast<unzFile>(zip_));
    zip_ = nullptr;
}

bool CZipPartReader::ReadPart(const std::string& name, std::string& contents)
{
    contents.clear();
    auto zip = static_cast<unzFile>(zip_);
    unz_file_info64 info{};
    // A part read whole that states a size past the cap is refused before anything is inflated.
    if (!zip || unzLocateFile(zip, name.c_str(), 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMaxPartBytes)
        return false;
    // Inflating goes through ReadPartInPieces, so a part whose stated size is small but which
    // inflates past the cap still fails there.
    const bool ok = ReadPartInPieces(name, [&contents](const char* data, size_t size) {
        contents.append(data, size);
        return true;
    });
    // A failed read leaves no partial contents behind.
    if (!ok)
        contents.clear();
    return ok;
}

bool CZipPartReader::ReadPartInPieces(const std::string& name, const PartSink& sink)
{
    auto zip = static_cast<unzFile>(zip_);
    if (!zip || unzLocateFile(zip, name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    // The stated size decides nothing here: the sink may want only the beginning of a larger part,
    // and the sink sees every byte up to the cap.
    char chunk[65536];
    uint64_t inflated = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Room is what may still go to the sink; once inflated reaches the cap, any further byte
        // makes the read fail.
        const uint64_t room = kMaxPartBytes - inflated;
        if (room == 0) {
            ok = false; // the part goes on past the cap
            break;
        }
        // For example, with inflated at 64 MiB minus 100 and n = 65536, taken is 100; the sink
        // gets those bytes and then ok turns false.
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), room));
        inflated += taken;
        // A sink answering false ends the read with ok still true.
        if (!sink(chunk, taken))
            break;
        if (taken < static_cast<size_t>(n)) {
            ok = false;
            break;
        }
    }
    // A CRC mismatch is not a reason to hide what was inflated: a recovered file may be damaged.
    unzCloseCurrentFile(zip);
    return ok;
}
