#include "ui/main/results/TreeIcons.h"

#include <QApplication>
#include <QStyle>

#include "ui/main/models/FileTypesTreeBuilder.h"
#include "ui/main/models/FoldersTreeBuilder.h"

namespace {

QIcon Themed(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

QIcon RunIcon()
{
    return Themed("edit-find", QStyle::SP_FileDialogContentsView);
}

QIcon PlaceholderIcon()
{
    return Themed("dialog-information", QStyle::SP_MessageBoxInformation);
}

} // namespace

QIcon FoldersTreeIcon(int16_t image)
{
    switch (image) {
    case FoldersImageRun:
    case FoldersImageRun + 1:
        return RunIcon();
    case FoldersImageSource:
    case FoldersImageSource + 1:
        return Themed("drive-harddisk", QStyle::SP_DriveHDIcon);
    case FoldersImageFolder:
        return Themed("folder", QStyle::SP_DirClosedIcon);
    case FoldersImageFolder + 1:
        return Themed("folder-open", QStyle::SP_DirOpenIcon);
    case FoldersImageFoundFolder:
    case FoldersImageFoundFolder + 1:
        return Themed("user-trash", QStyle::SP_TrashIcon);
    case FoldersImageLostFiles:
    case FoldersImageLostFiles + 1:
        return Themed("folder-saved-search", QStyle::SP_DirLinkIcon);
    default:
        return PlaceholderIcon();
    }
}

QIcon FileTypesTreeIcon(int16_t image)
{
    if (image == TypesImageRun || image == TypesImageRun + 1)
        return RunIcon();
    if (image >= TypesImagePlaceholder)
        return PlaceholderIcon();
    switch ((image - TypesImageFirstGroup) / 2) {
    case 0:
        return Themed("image-x-generic", QStyle::SP_FileIcon);
    case 1:
        return Themed("audio-x-generic", QStyle::SP_MediaPlay);
    case 2:
        return Themed("x-office-document", QStyle::SP_FileDialogDetailedView);
    case 3:
        return Themed("package-x-generic", QStyle::SP_DriveFDIcon);
    default:
        return Themed("text-x-generic", QStyle::SP_FileIcon);
    }
}
