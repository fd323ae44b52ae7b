#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

// The window tests run without a display: a widget is shown and painted offscreen.
TEST(OffscreenPlatformTest, WidgetPaintsWithoutDisplay)
{
    EXPECT_EQ(QApplication::platformName(), QStringLiteral("offscreen"));
    QLabel label(QStringLiteral("Ondrevo"));
    label.show();
    const QPixmap picture = label.grab();
    EXPECT_FALSE(picture.isNull());
}
