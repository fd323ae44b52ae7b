#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// True when the data begins with a ZIP local header (PK 03 04), as XLSX and DOCX packages do.
bool StartsAsZipPackage(const uint8_t* data, size_t size);

// Reads members of a ZIP package held in memory (the parts of XLSX and DOCX documents) through
// minizip, with I/O functions of our own over the buffer. Each part is read whole, within a cap.
class CZipPartReader
{
public:
    // Parts larger than this count as missing: a small damaged package cannot inflate to gigabytes.
    static constexpr uint64_t kMaxPartBytes = uint64_t{64} << 20;

    CZipPartReader() = default;
    ~CZipPartReader() { Close(); }
    CZipPartReader(const CZipPartReader&) = delete;
    CZipPartReader& operator=(const CZipPartReader&) = delete;

    // The buffer must outlive the reader. False when it holds no readable ZIP directory.
    bool Open(const uint8_t* data, size_t size);
    void Close();

    // The member named exactly so, inflated whole; false when it is missing, damaged or too large.
    bool ReadPart(const std::string& name, std::string& contents);

    // Receives the inflated bytes of a part piece by piece; answers false to read no further.
    using PartSink = std::function<bool(const char* data, size_t size)>;

    // The member inflated piece by piece into the sink, so that a reader that needs only its
    // beginning, or only a little of it at a time, never holds it whole. Whatever size the member
    // states, the sink is given its bytes up to the cap. False when the member is missing or damaged,
    // or goes on past the cap; true when the sink stopped the reading (at the cap too).
    bool ReadPartInPieces(const std::string& name, const PartSink& sink);

    struct MemoryStream
    {
        const uint8_t* Data = nullptr;
        uint64_t Size = 0;
        uint64_t Position = 0;
    };

private:
    void* zip_ = nullptr; // unzFile
    MemoryStream stream_;
};
