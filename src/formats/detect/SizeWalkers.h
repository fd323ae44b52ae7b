#pragma once

#include <cstdint>

class CByteSearchMemo;
class CDataReader;

// Walkers that find where a file of one format ends from its own headers, for files found by
// their content with no directory entry to give their size. Each reads through the reader from
// its view start, returns the size in bytes, and never reads more than its format needs.

// Photoshop: header, colour data, resources, layers, then the image data by its compression.
uint32_t GetPsdFileSize(CDataReader& reader);
// GIF: blocks and extensions, decoding the LZW image data to find where it ends. The memo, when
// given, keeps where the walks through extensions went (CByteSearchMemo::Walks).
uint32_t GetGifFileSize(CDataReader& reader, CByteSearchMemo* memo = nullptr);
// Binary PPM (P6): header plus width x height x 3 samples.
uint32_t GetPnmFileSize(CDataReader& reader);
// Windows executable: the end of the furthest section.
uint32_t GetExeFileSize(CDataReader& reader);
// Canon CRW: the heap runs to the end of the data, so the view length.
uint32_t GetCrwFileSize(CDataReader& reader);
