/*
 * Grabs the widget into a PNG in window-pictures, beside the shared test cache in the build
 * folder. Returns an empty path when saving fails.
 */
#include "ui/WindowPicture.h"

#include "TestPaths.h"

#include <QPixmap>
#include <QWidget>

std::filesystem::path SaveWindowPicture(QWidget& window, const QString& name)
{
    const std::filesystem::path folder = ondrevo::test::BuildCacheDir().parent_path() / "window-pictures";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const double scale = window.devicePixelRatioF();
    const std::filesystem::path file =
        folder / (name.toStdString() +
                  (scale > 1.0 ? "@" + std::to_string(static_cast<int>(scale)) + "x" : "") + ".png");
    if (!window.grab().save(QString::fromStdString(file.string()), "PNG"))
        return {};
    return file;
}
