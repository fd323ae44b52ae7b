// The main of every window test program: GoogleTest inside a QApplication, headless unless the
// caller chose a platform, with the built-in English texts loaded.
#include "foundation/LanguageManager.h"
#include "ui/kits/IconTheme.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 0);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    ChooseIconTheme();
    theLanguageManager.LoadDefaultLanguage();
    return RUN_ALL_TESTS();
}
