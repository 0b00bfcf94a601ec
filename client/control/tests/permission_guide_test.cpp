// The permission guide page as a window: it polls without ever closing on
// this platform, hides the camera row, centres itself unless a drag is under
// way, and shows a row's state through the style sheet's names.
#include "gui_test_support.h"
#include "test_home.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "preffer_setting_for_mac.h"

TEST_HOME_PREINIT();

namespace {

class PermissionGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        qApp->setStyleSheet(gui_test::AppStyleSheet());
        page = std::make_unique<PrefferSettingForMac>(nullptr, nullptr);
        page->show();
        ASSERT_TRUE(gui_test::WaitExposed(page.get()));
    }
    QPoint centred() const
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return screen.center() - page->rect().center();
    }
    // Colour in the middle of a widget as it draws itself.
    static QColor Middle(QWidget *w)
    {
        const QImage image = w->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 4);
    }

    std::unique_ptr<PrefferSettingForMac> page;
};

}  // namespace

TEST_F(PermissionGuide, PollsWithoutClosingAndHidesTheCameraRow)
{
    auto *poll = page->findChild<QTimer *>();
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->interval(), 100);
    QSignalSpy polls(poll, &QTimer::timeout);
    QSignalSpy finished(page.get(), &QDialog::finished);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return polls.count() >= 5; }, 5000));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(poll->isActive());
    EXPECT_FALSE(page->isAllPermissionGranted());

    EXPECT_TRUE(page->widgetCamera->isHidden());
    for (QWidget *row : {page->widgetECave, page->widgetSetAudio, page->widgetAssitant}) {
        EXPECT_TRUE(row->isVisible()) << row->objectName().toStdString();
    }
    EXPECT_EQ(page->size(), QSize(800, 500));
    // The form's title is blank: shown, the window takes the product's name.
    EXPECT_EQ(page->windowTitle().toStdString(), "Pontivar");
    EXPECT_EQ(page->labelSetAudio->text().toStdString(), "Microphone ");
    EXPECT_TRUE(page->grab().save(QString::fromStdString(gui_test::ArtifactDir() + "permission-guide.png")));
}

// The buttons only write their own name.
TEST_F(PermissionGuide, ButtonsLogTheirName)
{
    gui_test::MessageCapture log;
    const struct {
        QPushButton *button;
        const char *line;
    } cases[] = {
        {page->pushButtonECave, "on_pushButtonECave_clicked"},
        {page->pushButtonSetAudio, "on_pushButtonSetAudio_clicked"},
        {page->pushButtonAssitant, "on_pushButtonAssitant_clicked"},
    };
    for (const auto &c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(log.Count(c.line), 1) << c.line;
    }
    EXPECT_TRUE(page->isVisible());
}

// resizeWindow centres the page on its screen, but not while the left
// button holds it for a drag.
TEST_F(PermissionGuide, RecentresExceptDuringADrag)
{
    EXPECT_EQ(page->pos(), centred());
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 20));
    page->move(120, 80);
    page->resizeWindow();
    EXPECT_EQ(page->pos(), QPoint(120, 80));
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 20));
    page->resizeWindow();
    EXPECT_EQ(page->pos(), centred());
}

// A disabled button is a granted permission: icon and button take the
// names whose style-sheet rules draw the state.
TEST_F(PermissionGuide, SetPermissionStateRenamesForTheStyleSheet)
{
    const struct {
        bool enabled;
        const char *icon;
        const char *text;
        const char *button;
        QColor fill;
    } cases[] = {
        {false, "labelNoToCheckPic", "Enabled", "pushButtonNoToCheck", QColor(0xFF, 0xFF, 0xFF)},
        {true, "labelYesToCheckPic", "unopened", "pushButtonYesToCheck", QColor(0x0D, 0x94, 0xFF)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        page->pushButtonECave->setEnabled(c.enabled);
        page->setPermissionState(page->labelECavePic, page->pushButtonECave);
        EXPECT_EQ(page->labelECavePic->objectName().toStdString(), c.icon);
        EXPECT_EQ(page->pushButtonECave->objectName().toStdString(), c.button);
        EXPECT_EQ(page->pushButtonECave->text().toStdString(), c.text);
        EXPECT_EQ(Middle(page->pushButtonECave), c.fill);
    }
    page->pushButtonECave->setEnabled(false);
    page->setPermissionState(page->labelECavePic, page->pushButtonECave);
    EXPECT_TRUE(page->grab().save(QString::fromStdString(gui_test::ArtifactDir() + "permission-guide-granted.png")));
}

GUI_TEST_MAIN()
