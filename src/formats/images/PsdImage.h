#pragma once

#include "formats/images/PsdSource.h"
#include "formats/images/RgbImage.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// Results of CPsdImage::Load: one code per section that failed, then the image-data outcomes.
enum PsdResult : int {
    PsdOk = 0,
    PsdHeaderFailed = 254,
    PsdColourModeDataFailed = 253,
    PsdResourcesFailed = 252,
    PsdLayerSectionFailed = 251,
    PsdDecodeFault = -6,
    PsdDepthOneBit = -7,
    PsdDepthUnsupported = -8,
    PsdModeNotDrawn = -9,
    PsdZipCompression = -10,
    PsdZipPredictionCompression = -11,
    PsdUnknownCompression = -12,
    PsdIndexedWithoutPalette = -15,
    PsdSampleOutsideBuffer = -100,
};

enum PsdColourMode : uint16_t {
    PsdBitmap = 0,
    PsdGrayscale = 1,
    PsdIndexed = 2,
    PsdRgb = 3,
    PsdCmyk = 4,
    PsdMultichannel = 7,
    PsdDuotone = 8,
    PsdLab = 9,
};

// The 26-byte file header; every field is all ones until a header has been read.
struct PsdHeader
{
    uint16_t Version = 0xFFFF;
    uint16_t Channels = 0xFFFF;
    uint32_t Height = 0xFFFFFFFF;
    uint32_t Width = 0xFFFFFFFF;
    uint16_t Depth = 0xFFFF; // bits per sample
    uint16_t Mode = 0xFFFF;
};

// Values of the image resources the decoder reads; only the indexed colour count steers drawing.
struct PsdResources
{
    uint16_t ChannelInfo[5] = {};      // 1000
    uint16_t ResolutionShorts[4] = {}; // 1005: read as 16, 32, 16, 16, 32, 16 bits
    uint32_t ResolutionLongs[2] = {};
    uint16_t DisplayShorts[6] = {}; // 1007: colour space, four components, opacity
    uint8_t DisplayBytes[2] = {};
    uint32_t ThumbnailLongs[6] = {};  // 1033, 1036: format, width, height, row bytes, sizes
    uint16_t ThumbnailShorts[2] = {}; // bits per pixel, planes
    uint16_t CopyrightFlag = 0;       // 1034
    uint32_t GlobalAngle = 0;         // 1037
    int32_t IndexedColourCount = -1;  // 1046
    uint16_t TransparencyIndex = 0;   // 1047
};

// Decodes the composite image of a Photoshop document (version 1) into a 24-bit picture for the
// picture preview. The image kit does not read this format, so the program carries its own.
class CPsdImage
{
public:
    // Width and height above this are not version-1 documents; buffers above the cap are refused.
    static constexpr uint32_t kMaxSide = 30000;
    static constexpr uint64_t kMaxBufferBytes = uint64_t{256} << 20;

    CPsdImage() = default;
    CPsdImage(const CPsdImage&) = delete;
    CPsdImage& operator=(const CPsdImage&) = delete;

    // The picture is drawn reduced by a whole factor, to about the size it is shown at fitted into a box
    // of this size (never smaller than that); each pixel the average of its box of samples. 0 x 0,
    // the default, draws every pixel.
    void SetFitBox(uint32_t width, uint32_t height)
    {
        fitWidth_ = width;
        fitHeight_ = height;
    }

    int LoadFromMemory(const uint8_t* data, size_t size);
    int LoadFromFile(FILE* file);
    int Load();

    // The decoded picture passes to the caller; null when nothing was drawn.
    std::unique_ptr<RgbImage> DetachBitmap() { return std::move(bitmap_); }
    const RgbImage* Bitmap() const { return bitmap_.get(); }
    void Free();

    const PsdHeader& Header() const { return header_; }
    const PsdResources& Resources() const { return resources_; }
    const std::vector<uint8_t>& ColourModeData() const { return colourModeData_; }

private:
    bool ReadHeader();
    bool ReadColourModeData();
    bool ReadResources();
    bool ReadResourceBlock(uint64_t& consumed);
    bool ReadLayerSection();
    int ReadImageData();
    int CheckImage(bool raw, unsigned& planes) const;
    uint32_t ReductionFactor() const;
    void Draw(bool nothingDrawn);

    CPsdSource source_;
    PsdHeader header_;
    PsdResources resources_;
    std::vector<uint8_t> colourModeData_;
    uint32_t fitWidth_ = 0;
    uint32_t fitHeight_ = 0;
    // The drawn size, and each plane the drawing uses at that size: one byte per sample (the high
    // byte of a 16-bit one), averaged over its box. An Indexed plane is kept as its three colours.
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<std::vector<uint8_t>> reduced_;
    unsigned samplesPerPixel_ = 0;
    std::unique_ptr<RgbImage> bitmap_;
};
