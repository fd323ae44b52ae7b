#include "filesystems/DataReader.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/Signature.h"
#include "formats/detect/SizeWalkers.h"

#include <array>

namespace {

constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t Trailer = 0x3B;
constexpr uint32_t MaxCodes = 4096;

// Decodes the LZW data of one image to find where it ends, counting pixels instead of keeping
// them. Its tables belong to the object, one per call.
class CGifLzwDecoder
{
public:
    CGifLzwDecoder(CDataReader& reader, uint64_t length, uint64_t pixels)
        : m_reader(reader), m_length(length), m_pixels(pixels)
    {
    }

    // Reads the code size at position and the data sub-blocks after it, a whole sub-block at a time;
    // position ends after the last sub-block read. False when the data holds a code that is not yet
    // defined.
    bool Decode(uint64_t& position)
    {
        m_position = position;
        const uint8_t codeSize = m_reader.ReadU8(m_position++);
        bool valid = true;
        if (codeSize >= 2 && codeSize <= 9)
            valid = DecodeCodes(codeSize);
        position = m_position + m_blockLeft;
        return valid;
    }

    // The end of the bytes the decoding read.
    uint64_t Reach() const { return m_position; }
    // Whether it stopped at the end of the data, which a longer view would have read on past.
    bool StoppedAtDataEnd() const { return m_atDataEnd; }
    // The pixel counts for which the decoding goes just as it went: [LeastPixels, MostPixels].
    uint64_t LeastPixels() const { return m_leastPixels; }
    uint64_t MostPixels() const { return m_mostPixels; }

private:
    bool DecodeCodes(uint8_t codeSize)
    {
        const uint32_t clear = 1u << codeSize, endOfInformation = clear + 1;
        for (uint32_t code = 0; code < clear; ++code)
            m_lengths[code] = 1;
        uint32_t width = codeSize + 1, next = clear + 2;
        bool havePrevious = false;
        uint32_t previous = 0;
        uint64_t produced = 0;

        for (;;) {
            uint32_t code;
            if (produced >= m_pixels) {
                m_mostPixels = produced;
                return true;
            }
            m_leastPixels = produced + 1;
            if (!NextCode(width, code) || code == endOfInformation)
                return true;
            if (code == clear) {
                width = codeSize + 1;
                next = clear + 2;
                havePrevious = false;
                continue;
            }
            if (code > next || (!havePrevious && code >= clear))
                return false;
            // A code equal to the next free one stands for the previous string plus its first byte.
            const uint32_t length = code == next ? m_lengths[previous] + 1 : m_lengths[code];
            if (havePrevious && next < MaxCodes) {
                m_lengths[next] = m_lengths[previous] + 1;
                if (++next == (1u << width) && width < 12)
                    ++width;
            }
            havePrevious = true;
            previous = code;
            produced += length;
        }
    }

    // Takes the next code of width bits, least significant bit first, across sub-blocks. False at
    // the terminating empty sub-block or at the end of the data.
    bool NextCode(uint32_t width, uint32_t& code)
    {
        while (m_bitCount < width) {
            if (m_blockLeft == 0) {
                if (m_position >= m_length) {
                    m_atDataEnd = true;
                    return false;
                }
                m_blockLeft = m_reader.ReadU8(m_position++);
                if (m_blockLeft == 0)
                    return false;
            }
            m_bits |= static_cast<uint32_t>(m_reader.ReadU8(m_position++)) << m_bitCount;
            m_bitCount += 8;
            --m_blockLeft;
        }
        code = m_bits & ((1u << width) - 1);
        m_bits >>= width;
        m_bitCount -= width;
        return true;
    }

    CDataReader& m_reader;
    const uint64_t m_length;
    const uint64_t m_pixels;
    uint64_t m_position = 0;
    uint32_t m_blockLeft = 0;
    uint32_t m_bits = 0;
    uint32_t m_bitCount = 0;
    bool m_atDataEnd = false;
    uint64_t m_leastPixels = 0;
    uint64_t m_mostPixels = ~0ull;
    std::array<uint32_t, MaxCodes> m_lengths{};
};

uint64_t ColourTableSize(uint8_t flags)
{
    return flags & 0x80 ? 3 * (2u << (flags & 7)) : 0;
}

bool StartsBlock(uint8_t byte)
{
    return byte == ImageSeparator || byte == ExtensionIntroducer || byte == Trailer;
}

// The places of the walk: where a block may begin, and at the length of a data sub-block of an
// extension.
enum WalkState : uint8_t { AtBlock, AtSubBlock };

// Walks the blocks after the header. Any byte that cannot start a block ends the file there: what
// follows is no longer GIF data (the free space behind a header, say, that would otherwise be
// stepped through byte by byte). An extension is its introducer, its label and its data sub-blocks
// up to the empty one that ends them. The walk depends on the bytes and, where an image's data
// ends, on the screen's size (its pixel count): it is remembered in the memo for the walks whose
// screens have pixel counts for which each image decoded on the way ends where it ended.
uint64_t GifSize(CDataReader& reader, uint64_t length, CWalkMemo* memo)
{
    const uint64_t pixels = static_cast<uint64_t>(reader.ReadU16(6, true)) * reader.ReadU16(8, true);
    CMemoWalk walk(memo, reader.GetViewStart(), length, pixels);
    uint64_t position = 13 + ColourTableSize(reader.ReadU8(10));
    uint8_t state = AtBlock;

    for (;;) {
        if (const auto known = walk.Visit(state, position)) {
            if (known->Final)
                return known->Position;
            state = known->State;
            position = known->Position;
            continue;
        }
        if (position >= length) {
            walk.Break(); // how far past the view the last step lands depends on where the view ends
            return position;
        }
        walk.Reads(position + 1);
        const uint8_t byte = reader.ReadU8(position);
        if (state == AtSubBlock) {
            position += 1 + uint64_t{byte};
            if (byte == 0)
                state = AtBlock;
            continue;
        }
        if (byte == Trailer) {
            walk.Finish(position + 1);
            return position + 1;
        }
        if (byte == ExtensionIntroducer) {
            position += 2;
            state = AtSubBlock;
            continue;
        }
        if (byte != ImageSeparator) {
            walk.Finish(position);
            return position;
        }
        walk.Reads(position + 10);
        position += 10 + ColourTableSize(reader.ReadU8(position + 9));
        CGifLzwDecoder decoder(reader, length, pixels);
        const bool valid = decoder.Decode(position);
        if (!valid || decoder.StoppedAtDataEnd()) {
            walk.Break(); // a size of the view's length, or data a longer view would read on through
        } else {
            walk.Holds(decoder.LeastPixels(), decoder.MostPixels());
            walk.Reads(decoder.Reach());
        }
        if (!valid)
            return length;
        // What follows reads at most three bytes from here.
        walk.Reads(position + 3);
        if (reader.ReadU8(position) == ExtensionIntroducer ||
            reader.ReadU8(position + 1) == ExtensionIntroducer ||
            reader.ReadU8(position + 2) == ExtensionIntroducer) {
            // Image data may stop before its empty sub-block: up to two bytes are left over.
            while (!StartsBlock(reader.ReadU8(position)))
                ++position;
            continue;
        }
        for (uint64_t i = 0; i < 3; ++i)
            if (reader.ReadU8(position + i) == Trailer) {
                walk.Finish(position + i + 1);
                return position + i + 1;
            }
        walk.Finish(position);
        return position;
    }
}

} // namespace

uint32_t GetGifFileSize(CDataReader& reader, CByteSearchMemo* memo)
{
    CWalkMemo* walks = memo != nullptr ? &memo->Walks(CByteSearchMemo::Walk::GifBlocks) : nullptr;
    const uint64_t size = GifSize(reader, reader.GetViewLength(), walks);
    return Fit32(size);
}
