// The "more" button's menu with the real main window over the facade and
// the endpoint stand-in: the entries by the upload offer, the About red dot
// and the hover pictures, the entries' calls, and how the menu goes away
// (the more button, losing activation, a key that goes on to the main
// window). Each case runs in a child (window_session.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "config.h"
#include "check_device_info_dialog.h"
#include "collect_log_dialog.h"
#include "gui_test_support.h"
#include "help_windows.h"
#include "main_window.h"
#include "setting_dialog.h"
#include "setting_menu_dialog.h"
#include "test_home.h"
#include "window_session.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;

void UseOwnCacheHome()
{
    const std::string cache = std::string(std::getenv("HOME")) + "/.cache";
    ASSERT_EQ(0, setenv("XDG_CACHE_HOME", cache.c_str(), 1));
}

// Opens the menu as the "more" button does.
SettingMenuDialog *OpenMenu(Session &s)
{
    s.window->on_pushButtonMore_clicked();
    auto *menu = s.window->findChild<SettingMenuDialog *>();
    EXPECT_NE(menu, nullptr);
    if (menu != nullptr) {
        EXPECT_TRUE(Until([menu]() { return menu->isVisible(); }));
    }
    return menu;
}

std::vector<std::string> VisibleEntries(const SettingMenuDialog *menu)
{
    std::vector<std::string> texts;
    for (QPushButton *entry : {menu->pushButtonSetting, menu->pushButtonLogInfo, menu->pushButtonCustomer,
                               menu->pushButtonUpdateLogs, menu->pushButtonDeviceInfo, menu->pushButtonAbout}) {
        if (!entry->isHidden()) {
            texts.push_back(entry->text().toStdString());
        }
    }
    return texts;
}

QImage Picture(const QIcon &icon)
{
    return icon.pixmap(QSize(20, 20)).toImage();
}

QImage Picture(const char *path)
{
    return Picture(QIcon(QString::fromLatin1(path)));
}

void Hover(QPushButton *entry, QEvent::Type type)
{
    QEvent e(type);
    QCoreApplication::sendEvent(entry, &e);
}

void ExpectEntries(const std::vector<std::string> &expected, const char *shot)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingMenuDialog *menu = OpenMenu(s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(expected, VisibleEntries(menu));
    Shot(menu, shot);
    ScreenShot(s.window, (std::string("over_main_window_") + shot).c_str());
}

}  // namespace

// The problem-report upload is offered in China with a Chinese UI language.
SESSION_CASE_WITH(SettingMenu, UploadOfferedShowsCustomerServiceAndUpload,
                  {{"TZ", "Asia/Shanghai"}, {"LANGUAGE", "zh_CN"}, {"LANG", "C.UTF-8"}})
{
    ExpectEntries({"Setting", "Customer Service", "Upload Logs", "Diagnosis", "About"}, "menu_upload_offered.png");
}

SESSION_CASE_WITH(SettingMenu, UploadNotOfferedShowsLogs, {{"TZ", "Europe/Berlin"}, {"LANG", "C.UTF-8"}})
{
    ExpectEntries({"Setting", "Logs", "Diagnosis", "About"}, "menu_upload_not_offered.png");
}

// "About" carries the red dot while an upgrade is known: its object name at
// opening and its hover pictures at the moment of the hover.
SESSION_CASE(SettingMenu, AboutRedDotFollowsTheUpgradeFlag)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    struct Row {
        bool upgrade;
        const char *name, *enter, *leave;
    };
    const Row rows[] = {
        {true, "pushButtonAboutRed", ":/image/images/About_reddot_hover.png", ":/image/images/About_reddot.png"},
        {false, "pushButtonAbout", ":/image/images/67.png", ":/image/images/70.png"},
        {true, "pushButtonAboutRed", ":/image/images/About_reddot_hover.png", ":/image/images/About_reddot.png"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Config::GetInstance()->setUpgradeChecked(r.upgrade);
        s.window->setMoreButtonRedDot(true);
        SettingMenuDialog *menu = OpenMenu(s);
        ASSERT_NE(menu, nullptr);
        // Opening takes the red dot off the more button.
        EXPECT_EQ(QStringLiteral("pushButtonMore"), s.window->pushButtonMore->objectName());
        EXPECT_EQ(QString::fromLatin1(r.name), menu->pushButtonAbout->objectName());
        Hover(menu->pushButtonAbout, QEvent::Enter);
        EXPECT_EQ(Picture(r.enter), Picture(menu->pushButtonAbout->icon()));
        Hover(menu->pushButtonAbout, QEvent::Leave);
        EXPECT_EQ(Picture(r.leave), Picture(menu->pushButtonAbout->icon()));
        if (r.upgrade) {
            Shot(menu, "menu_about_red_dot.png");
        }
        s.window->on_pushButtonMore_clicked();  // closes it
        ASSERT_FALSE(menu->isVisible());
    }
    // The other entries' pictures do not depend on the flag.
    SettingMenuDialog *menu = OpenMenu(s);
    ASSERT_NE(menu, nullptr);
    struct Entry {
        QPushButton *button;
        const char *enter, *leave;
    };
    const Entry entries[] = {
        {menu->pushButtonSetting, ":/image/images/76.png", ":/image/images/78.png"},
        {menu->pushButtonLogInfo, ":/image/images/71.png", ":/image/images/74.png"},
        {menu->pushButtonCustomer, ":/image/images/online_customer_service_on.png",
         ":/image/images/online_customer_service.png"},
        {menu->pushButtonUpdateLogs, ":/image/images/71.png", ":/image/images/74.png"},
        {menu->pushButtonDeviceInfo, ":/image/images/DisEnter.png", ":/image/images/DisLeave.png"},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.button->objectName().toStdString());
        Hover(e.button, QEvent::Enter);
        EXPECT_EQ(Picture(e.enter), Picture(e.button->icon()));
        Hover(e.button, QEvent::Leave);
        EXPECT_EQ(Picture(e.leave), Picture(e.button->icon()));
    }
}

// The more button toggles the menu; losing the activation or a key hides
// it, and the key goes on to the main window's code entry.
SESSION_CASE(SettingMenu, MenuGoesAwayByTheMoreButtonActivationAndKeys)
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    SettingMenuDialog *menu = OpenMenu(s);
    ASSERT_NE(menu, nullptr);
    s.window->on_pushButtonMore_clicked();
    EXPECT_FALSE(menu->isVisible());
    QTest::qWait(0);
    EXPECT_FALSE(menu->isVisible()) << "opened again";

    ASSERT_EQ(menu, OpenMenu(s));
    QApplication::setActiveWindow(menu);
    ASSERT_TRUE(Until([menu]() { return QApplication::activeWindow() == menu; }));
    QApplication::setActiveWindow(s.window);
    EXPECT_TRUE(Until([menu]() { return !menu->isVisible(); }));

    ASSERT_EQ(menu, OpenMenu(s));
    ASSERT_EQ("", s.Shown());
    QTest::keyClick(menu, Qt::Key_5);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ("5", s.Shown());

    // Dragging does not move it.
    ASSERT_EQ(menu, OpenMenu(s));
    const QPoint at = menu->pos();
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPoint(60, 60), menu->mapToGlobal(QPoint(60, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &move);
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(at, menu->pos());
}

// "Setting", "Logs" and "About" hide the menu first; every entry reaches its
// main-window slot.
SESSION_CASE_WITH(SettingMenu, EntriesCallTheMainWindow, {{"TZ", "Europe/Berlin"}, {"LANG", "C.UTF-8"}})
{
    UseOwnCacheHome();
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    struct Row {
        const char *entry;
        bool leaves;
        std::function<bool()> reached;
    };
    const Row rows[] = {
        {"pushButtonSetting", true,
         [&s]() {
             auto *d = s.window->findChild<SettingDialog *>();
             return d != nullptr && d->isVisible();
         }},
        {"pushButtonAbout", true, [&s]() { return Visible<AboutDialog>(s.window) != nullptr; }},
        {"pushButtonLogInfo", true, [&s]() { return s.window->findChild<CollectLogDialog *>() != nullptr; }},
        {"pushButtonDeviceInfo", false, [&s]() { return s.window->findChild<CheckDeviceInfoDialog *>() != nullptr; }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.entry);
        SettingMenuDialog *menu = OpenMenu(s);
        ASSERT_NE(menu, nullptr);
        auto *entry = menu->findChild<QPushButton *>(QString::fromLatin1(r.entry));
        ASSERT_NE(entry, nullptr);
        QSignalSpy leaves(menu, &SettingMenuDialog::leaveOut);
        entry->click();
        EXPECT_EQ(r.leaves ? 1 : 0, leaves.count());
        if (r.leaves) {
            EXPECT_FALSE(menu->isVisible());
        }
        EXPECT_TRUE(Until(r.reached));
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != s.window && w->isVisible()) {
                w->hide();
            }
        }
    }
}

SESSION_TEST_MAIN()
