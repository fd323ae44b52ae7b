#include "formats/office/DocumentText.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/CompoundFile.h"
#include "formats/text/RtfText.h"
#include "formats/text/ShownText.h"
#include "foundation/ByteOrder.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint16_t kUsesTable1 = 0x0200;
constexpr uint32_t kCompressedPiece = 0x40000000;
// A piece table smaller than this holds no piece: two positions and one descriptor.
constexpr uint64_t kMinPieceTableBytes = 16;

} // namespace

CDocumentText::CDocumentText() = default;

CDocumentText::~CDocumentText() = default;

void CDocumentText::Reset()
{
    opened_ = false;
    reader_.Close();
    compound_.reset();
    data_ = {};
    Pieces.clear();
    DocxText.clear();
    fib_.clear();
    wordEntry_ = table0Entry_ = table1Entry_ = -1;
    wordSize_ = 0;
}

int CDocumentText::Open(const uint8_t* data, size_t size)
{
    if (opened_)
        return -1;
    if (!data || size == 0 || size > kMaxDataBytes)
        return -2;
    const int result = StartsAsZipPackage(data, size) ? OpenDocx(data, size) : OpenBinary(data, size);
    // A failed open keeps nothing, so that the next one starts clean: the stream indices of a
    // refused file must not name entries of the next.
    if (result != 0)
        Reset();
    return result;
}

int CDocumentText::OpenBinary(const uint8_t* data, size_t size)
{
    try {
        data_.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    reader_.OpenMemory(data_.data(), data_.size());
    compound_ = std::make_unique<CCompoundFile>();
    compound_->Attach(reader_);
    if (compound_->Parse() != 0)
        return -4;

    for (int i = 0; i < compound_->GetEntryCount(); ++i) {
        const CompoundDirEntry* entry = compound_->GetEntry(i);
        if (!entry || entry->StreamSize == 0)
            continue;
        if (wordEntry_ < 0 && entry->NameBeginsWith(u"WordDocument")) {
            wordEntry_ = i;
            wordSize_ = entry->StreamSize;
        } else if (table0Entry_ < 0 && entry->NameBeginsWith(u"0Table")) {
            table0Entry_ = i;
        } else if (table1Entry_ < 0 && entry->NameBeginsWith(u"1Table")) {
            table1Entry_ = i;
        }
    }
    if (wordEntry_ < 0)
        return -5;
    if (wordSize_ < kFibBytes)
        return -7;
    fib_.assign(kFibBytes, 0);
    compound_->ReadStream(*compound_->GetEntry(wordEntry_), fib_.data(), kFibBytes);

    const bool useTable1 = (ondrevo::LoadU16LE(&fib_[0x0A]) & kUsesTable1) != 0;
    const int32_t table = useTable1 ? table1Entry_ : table0Entry_;
    if (table >= 0)
        ReadPieceTable(static_cast<uint32_t>(table));
    if (Pieces.empty()) {
        // No piece table: the text is one 8-bit run from the first text byte to the end of text.
        DocPiece whole;
        whole.Offset = ondrevo::LoadU32LE(&fib_[0x18]);
        whole.ByteLength = int64_t{ondrevo::LoadU32LE(&fib_[0x1C])} - whole.Offset;
        Pieces.push_back(whole);
    }
    opened_ = true;
    return 0;
}

void CDocumentText::ReadPieceTable(uint32_t tableEntry)
{
    const CompoundDirEntry& entry = *compound_->GetEntry(static_cast<int>(tableEntry));
    if (entry.StreamSize == 0 || entry.StreamSize > kMaxTableStreamBytes || entry.StreamSize > data_.size())
        return;
    std::vector<uint8_t> table(entry.StreamSize, 0);
    compound_->ReadStream(entry, table.data(), entry.StreamSize);

    // The complex part: property blocks (1, 16-bit size) until the piece table (2, 32-bit size).
    uint64_t position = ondrevo::LoadU32LE(&fib_[0x1A2]);
    const uint64_t end = std::min<uint64_t>(position + ondrevo::LoadU32LE(&fib_[0x1A6]), table.size());
    while (position < end) {
        const uint8_t kind = table[position];
        if (kind == 1 && position + 3 <= table.size()) {
            position += 3 + uint64_t{ondrevo::LoadU16LE(&table[position + 1])};
        } else if (kind == 2 && position + 5 <= table.size()) {
            AddPieces(table, position + 5, ondrevo::LoadU32LE(&table[position + 1]));
            return;
        } else {
            return;
        }
    }
}

void CDocumentText::AddPieces(const std::vector<uint8_t>& table, uint64_t start, uint64_t size)
{
    if (size < kMinPieceTableBytes || start >= table.size())
        return;
    // n + 1 character positions, then n descriptors of 8 bytes; only what the stream holds counts.
    const uint64_t held = std::min<uint64_t>(size, table.size() - start);
    if (held < kMinPieceTableBytes)
        return;
    const uint64_t count = (held - 4) / 12;
    const uint8_t* positions = table.data() + start;
    const uint8_t* descriptors = positions + (count + 1) * 4;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t cp = ondrevo::LoadU32LE(positions + i * 4);
        const int64_t characters = int64_t{ondrevo::LoadU32LE(positions + (i + 1) * 4)} - cp;
        const uint32_t fc = ondrevo::LoadU32LE(descriptors + i * 8 + 2);
        DocPiece piece;
        piece.CpStart = cp;
        if (fc & kCompressedPiece) {
            piece.Offset = (fc & ~kCompressedPiece) / 2;
            piece.ByteLength = characters;
        } else {
            piece.Offset = fc;
            piece.ByteLength = 2 * characters;
            piece.IsUnicode = 1;
        }
        Pieces.push_back(piece);
    }
}

void CDocumentText::GetRtf(std::string& rtf)
{
    rtf.clear();
    if (!opened_)
        return;
    if (!DocxText.empty()) {
        rtf = TextToRtf(DocxText);
        return;
    }
    // A stream cannot be larger than the file that holds it.
    if (wordEntry_ < 0 || wordSize_ > data_.size())
        return;
    std::vector<uint8_t> stream;
    try {
        stream.assign(uint64_t{wordSize_} + 2, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    compound_->ReadStream(*compound_->GetEntry(wordEntry_), stream.data(), wordSize_);

    // Only what the preview shows is taken: the pieces of a large document are never copied whole.
    CShownTextCollector text;
    // The pieces of a document share no bytes, so its text takes at most the stream's size. A table
    // whose pieces name the same bytes again and again ends there.
    uint64_t bytesLeft = wordSize_;
    for (const DocPiece& piece : Pieces) {
        // A piece whose positions decrease or that reaches past the stream ends the text.
        if (bytesLeft == 0 || text.Full() || piece.ByteLength < 0 ||
            uint64_t{piece.Offset} + static_cast<uint64_t>(piece.ByteLength) > wordSize_)
            break;
        const uint8_t* bytes = stream.data() + piece.Offset;
        const uint64_t taken = std::min(static_cast<uint64_t>(piece.ByteLength), bytesLeft);
        bytesLeft -= taken;
        if (piece.IsUnicode) {
            for (uint64_t i = 0; i + 1 < taken; i += 2)
                if (!text.Append(static_cast<char16_t>(ondrevo::LoadU16LE(bytes + i))))
                    break;
        } else {
            for (uint64_t i = 0; i < taken; ++i)
                if (!text.Append(static_cast<char16_t>(bytes[i])))
                    break;
        }
    }
    rtf = TextToRtf(text.Text());
}
