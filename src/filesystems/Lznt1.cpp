#include "filesystems/Lznt1.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t ChunkSize = 4096;

// Decodes one compressed chunk into out[0..limit). Returns false when the chunk holds a token that
// ends the whole unit; produced is set to the bytes written either way.
bool DecodeChunk(const uint8_t* in, size_t inSize, uint8_t* out, size_t limit, size_t& produced)
{
    size_t inPos = 0;
    size_t pos = 0; // position in this chunk's output
    while (inPos < inSize) {
        uint8_t flags = in[inPos++];
        for (int bit = 0; bit < 8 && inPos < inSize; ++bit, flags >>= 1) {
            if (pos >= limit || pos > ChunkSize) {
                produced = pos;
                return pos >= limit;
            }
            if ((flags & 1) == 0) {
                out[pos++] = in[inPos++];
                continue;
            }
            if (inPos + 2 > inSize) {
                produced = pos;
                return true;
            }
            uint16_t token = ondrevo::LoadU16LE(in + inPos);
            inPos += 2;
            // The split between length and displacement moves by one bit per doubling of the position.
            uint32_t shift = 12;
            uint32_t lengthMask = 0xFFF;
            for (size_t p = pos - (pos > 0 ? 1 : 0); p >= 0x10; p >>= 1) {
                --shift;
                lengthMask >>= 1;
            }
            size_t displacement = static_cast<size_t>(token >> shift) + 1;
            size_t length = static_cast<size_t>(token & lengthMask) + 3;
            if (pos == 0 || displacement > pos) {
                produced = pos;
                return false;
            }
            for (size_t i = 0; i < length && pos < limit; ++i, ++pos)
                out[pos] = out[pos - displacement];
        }
    }
    produced = pos;
    return true;
}

} // namespace

size_t DecompressLZNT1(uint8_t* destination, size_t unitSize, const uint8_t* source, size_t sourceSize)
{
    size_t outPos = 0;
    size_t inPos = 0;
    while (outPos < unitSize && inPos + 2 <= sourceSize) {
        uint16_t header = ondrevo::LoadU16LE(source + inPos);
        if (header == 0)
            break;
        inPos += 2;
        size_t chunkData = (header & 0xFFFu) + 1;
        if (chunkData > sourceSize - inPos)
            break; // the unit's data ends inside this chunk: what follows is not chunk data
        const uint8_t* chunk = source + inPos;
        inPos += chunkData;
        size_t limit = unitSize - outPos;
        if ((header & 0x8000) == 0) {
            // A stored chunk always stands for 4096 bytes; what its data lacks stays zero.
            size_t copied = std::min({ChunkSize, chunkData, limit});
            std::memcpy(destination + outPos, chunk, copied);
            size_t advance = std::min(ChunkSize, limit);
            std::memset(destination + outPos + copied, 0, advance - copied);
            outPos += advance;
            continue;
        }
        size_t produced = 0;
        bool goOn = DecodeChunk(chunk, chunkData, destination + outPos, limit, produced);
        outPos += produced;
        if (!goOn)
            break;
    }
    std::memset(destination + outPos, 0, unitSize - outPos);
    return outPos;
}
