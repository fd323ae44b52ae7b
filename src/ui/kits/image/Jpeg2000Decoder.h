#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// JPEG 2000 through OpenJPEG, from memory: a JP2 file or a bare codestream, told apart by content
// (a codestream begins with its SOC marker FF 4F), whatever the extension says.
// One or two components give grey, three or more RGB; samples are scaled to 8 bits. The finest
// resolutions a picture larger than the hint does not need are never decoded. A codestream whose
// samples would not fit the decoder's memory budget even so sets tooLarge and gives false.
bool DecodeJpeg2000(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture,
                    bool* tooLarge = nullptr);
