/*
 * Switches Qt's icon theme to Adwaita only when the platform named no theme, or only the hicolor
 * fallback.
 */
#include "ui/kits/IconTheme.h"

#include <QDir>
#include <QIcon>
#include <QStandardPaths>

void ChooseIconTheme()
{
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    QStringList folders = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        // Adds each standard data folder's icons subfolder once, so that offscreen platforms
        // search the system's themes.
        if (!folders.contains(icons))
            folders.append(icons);
    }
    for (const QString& folder : folders) {
        if (QDir(folder + QStringLiteral("/Adwaita")).exists()) {
            // The extended search paths are kept only when Adwaita is found.
            QIcon::setThemeSearchPaths(folders);
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
    }
}
