/*
 * Maps the image indexes of the result trees to icons. Each icon is taken from the desktop theme,
 * with a Qt standard icon as the fallback. Each tree keeps its own cache in a function-local
 * vector that grows on demand. Most image pairs n and n+1 share one picture; only the plain folder
 * has different closed and open pictures.
 */
#include "ui/main/results/TreeIcons.h"

#include <QApplication>
#include <QStyle>
#include <vector>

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

QIcon MakeFoldersTreeIcon(int16_t image)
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

QIcon MakeFileTypesTreeIcon(int16_t image)
{
    if (image == TypesImageRun || image == TypesImageRun + 1)
        return RunIcon();
    if (image >= TypesImagePlaceholder)
        return PlaceholderIcon();
    // Each file-type group takes two image indexes starting at TypesImageFirstGroup, so halving
    // the offset gives the group: TypesImageFirstGroup + 3 gives group 1, the audio picture.
    // Groups from 4 on get the text picture.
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

// Each picture is looked up in the theme once; views ask for them at every paint.
QIcon CachedIcon(std::vector<QIcon>& icons, int16_t image, QIcon (*make)(int16_t))
{
    // A negative index gives a null icon and is not cached.
    if (image < 0)
        return {};
    const auto index = static_cast<size_t>(image);
    // The vector grows to hold the index. New slots are null icons, and each is filled the first
    // time its index is asked for.
    if (index >= icons.size())
        icons.resize(index + 1);
    if (icons[index].isNull())
        icons[index] = make(image);
    return icons[index];
}

} // namespace

QIcon FoldersTreeIcon(int16_t image)
{
    // Each tree has its own cache, because the same index stands for different pictures in the two
    // trees.
    static std::vector<QIcon> icons;
    return CachedIcon(icons, image, MakeFoldersTreeIcon);
}

QIcon FileTypesTreeIcon(int16_t image)
{
    static std::vector<QIcon> icons;
    return CachedIcon(icons, image, MakeFileTypesTreeIcon);
}
