// What the disk page tells the user once an image copy has ended.
#include "ui/wizards/disks/DiskImageOutcome.h"
#include "../support/WizardTestSupport.h"
#include "disk/DiskImageJob.h"
#include "ui/wizards/disks/DiskImageWorker.h"

#include <gtest/gtest.h>

namespace {

// The numbers' groups are joined by no-break spaces, so that a box never breaks a number: written
// here as "{805 306 368}".
QString Numbers(const QString& text)
{
    QString out;
    bool inNumber = false;
    for (const QChar c : text) {
        if (c == '{' || c == '}')
            inNumber = c == '{';
        else
            out += inNumber && c == ' ' ? QChar(0x00A0) : c;
    }
    return out;
}

// An image is complete only when it holds every byte of the disk: one stopped or failed says where
// it ended and asks whether to keep it; the log is pointed at only when it is written.
TEST(DiskImageOutcome, TheImageIsToldByWhatItHolds)
{
    LoadEnglishOnce();
    constexpr uint64_t kDisk = 1610612736; // 1.5 GiB
    const QString stopped =
        "The copy was stopped: the disk image is incomplete. It holds {805 306 368} of the "
        "disk's {1 610 612 736} bytes ({1 572 864} of {3 145 728} sectors); a search of it would "
        "miss the rest of the disk.\n\nKeep the incomplete image file? No deletes it.";
    const QString failed =
        "Reading the disk or writing the image failed: the disk image is incomplete. It holds "
        "{8 389 120} of the disk's {1 610 612 736} bytes ({16 385} of {3 145 728} sectors). ";
    const QString keep = "\n\nKeep the incomplete image file? No deletes it.";
    const QString zeros =
        "The disk image was written whole, but 9 of the disk's sectors could not be read: zeros "
        "stand in for them in the image. ";
    struct Case
    {
        const char* Name;
        int Result;
        uint64_t Written;
        uint64_t UnreadableBytes;
        bool LogOn;
        const char* Caption;
        QString Text;
        MessageIcon Icon;
        bool AsksToKeep;
    };
    const Case cases[] = {
        {"finished", 0, kDisk, 0, false, "Information",
         "The disk image is complete: it holds all {1 610 612 736} bytes ({3 145 728} sectors) of the disk.",
         MessageIcon::Information, false},
        {"stopped halfway", 0, kDisk / 2, 0, false, "Warning", stopped, MessageIcon::Warning, true},
        // Unreadable sectors met before the stop do not make it an image with zeros.
        {"stopped halfway on a failing disk", 0, kDisk / 2, 4608, true, "Warning", stopped,
         MessageIcon::Warning, true},
        {"stopped before the first block", 0, 0, 0, false, "Warning",
         "The copy was stopped: the disk image is incomplete. It holds 0 of the disk's {1 610 612 736} bytes "
         "(0 of "
         "{3 145 728} sectors); a search of it would miss the rest of the disk." +
             keep,
         MessageIcon::Warning, true},
        {"a read failed, the log on", ImageReadFailed, 8389120, 0, true, "Error",
         failed + "See the log file for details." + keep, MessageIcon::Error, true},
        {"a write failed, the log off", ImageWriteFailed, 8389120, 0, false, "Error",
         failed + "To have the cause named, turn on the log file in Options > Preferences > Log File." + keep,
         MessageIcon::Error, true},
        // 4097 bytes are 9 sectors: a part of a sector is one more.
        {"zeros for bad sectors, the log on", ImageSectorsUnreadable, kDisk, 4097, true, "Warning",
         zeros + "The log file names them.", MessageIcon::Warning, false},
        {"zeros for bad sectors, the log off", ImageSectorsUnreadable, kDisk, 4097, false, "Warning",
         zeros + "To have them named, turn on the log file in Options > Preferences > Log File and save the "
                 "image "
                 "again.",
         MessageIcon::Warning, false},
        {"the disk did not open", ImageDiskNotOpened, 0, 0, false, "Error",
         "The disk could not be opened, so no disk image was written. See the log file for details.",
         MessageIcon::Error, false},
        {"the target was refused", ImageTargetNotCreated, 0, 0, false, "Error",
         "The disk image cannot be written there. Please choose a new file or an existing regular file.",
         MessageIcon::Error, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint64_t total =
            c.Result == ImageDiskNotOpened || c.Result == ImageTargetNotCreated ? 0 : kDisk;
        const DiskImageReport report =
            DiskImageReportFor(c.Result, total, c.Written, c.UnreadableBytes, c.LogOn);
        EXPECT_EQ(report.Caption, c.Caption);
        EXPECT_EQ(report.Text, Numbers(c.Text));
        EXPECT_EQ(report.Icon, c.Icon);
        EXPECT_EQ(report.AsksToKeep, c.AsksToKeep);
    }
}

} // namespace
