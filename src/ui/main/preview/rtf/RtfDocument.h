#pragma once

#include <cstddef>
#include <cstdint>

class QTextDocument;

// Fills the document with what the rich text shows (see ReadRtf); nothing outside is ever loaded.
void LoadRtfIntoDocument(const uint8_t* data, size_t size, QTextDocument& document);
