#pragma once

// Menus whose items show pictures beside their texts, and a bold default item.
//
//   QAction* open = AddMenuItem(menu, LanguageText("mdOpen"), QIcon(":/menu/open.svg"),
//                               [this] { OnOpen(); });
//   SetDefaultMenuItem(menu, open);   // drawn bold, as the item a double click would run

#include <QIcon>
#include <QString>

#include <functional>

class QAction;
class QMenu;

QAction* AddMenuItem(QMenu& menu, const QString& text, const QIcon& icon, std::function<void()> handler);
// Shows the pictures of every item of the menu and its submenus, whatever the desktop's default.
void ShowMenuIcons(QMenu& menu);
void SetDefaultMenuItem(QMenu& menu, QAction* action);
