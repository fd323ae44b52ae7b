#pragma once

#include "filesystems/DataReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCompoundFile;

// One piece of a binary Word document's piece table. ByteLength is signed and 64-bit so that
// positions that decrease or run past the stream are seen, never wrapped into a read.
struct DocPiece
{
    uint32_t Offset = 0; // of the piece's text in the WordDocument stream
    uint32_t CpStart = 0;
    int64_t ByteLength = 0;
    uint32_t IsUnicode = 0; // 1 UTF-16, 0 one byte per character
};

// The plain text of a word-processing document held in memory (a binary Word document through its
// piece table, or a DOCX package), handed to the text preview as RTF. No formatting is kept.
class CDocumentText
{
public:
    static constexpr size_t kMaxDataBytes = 0x8000000;
    static constexpr uint32_t kMaxTableStreamBytes = 0x4000000;
    static constexpr uint32_t kFibBytes = 426;
    static constexpr size_t kMaxRunCharacters = 1023;

    CDocumentText();
    ~CDocumentText();
    CDocumentText(const CDocumentText&) = delete;
    CDocumentText& operator=(const CDocumentText&) = delete;

    // 0 opened; -1 already open; -2 no data, or above 128 MiB; -3 no memory; -4 not a compound
    // file; -5 no "WordDocument" stream; -7 no file information block. A DOCX package (data
    // beginning PK 03 04): -1 not readable; -2 "word/document.xml" missing or damaged; -3 no
    // "w:document"; -4 no "w:body"; -5 no "w:p". A failed open leaves the object as Reset does.
    int Open(const uint8_t* data, size_t size);
    // The document's text as RTF, up to where the text preview stops showing it (the text beyond is
    // never taken, so the cost is bounded whatever the document's size); empty when nothing is open
    // or the text cannot be read.
    void GetRtf(std::string& rtf);
    void Reset();

    std::vector<DocPiece> Pieces;
    std::u16string DocxText; // what the preview shows of a DOCX package's text

private:
    int OpenBinary(const uint8_t* data, size_t size);
    int OpenDocx(const uint8_t* data, size_t size);
    void ReadPieceTable(uint32_t tableEntry);
    void AddPieces(const std::vector<uint8_t>& table, uint64_t start, uint64_t size);

    bool opened_ = false;
    std::vector<uint8_t> data_;
    std::unique_ptr<CCompoundFile> compound_;
    CDataReader reader_;
    int32_t wordEntry_ = -1;
    int32_t table0Entry_ = -1;
    int32_t table1Entry_ = -1;
    uint32_t wordSize_ = 0;
    std::vector<uint8_t> fib_;
};
