#include "ui/wizards/frame/DialogUnits.h"

#include <QString>

namespace {
// The average character width is measured over the letters, as the classic dialog manager does.
int AverageLetterWidth(const QFontMetrics& metrics)
{
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int total = metrics.horizontalAdvance(kLetters);
    return (total / 26 + 1) / 2;
}
} // namespace

DialogUnits::DialogUnits(const QFontMetrics& metrics)
    : DialogUnits(AverageLetterWidth(metrics), metrics.height())
{
}
