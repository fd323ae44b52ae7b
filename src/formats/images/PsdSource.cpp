/*
 * Gives the decoder one reader over either a memory block or a C stream, keeping a size and a
 * position so that reads stop at the end of the data and a skip past it fails. In stream mode the
 * size is measured once when the stream is set, and reads then follow the stream from where the
 * caller left it.
 */
#include "formats/images/PsdSource.h"

#include "foundation/ByteOrder.h"

#include <cstring>
#include <sys/types.h>

void CPsdSource::SetMemory(const uint8_t* data, size_t size)
{
    memory_ = data;
    file_ = nullptr;
    // A null block gets size 0, so every read returns 0 and only Skip(0) succeeds.
    size_ = data ? size : 0;
    position_ = 0;
}

bool CPsdSource::SetFile(FILE* file)
{
    memory_ = nullptr;
    file_ = nullptr;
    size_ = position_ = 0;
    if (!file)
        return false;
    // The size runs from the current position to the end, found by seeking to the end and back; a
    // stream that cannot seek leaves the source empty and returns false.
    const off_t start = ftello(file);
    if (start < 0 || fseeko(file, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(file);
    if (end < start || fseeko(file, start, SEEK_SET) != 0)
        return false;
    file_ = file;
    size_ = static_cast<uint64_t>(end - start);
    return true;
}

size_t CPsdSource::Read(void* destination, size_t count)
{
    // The request is clamped to what is left: asking for 10 bytes with 4 remaining copies 4.
    const size_t n = static_cast<size_t>(count < Remaining() ? count : Remaining());
    if (n == 0)
        return 0;
    size_t got = n;
    if (memory_)
        std::memcpy(destination, memory_ + position_, n);
    else
        got = std::fread(destination, 1, n, file_);
    // A short fread advances the position only by the bytes that came, so position_ keeps matching
    // the stream.
    position_ += got;
    return got;
}

bool CPsdSource::ReadU16(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadExact(bytes, sizeof bytes))
        return false;
    value = ondrevo::LoadU16BE(bytes);
    return true;
}

bool CPsdSource::ReadU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadExact(bytes, sizeof bytes))
        return false;
    value = ondrevo::LoadU32BE(bytes);
    return true;
}

bool CPsdSource::Skip(uint64_t count)
{
    if (count > Remaining())
        return false;
    if (file_ && fseeko(file_, static_cast<off_t>(count), SEEK_CUR) != 0)
        return false;
    position_ += count;
    return true;
}
