#include "filesystems/DataReader.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/Signature.h"
#include "formats/detect/SizeWalkers.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t Trailer = 0x3B;
constexpr uint32_t MaxCodes = 4096;

// How far apart the checkpoints of a long image's decoding lie: a walk that reaches an image another
// decoded before goes on from the furthest checkpoint it may use, and decodes at most this much of
// what the other did.
constexpr uint64_t CheckpointSpacing = 32768;

// Decodes the LZW data of one image to find where it ends, counting pixels instead of keeping
// them. Its tables belong to the object, one per call. With checkpoints (those of one image in a
// memo), it goes on from the furthest one it may use, and leaves more as it decodes further.
class CGifLzwDecoder
{
public:
    CGifLzwDecoder(CDataReader& reader, uint64_t length, uint64_t pixels, CByteSearchMemo* memo)
        : m_reader(reader), m_length(length), m_pixels(pixels), m_memo(memo)
    {
    }

    // Reads the code size at position and the data sub-blocks after it, a whole sub-block at a time;
    // position ends after the last sub-block read. False when the data holds a code that is not yet
    // defined.
    bool Decode(uint64_t& position)
    {
        const uint64_t base = m_reader.GetViewStart();
        m_start = base + position;
        m_position = position;
        const uint8_t codeSize = m_reader.ReadU8(m_position++);
        bool valid = true;
        if (codeSize >= 2 && codeSize <= 9) {
            m_image = m_memo != nullptr ? m_memo->LzwImageAt(m_start, base, false) : nullptr;
            if (m_image != nullptr && EndsAlike(*m_image)) {
                // An earlier decoding ran to the end this one would reach.
                m_position = m_image->End - base;
                m_blockLeft = m_image->BlockLeft;
                m_atDataEnd = m_image->AtDataEnd;
                m_leastPixels = m_image->Produced + 1;
                valid = m_image->Valid;
            } else {
                valid = DecodeCodes(codeSize);
                RememberEnd(valid);
            }
        }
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
        m_width = codeSize + 1;
        m_next = clear + 2;
        m_havePrevious = false;
        m_previous = 0;
        m_produced = 0;
        Resume();

        for (;;) {
            uint32_t code;
            if (m_produced >= m_pixels) {
                m_mostPixels = m_produced;
                return true;
            }
            m_leastPixels = m_produced + 1;
            Checkpoint();
            if (!NextCode(m_width, code) || code == endOfInformation)
                return true;
            if (code == clear) {
                m_width = codeSize + 1;
                m_next = clear + 2;
                m_havePrevious = false;
                continue;
            }
            if (code > m_next || (!m_havePrevious && code >= clear))
                return false;
            // A code equal to the next free one stands for the previous string plus its first byte.
            const uint32_t length = code == m_next ? m_lengths[m_previous] + 1 : m_lengths[code];
            if (m_havePrevious && m_next < MaxCodes) {
                m_lengths[m_next] = m_lengths[m_previous] + 1;
                if (++m_next == (1u << m_width) && m_width < 12)
                    ++m_width;
            }
            m_havePrevious = true;
            m_previous = code;
            m_produced += length;
        }
    }

    // Whether an earlier decoding's end is this one's: the pixel count did not stop it and would not
    // stop this one, and this view ends where it ended (at the view's end), or past what it read.
    bool EndsAlike(const LzwImage& image) const
    {
        const uint64_t viewEnd = m_reader.GetViewStart() + m_length;
        return image.Ended && image.Produced < m_pixels &&
               (image.AtDataEnd ? image.ViewEnd == viewEnd : image.End <= viewEnd);
    }

    // Keeps where a long decoding that the pixel count did not stop ended.
    void RememberEnd(bool valid)
    {
        const uint64_t base = m_reader.GetViewStart();
        if (m_memo == nullptr || m_mostPixels != ~0ull || base + m_position < m_start + CheckpointSpacing)
            return;
        if (m_image == nullptr)
            m_image = m_memo->LzwImageAt(m_start, base, true);
        m_image->Ended = true;
        m_image->Valid = valid;
        m_image->AtDataEnd = m_atDataEnd;
        m_image->ViewEnd = base + m_length;
        m_image->End = base + m_position;
        m_image->BlockLeft = m_blockLeft;
        m_image->Produced = m_leastPixels - 1;
    }

    // Goes on from the furthest checkpoint that every byte read before it lies in the view for, and
    // that no check of the pixel count before it stopped at.
    void Resume()
    {
        if (m_image == nullptr)
            return;
        const uint64_t base = m_reader.GetViewStart();
        for (auto at = m_image->Points.rbegin(); at != m_image->Points.rend(); ++at) {
            if (at->Position > base + m_length || at->Produced >= m_pixels)
                continue;
            m_position = at->Position - base;
            m_produced = at->Produced;
            m_blockLeft = at->BlockLeft;
            m_bits = at->Bits;
            m_bitCount = at->BitCount;
            m_width = at->Width;
            m_next = at->Next;
            m_previous = at->Previous;
            m_havePrevious = at->HavePrevious;
            std::copy(at->Lengths.begin(), at->Lengths.end(), m_lengths.begin());
            return;
        }
    }

    // Leaves where the decoding stands, every CheckpointSpacing bytes past the last checkpoint.
    void Checkpoint()
    {
        if (m_memo == nullptr)
            return;
        const uint64_t position = m_reader.GetViewStart() + m_position;
        const uint64_t last =
            m_image == nullptr || m_image->Points.empty() ? m_start : m_image->Points.back().Position;
        if (position < last + CheckpointSpacing || !m_memo->AddsLzwCheckpoint())
            return;
        if (m_image == nullptr)
            m_image = m_memo->LzwImageAt(m_start, m_reader.GetViewStart(), true);
        LzwCheckpoint& point = m_image->Points.emplace_back();
        point.Position = position;
        point.Produced = m_produced;
        point.BlockLeft = m_blockLeft;
        point.Bits = m_bits;
        point.BitCount = m_bitCount;
        point.Width = m_width;
        point.Next = m_next;
        point.Previous = m_previous;
        point.HavePrevious = m_havePrevious;
        point.Lengths.assign(m_lengths.begin(), m_lengths.begin() + m_next);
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
    CByteSearchMemo* m_memo;
    LzwImage* m_image = nullptr;
    uint64_t m_start = 0; // the source position of the image data
    uint64_t m_position = 0;
    uint32_t m_blockLeft = 0;
    uint32_t m_bits = 0;
    uint32_t m_bitCount = 0;
    uint32_t m_width = 0;
    uint32_t m_next = 0;
    uint32_t m_previous = 0;
    bool m_havePrevious = false;
    uint64_t m_produced = 0;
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
uint64_t GifSize(CDataReader& reader, uint64_t length, CByteSearchMemo* memo)
{
    const uint64_t pixels = static_cast<uint64_t>(reader.ReadU16(6, true)) * reader.ReadU16(8, true);
    CMemoWalk walk(memo != nullptr ? &memo->Walks(CByteSearchMemo::Walk::GifBlocks) : nullptr,
                   reader.GetViewStart(), length, pixels);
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
        CGifLzwDecoder decoder(reader, length, pixels, memo);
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
    const uint64_t size = GifSize(reader, reader.GetViewLength(), memo);
    return Fit32(size);
}
