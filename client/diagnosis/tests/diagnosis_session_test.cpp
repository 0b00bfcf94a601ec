// The diagnosis window as the main window opens it, in a session of the
// real facade, projection client and services against the endpoint
// stand-in (one child process per case).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "check_device_info_dialog.h"
#include "endpoint_standin.h"
#include "gui_test_support.h"
#include "main_window.h"
#include "nuvi_testing.h"
#include "re_confirmation.h"
#include "test_home.h"
#include "window_session.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;
using nuvi::testing::WriteFile;

// Asks the multicast question as the main window does and answers it with
// "Go"; true once the diagnosis window shows again.
bool AgreeToTheMulticastQuestion(MainWindow *window, CheckDeviceInfoDialog *dlg)
{
    auto asked = std::make_shared<bool>(false);
    WhenShown<ReConfirmation>(window, [asked](ReConfirmation *d) {
        *asked = true;
        QTest::mouseClick(d->pushButtonReOK, Qt::LeftButton);
    });
    QMetaObject::invokeMethod(window, "slotMulticastDiagnostics", Qt::QueuedConnection);
    return Until([&]() { return *asked && dlg->isVisible(); });
}

}  // namespace

// Diagnosis from the main window: the window opens on the network page,
// resolves the typed code through the main window and completes; the
// multicast question opens the multicast page once the window is active.
SESSION_CASE(DiagnosisWindow, DiagnosisOpensOnTheNetworkPageAndTheMulticastQuestionOnItsPage)
{
    // Activation, which opens the multicast page, comes from a window manager.
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    QElapsedTimer opening;
    opening.start();
    s.window->slotCheckDeviceInfo();
    auto *dlg = s.window->findChild<CheckDeviceInfoDialog *>();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(gui_test::WaitExposed(dlg));
    const qint64 openMs = opening.elapsed();
    ::testing::Test::RecordProperty("diagnosis_open_ms", static_cast<int>(openMs));
    WriteFile(gui_test::ArtifactDir() + "diagnosis-open-ms.txt", std::to_string(openMs) + "\n");
    EXPECT_EQ(dlg->ui.stackedWidgetAllInfo->currentIndex(), 1);

    const std::string code = s.code();
    QTest::keyClicks(dlg, QString::fromStdString(code));
    ASSERT_TRUE(dlg->ui.pushButtonStartNet->isEnabled());
    QTest::mouseClick(dlg->ui.pushButtonStartNet, Qt::LeftButton);
    ASSERT_TRUE(Until([dlg]() { return dlg->ui.labelCheckNetResultTip->text() == "Diagnostics Completed"; }));
    EXPECT_EQ(dlg->ui.labelNetValueEndpoint->text().toStdString(), s.ep->address());
    Shot(dlg, "diagnosis-from-main-window.png");

    QTest::mouseClick(dlg->ui.pushButtonExit, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_TRUE(AgreeToTheMulticastQuestion(s.window, dlg));
    ASSERT_TRUE(Until([dlg]() { return dlg->ui.stackedWidgetAllInfo->currentIndex() == 5; }));
    EXPECT_EQ(dlg->ui.stackedWidgetMulticast->currentIndex(), 0);
    Shot(dlg, "diagnosis-multicast-from-main-window.png");
}

// The focus the window system reports comes back to the diagnosis window
// before it reported the focus gone, as on a loaded desktop where the
// question closes and the window shows again within one turn of the
// window manager: the window keeps the focus it had and the page opens all
// the same. Without a window manager the test alone moves the focus.
SESSION_CASE(DiagnosisWindow, TheMulticastPageOpensWhenTheWindowKeptTheFocusAcrossTheQuestion)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    s.window->slotCheckDeviceInfo();
    auto *dlg = s.window->findChild<CheckDeviceInfoDialog *>();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(gui_test::WaitExposed(dlg));
    QWindowSystemInterface::handleWindowActivated(dlg->windowHandle());
    ASSERT_TRUE(Until([dlg]() { return dlg->isActiveWindow(); }));

    QTest::mouseClick(dlg->ui.pushButtonExit, Qt::LeftButton);
    ASSERT_FALSE(dlg->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), dlg->windowHandle());
    ASSERT_TRUE(AgreeToTheMulticastQuestion(s.window, dlg));
    QWindowSystemInterface::handleWindowActivated(dlg->windowHandle());
    ASSERT_TRUE(Until([dlg]() { return dlg->ui.stackedWidgetAllInfo->currentIndex() == 5; }));
    EXPECT_TRUE(dlg->isActiveWindow());
    EXPECT_EQ(dlg->ui.stackedWidgetMulticast->currentIndex(), 0);
}

SESSION_TEST_MAIN()
