#include "ui/main/preview/NoPreviewReason.h"

NoPreviewReason WindowFailureReason(PreviewKind kind, int result, uint32_t size)
{
    if (size == 0)
        return NoPreviewReason::Empty;
    switch (result) {
    case -1:
        // The text and table windows refuse an empty file with it, the table and archive windows a
        // name they do not show.
        return NoPreviewReason::NoPreviewKind;
    case -3:
    case -4:
        // A document that gives no text, an archive without members; the picture and table windows
        // have no such results.
        return kind == PreviewKind::Texts || kind == PreviewKind::Archives ? NoPreviewReason::NothingToShow
                                                                           : NoPreviewReason::NotOfItsType;
    default:
        return NoPreviewReason::NotOfItsType;
    }
}

const char* NoPreviewTextId(NoPreviewReason reason)
{
    switch (reason) {
    case NoPreviewReason::Unreadable:
        return "pcpNoPreviewTheFileCouldNotBeRead";
    case NoPreviewReason::TooLarge:
        return "pcpNoPreviewTheFileIsTooLarge";
    case NoPreviewReason::UnknownType:
        return "pcpNoPreviewTheFileTypeIsNotKnown";
    case NoPreviewReason::NoPreviewKind:
        return "pcpNoPreviewForThisTypeOfFile";
    case NoPreviewReason::Empty:
        return "pcpNoPreviewTheFileIsEmpty";
    case NoPreviewReason::NothingToShow:
        return "pcpNoPreviewTheFileHoldsNothingToShow";
    case NoPreviewReason::NotOfItsType:
    default:
        return "pcpNoPreviewTheDataIsNotOfItsType";
    }
}
