#include "ui/main/preview/windows/PlainTextDecoding.h"

#include "formats/text/AnsiText.h"

namespace {

// Appends one character, breaking lines that grow past the shown length.
class CLineBreaker
{
public:
    explicit CLineBreaker(QString& text) : m_text(text) {}
    void Append(QChar c)
    {
        if (c == QChar('\n') || c == QChar('\r')) {
            m_lineLength = 0;
        } else if (++m_lineLength > kMaxShownLine) {
            m_text.append(QChar('\n'));
            m_lineLength = 1;
        }
        m_text.append(c);
    }

private:
    QString& m_text;
    qsizetype m_lineLength = 0;
};

} // namespace

QString DecodePlainText(const uint8_t* data, size_t size)
{
    QString text;
    CLineBreaker lines(text);
    if (!data || size == 0)
        return text;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        text.reserve(static_cast<qsizetype>(size / 2 + 1));
        for (size_t at = 0; at < size; at += 2) {
            const char16_t unit = static_cast<char16_t>(data[at] | (at + 1 < size ? data[at + 1] << 8 : 0));
            if (unit == 0)
                break;
            lines.Append(QChar(unit));
        }
        return text;
    }
    text.reserve(static_cast<qsizetype>(size));
    for (size_t at = 0; at < size && data[at] != 0; ++at)
        lines.Append(QChar(static_cast<char16_t>(AnsiCharToWide(data[at]))));
    return text;
}
