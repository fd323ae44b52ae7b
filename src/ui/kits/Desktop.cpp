/*
 * Routes every desktop request through one IDesktop: a test-installed one when set, else a
 * CQtDesktop built on first use. ChooseSaveFileWithSuffix builds on it and loops the save chooser
 * until a path is settled.
 */
#include "ui/kits/Desktop.h"

#include "ui/kits/QtDesktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/SafeFormat.h"

#include <QFileInfo>

namespace {

IDesktop* g_installed = nullptr;

IDesktop& QtDesktop()
{
    static CQtDesktop desktop;
    return desktop;
}

} // namespace

IDesktop& Desktop()
{
    return g_installed != nullptr ? *g_installed : QtDesktop();
}

IDesktop* SetDesktop(IDesktop* desktop)
{
    // Returns the Qt desktop rather than null when none was installed, so passing the returned
    // value back restores the earlier state either way.
    IDesktop* previous = g_installed != nullptr ? g_installed : &QtDesktop();
    g_installed = desktop;
    return previous;
}

QString ChooseSaveFileWithSuffix(QWidget* parent, const QString& title, const QString& startPath,
                                 const QString& filter, const QString& suffix)
{
    QString start = startPath;
    for (;;) {
        QString path = Desktop().ChooseSaveFile(parent, title, start, filter);
        // Cancel, or a name that already has a suffix; the chooser itself asked about replacing
        // that name.
        if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
            return path;
        path += QLatin1Char('.') + suffix;
        const QFileInfo chosen(path);
        if (!chosen.exists() && !chosen.isSymLink())
            return path;
        const QString question = SafeFormat(LanguageText("cFileAlreadyExistsDoYouWantToReplaceIt"), {path});
        if (Desktop().ShowMessage(parent, title, question, MessageButtons::YesNo, MessageIcon::Warning,
                                  MessageAnswer::No) == MessageAnswer::Yes)
            return path;
        // After No, the chooser reopens at the suffixed name.
        start = path;
    }
}
