/*
 * Turns the disk-imaging worker's result code and its byte counts into the message the user sees:
 * a caption, a text, an icon, and whether to ask about keeping the image. A code outside the
 * handled set means the image file cannot be written there. A read or write failure gives an error
 * that says how far the image got. Stopping early gives a warning with the same figures.
 * Unreadable sectors give a warning; anything else reports a complete image.
 */
#include "ui/wizards/disks/DiskImageOutcome.h"

#include "disk/DiskImageJob.h"
#include "disk/DiskLogText.h"
#include "ui/kits/CountText.h"
#include "ui/kits/QtText.h"
#include "ui/kits/SafeFormat.h"
#include "ui/wizards/disks/DiskImageWorker.h"

namespace {

constexpr uint64_t kSectorBytes = 512;

// "1 610 612 736", its groups kept together on one line of a message box.
QString Grouped(uint64_t number)
{
    // The groups are separated by spaces; each becomes a no-break space (U+00A0) so a message box
    // never wraps inside a number.
    return QString::fromStdString(disklog::NumberGroups(number)).replace(QLatin1Char(' '), QChar(0x00A0));
}

// "%s of %s bytes (%s of %s sectors)": what the image holds of the disk.
QStringList WhereItEnded(uint64_t written, uint64_t total)
{
    // Written bytes round down to whole sectors and the total rounds up. For example, 1000 written
    // of 1025 gives 1 of 3 sectors.
    return {Grouped(written), Grouped(total), Grouped(written / kSectorBytes),
            Grouped((total + kSectorBytes - 1) / kSectorBytes)};
}

DiskImageReport Report(const char* caption, const QString& text, MessageIcon icon, bool asksToKeep = false)
{
    return {LanguageText(caption), text, icon, asksToKeep};
}

} // namespace

DiskImageReport DiskImageReportFor(int workerResult, uint64_t totalBytes, uint64_t bytesWritten,
                                   uint64_t unreadableBytes, bool logOn)
{
    switch (workerResult) {
    case ImageDiskNotOpened:
        return Report("swdspError", LanguageText("swdspTheDiskCouldNotBeOpenedNoImageWasWritten"),
                      MessageIcon::Error);
    // These four codes fall through to the checks below; every other code except
    // ImageDiskNotOpened returns the cannot-be-written error.
    case 0:
    case ImageSectorsUnreadable:
    case ImageReadFailed:
    case ImageWriteFailed:
        break;
    default:
        return Report("swdspError", LanguageText("swdspTheImageFileCannotBeWrittenThere"),
                      MessageIcon::Error);
    }
    const QString keep = QStringLiteral("\n\n") + LanguageText("swdspKeepTheIncompleteImage");
    // A failure code is checked first, so it is reported as an error whatever the byte counts are,
    // and the user is asked whether to keep the partial image.
    if (workerResult == ImageReadFailed || workerResult == ImageWriteFailed)
        return Report("swdspError",
                      SafeFormat(LanguageText(logOn ? "swdspTheDiskImageIsIncomplete"
                                                    : "swdspTheDiskImageIsIncompleteLogOff"),
                                 WhereItEnded(bytesWritten, totalBytes)) +
                          keep,
                      MessageIcon::Error, true);
    // Without a failure code, fewer bytes than the disk holds means the copy was stopped. This
    // check comes before the unreadable-sector one, so a stopped copy is reported as stopped.
    if (bytesWritten < totalBytes)
        return Report("swdspWarning",
                      SafeFormat(LanguageText("swdspTheCopyWasStoppedTheDiskImageIsIncomplete"),
                                 WhereItEnded(bytesWritten, totalBytes)) +
                          keep,
                      MessageIcon::Warning, true);
    if (workerResult == ImageSectorsUnreadable) {
        // The image was written: what the user is told is a warning about it, not a failure.
        const uint64_t sectors = (unreadableBytes + kSectorBytes - 1) / kSectorBytes;
        // Unreadable bytes round up to sectors, so 513 bytes count as 2. CountTextId picks the
        // one-sector or several-sector text for that count, in the variant for the log being on or
        // off.
        const char* id = logOn ? CountTextId(sectors, {"swdspSomeSectorsCouldNotBeReadIntoTheImage",
                                                       "swdspOneSectorCouldNotBeReadIntoTheImage"})
                               : CountTextId(sectors, {"swdspSomeSectorsCouldNotBeReadIntoTheImageLogOff",
                                                       "swdspOneSectorCouldNotBeReadIntoTheImageLogOff"});
        return Report("swdspWarning", SafeFormat(LanguageText(id), {Grouped(sectors)}), MessageIcon::Warning);
    }
    // A complete image reports the total bytes and the total sectors, rounded up.
    return Report("swdspInformation",
                  SafeFormat(LanguageText("swdspTheDiskImageIsComplete"),
                             {Grouped(totalBytes), Grouped((totalBytes + kSectorBytes - 1) / kSectorBytes)}),
                  MessageIcon::Information);
}
