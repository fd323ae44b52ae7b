#include "ui/main/preview/windows/PlainTextDecoding.h"

#include "formats/text/AnsiText.h"

namespace {

bool IsLineEnd(QChar c)
{
    return c == QChar('\n') || c == QChar('\r') || c == QChar(QChar::LineSeparator) ||
           c == QChar(QChar::ParagraphSeparator);
}

// Appends one character at a time, breaking lines that grow past the shown length and refusing
// what lies past the last line shown.
class CLineBreaker
{
public:
    explicit CLineBreaker(QString& text) : m_text(text) {}

    // False once all the lines shown are there and the character would begin another one.
    bool Append(QChar c)
    {
        if (c == QChar('\n') && m_previous == QChar('\r')) {
            // The second half of a CR LF line end.
        } else if (IsLineEnd(c)) {
            if (m_lines == kMaxShownLines)
                return false;
            ++m_lines;
            m_lineLength = 0;
        } else {
            if (m_lineLength == kMaxShownLine) {
                if (m_lines + 1 == kMaxShownLines)
                    return false;
                m_text.append(QChar('\n'));
                ++m_lines;
                m_lineLength = 0;
            }
            if (m_lines == kMaxShownLines)
                return false;
            ++m_lineLength;
        }
        m_text.append(c);
        m_previous = c;
        return true;
    }

private:
    QString& m_text;
    qsizetype m_lineLength = 0;
    qsizetype m_lines = 0; // line ends appended
    QChar m_previous;
};

} // namespace

QString DecodePlainText(const uint8_t* data, size_t size, bool* cut)
{
    QString text;
    if (cut)
        *cut = false;
    CLineBreaker lines(text);
    if (!data || size == 0)
        return text;
    bool whole = true;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        text.reserve(static_cast<qsizetype>(size / 2 + 1));
        for (size_t at = 0; at < size && whole; at += 2) {
            const char16_t unit = static_cast<char16_t>(data[at] | (at + 1 < size ? data[at + 1] << 8 : 0));
            if (unit == 0)
                break;
            whole = lines.Append(QChar(unit));
        }
    } else {
        text.reserve(static_cast<qsizetype>(size));
        for (size_t at = 0; at < size && data[at] != 0 && whole; ++at)
            whole = lines.Append(QChar(static_cast<char16_t>(AnsiCharToWide(data[at]))));
    }
    if (cut)
        *cut = !whole;
    text.squeeze();
    return text;
}
