#include "formats/detect/SizeWalkers.h"

#include "filesystems/DataReader.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/Signature.h"

#include <algorithm>

namespace {

using namespace std::string_view_literals;

uint64_t PsdSize(CDataReader& reader, uint64_t length)
{
    reader.SetLittleEndian(false);
    const uint64_t channels = reader.ReadU16(12);
    const uint64_t height = reader.ReadU32(14);
    const uint64_t width = reader.ReadU32(18);
    if (length <= 26)
        return 0;
    const uint64_t colourData = reader.ReadU32(26);
    const uint64_t resources = colourData + 30;
    if (length < resources)
        return 26;
    if (!BytesAt(reader, colourData + 34, "8BIM"sv))
        return resources;
    const uint64_t layers = colourData + 34 + reader.ReadU32(resources);
    if (length < layers)
        return resources;
    const uint64_t image = layers + 4 + reader.ReadU32(layers);
    if (length < image)
        return layers;
    const uint16_t compression = reader.ReadU16(image);
    const uint64_t data = image + 2;
    if (length < data)
        return image;

    if (compression == 1) {
        // Run-length rows: a table of channels x height row lengths, then the rows. Once the sum
        // passes the data the size can only be larger, so the walk stops there. A row of pixels
        // takes at least two bytes: a length of 0 is no table of a real image (the zeros of free
        // space, or the header of another file whose table this one would read on through).
        const uint64_t rows = channels * height;
        uint64_t size = data + rows * 2;
        for (uint64_t row = 0; row < rows && size <= length; ++row) {
            const uint16_t rowLength = reader.ReadU16(data + row * 2);
            if (rowLength == 0)
                return data;
            size += rowLength;
        }
        return size <= length ? size : data;
    }
    if (compression == 0) {
        // Channels x height x width reaches 2^80: a product that wraps is larger than any view.
        uint64_t pixels = 0, size = 0;
        if (__builtin_mul_overflow(channels, height, &pixels) ||
            __builtin_mul_overflow(pixels, width, &pixels) || __builtin_add_overflow(data, pixels, &size))
            return data;
        return size <= length ? size : data;
    }
    return data;
}

// Reads decimal digits from position on; stops at the first other byte or once past the largest
// value a header field may take.
uint64_t ReadNumber(CDataReader& reader, uint64_t& position)
{
    uint64_t value = 0;
    for (uint8_t c; (c = reader.ReadU8(position)) >= '0' && c <= '9' && value <= 65535; ++position)
        value = value * 10 + (c - '0');
    return value;
}

void Skip(CDataReader& reader, uint64_t& position, uint64_t length, std::string_view bytes)
{
    while (position < length &&
           bytes.find(static_cast<char>(reader.ReadU8(position))) != std::string_view::npos)
        ++position;
}

uint64_t PnmSize(CDataReader& reader, uint64_t length)
{
    if (!BytesAt(reader, 0, "P6"sv))
        return length;
    uint64_t position = 2;
    Skip(reader, position, length, "\n\r"sv);
    const uint64_t width = ReadNumber(reader, position);
    if (width == 0 || width > 65535)
        return length;
    Skip(reader, position, length, " \n\r"sv);
    const uint64_t height = ReadNumber(reader, position);
    if (height == 0 || height > 65535)
        return length;
    Skip(reader, position, length, "\n\r"sv);
    const uint64_t maximum = ReadNumber(reader, position);
    if (maximum == 0 || maximum > 65535)
        return length;
    Skip(reader, position, length, "\n\r"sv);
    const uint64_t bytesPerSample = maximum < 256 ? 1 : 2;
    return width * height * 3 * bytesPerSample + position;
}

// The sections the Windows loader has always taken; later ones take up to the 16-bit count.
constexpr uint32_t ExeSectionsEveryLoaderTakes = 96;

uint64_t ExeSize(CDataReader& reader, uint64_t length)
{
    if (!BytesAt(reader, 0, "MZ"sv))
        return length;
    const uint64_t newHeader = reader.ReadU32(60, true);
    if (newHeader > length)
        return 0;
    if (!BytesAt(reader, newHeader, "PE\0\0"sv))
        return newHeader;
    const uint64_t fileHeader = newHeader + 4;
    if (newHeader + 24 > length)
        return fileHeader;
    const uint64_t optionalHeader = newHeader + 24;
    const uint64_t optionalHeaderSize = reader.ReadU16(fileHeader + 16, true);
    if (optionalHeader + optionalHeaderSize > length)
        return optionalHeader;
    const uint64_t sectionTable = optionalHeader + optionalHeaderSize;
    const uint32_t sections = reader.ReadU16(fileHeader + 2, true);
    uint64_t end = sectionTable;
    uint32_t previousAddress = 0;
    for (uint32_t i = 0; i < sections && end < length; ++i) {
        const uint64_t entry = sectionTable + 40 * static_cast<uint64_t>(i);
        // Beyond the sections every loader takes, an entry counts only as one of a real table: its
        // section follows the one before in memory, and the table lies before the furthest data found.
        // A header whose count runs its table through the headers after it then costs what its own
        // file holds.
        const uint32_t address = reader.ReadU32(entry + 12, true);
        if (i >= ExeSectionsEveryLoaderTakes && (address <= previousAddress || entry + 40 > end))
            break;
        previousAddress = address;
        const uint64_t rawData = reader.ReadU32(entry + 20, true) & 0x7FFFFFFF;
        end = std::max(end, rawData + reader.ReadU32(entry + 16, true));
    }
    return std::min(end, length);
}

} // namespace

uint32_t GetPsdFileSize(CDataReader& reader)
{
    return Fit32(PsdSize(reader, reader.GetViewLength()));
}

uint32_t GetPnmFileSize(CDataReader& reader)
{
    return Fit32(PnmSize(reader, reader.GetViewLength()));
}

uint32_t GetExeFileSize(CDataReader& reader)
{
    return Fit32(ExeSize(reader, reader.GetViewLength()));
}

uint32_t GetCrwFileSize(CDataReader& reader)
{
    // The heap has no length of its own: its directory pointer is read from the end of the data.
    return reader.GetViewLength();
}
