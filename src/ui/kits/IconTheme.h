#pragma once

// Qt looks icons up in the theme the platform names; without a desktop session there is none, so
// the installed Adwaita theme stands in. Platforms without a desktop theme (offscreen) do not even
// search the system's icon folders, so those are added. Called once the application exists, before
// the first window asks for an icon; later calls change nothing.
void ChooseIconTheme();
