/*
 * Runs one disk-image copy for the progress dialog. The worker opens the requested physical or
 * logical disk and stores the opened disk's size in the outcome. It then sets the dialog's caption
 * and text, and hands the copy to that disk's SaveImage, passing the dialog's stop flag and a
 * progress callback. The job is given a pointer to the outcome's BytesWritten, so that count can
 * change while the copy runs; the unreadable bytes are stored only once SaveImage has returned.
 */
#include "ui/wizards/disks/DiskImageWorker.h"

#include "disk/LogicalDisk.h"
#include "disk/PhysicalDisk.h"
#include "ui/kits/QtText.h"
#include "ui/wizards/disks/DiskImageOutcome.h"
#include "ui/wizards/disks/ProgressBarDlg.h"
#include "ui/wizards/frame/DiskSizeText.h"

namespace {

// The job's progress callback; context is the CProgressReporter the worker puts in
// CallbackContext, and each call forwards the percent to it and returns 0.
int OnDiskImageProgress(void* context, int percent)
{
    static_cast<CProgressReporter*>(context)->SetPercent(percent);
    return 0;
}

} // namespace

int CreateDiskImageWorker(DiskImageRequest request, CProgressReporter& reporter, DiskImageOutcome& outcome)
{
    reporter.SetCaption(LanguageText("swdspCreatingDiskImage"));
    CPhysicalDisk physicalDisk;
    CLogicalDisk logicalDisk;
    // A disk that does not open is reported, and no image file is touched.
    if (request.Physical) {
        if (physicalDisk.Open(request.DiskNumber, PartitionSectorRule::WalkWhenPresent) != 0) {
            return ImageDiskNotOpened;
        }
        // The size the page passed in is replaced by the opened disk's, so the total shown and
        // stored in the outcome is what SaveImage reads.
        request.DiskSize = physicalDisk.GetSize();
    } else {
        if (logicalDisk.Open(request.DriveLetter) != 0) {
            return ImageDiskNotOpened;
        }
        request.DiskSize = logicalDisk.GetImageSize();
    }
    outcome.TotalBytes = request.DiskSize;
    const QString size = QStringFromWide(FormatDiskSizeText(request.DiskSize));
    if (request.Physical) {
        reporter.SetText(QStringLiteral("%1 %2 (<b>%3</b>):")
                             .arg(LanguageText("swdspPhysicalDisk").toHtmlEscaped())
                             .arg(request.DiskNumber)
                             .arg(size));
    } else {
        // Reads, for example, "Logical disk C: (<b>2 GB</b>):" with the letter upper-cased; the
        // localized word is HTML-escaped because the text is rich text.
        reporter.SetText(QStringLiteral("%1 %2: (<b>%3</b>):")
                             .arg(LanguageText("swdspLogicalDisk").toHtmlEscaped(),
                                  QString(QChar(request.DriveLetter)).toUpper(), size));
    }
    DiskImageJob job;
    job.TargetPath = request.ImagePath;
    job.CallbackContext = &reporter;
    job.ProgressCallback = &OnDiskImageProgress;
    job.CancelFlag = &reporter.StopFlag();
    job.BytesWritten = &outcome.BytesWritten;
    const int result = request.Physical ? physicalDisk.SaveImage(job) : logicalDisk.SaveImage(job);
    // Read only after SaveImage returns, whatever its result, so a stopped or failed copy still
    // reports what the disk object counted.
    outcome.UnreadableBytes = request.Physical ? physicalDisk.UnreadableRuns().UnreadableBytes()
                                               : logicalDisk.UnreadableRuns().UnreadableBytes();
    return result;
}
