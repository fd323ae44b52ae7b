#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The focused file's data as the reader handed it over: an immutable snapshot that the hex page and
// the preview windows share, or a no-data state. Nothing writes into the bytes once published, so
// painting needs no lock.
struct PreviewData
{
    static constexpr int32_t kTooLarge = -1;
    static constexpr int32_t kNotAvailable = -2;
    static constexpr int32_t kNothingSelected = -3;

    std::shared_ptr<const std::vector<uint8_t>> Bytes;
    int32_t Length = kNothingSelected; // bytes, or one of the states above

    static PreviewData State(int32_t state) { return PreviewData{nullptr, state}; }
    static PreviewData Of(std::vector<uint8_t> bytes)
    {
        const auto length = static_cast<int32_t>(bytes.size());
        return PreviewData{std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), length};
    }
    bool HasData() const { return Length >= 0; }
    const uint8_t* Data() const { return Bytes && !Bytes->empty() ? Bytes->data() : nullptr; }
    uint32_t Size() const { return Length > 0 ? static_cast<uint32_t>(Length) : 0; }
};
