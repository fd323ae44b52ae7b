/*
 * Wraps QMenu so that items show their icons whatever the desktop's default, and run a callback
 * when triggered.
 */
#include "ui/kits/IconMenu.h"

#include <QAction>
#include <QMenu>

QAction* AddMenuItem(QMenu& menu, const QString& text, const QIcon& icon, std::function<void()> handler)
{
    QAction* action = menu.addAction(icon, text);
    action->setIconVisibleInMenu(true);
    if (handler)
        QObject::connect(action, &QAction::triggered, &menu, [handler = std::move(handler)] { handler(); });
    return action;
}

void ShowMenuIcons(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        action->setIconVisibleInMenu(true);
        if (QMenu* submenu = action->menu())
            ShowMenuIcons(*submenu);
    }
}

void SetDefaultMenuItem(QMenu& menu, QAction* action)
{
    menu.setDefaultAction(action);
}
