// The diagnosis window under Xvfb: its pages run their real workers against
// the inspection service of this process, loopback endpoints on port 4999
// and stand-in system tools. Each result view is saved as a screenshot.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "check_device_info.h"
#include "check_device_info_dialog.h"
#include "config.h"
#include "gui_test_support.h"
#include "help_windows.h"
#include "inspect_items.h"
#include "test_home.h"

namespace {

using diag_test::ItemAnswer;
// Upper limit of a wait for a result, a log line or a thread's end; a condition that holds earlier
// ends the wait.
constexpr int kWaitMs = 15000;
const QString kEndpoint = QStringLiteral("127.0.0.153");     // listens
const QString kRefusing = QStringLiteral("127.0.0.154");     // nobody listens
const QString kStalled = QStringLiteral("127.0.0.155");      // never completes a handshake

// Renders the widget itself into a picture, so other windows on the display do not matter. A
// failed save marks the test failed but lets it go on.
void Shot(QWidget &w, const std::string &name)
{
    const QString path = QString::fromStdString(gui_test::ArtifactDir() + "diagnosis-" + name + ".png");
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

// The dialog shown as the main window shows it, with the address lookup of
// the main window answered by this fixture.
class DiagnosisDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service has to run before a page starts a worker that asks it.
        ASSERT_TRUE(diag_test::StartInspection());
        dlg.reset(new CheckDeviceInfoDialog(nullptr, nullptr));
        QObject::connect(dlg.get(), &CheckDeviceInfoDialog::signalStartDiscoverIP, dlg.get(), [this](QString code) {
            codes << code;
            // Queued, so the answer arrives after the signal's emission has returned, while the
            // dialog waits for it in its event loop, as a real lookup would. The address list is
            // copied at this moment.
            QMetaObject::invokeMethod(dlg.get(), "slotFinishDiscoverIP", Qt::QueuedConnection,
                                      Q_ARG(QStringList, addresses));
        });
        dlg->initDiagnosisPages();
        dlg->show();
        // Key and mouse events as well as the visibility checks need a window that is really on
        // the display.
        ASSERT_TRUE(gui_test::WaitExposed(dlg.get()));
    }
    void TearDown() override
    {
        // Destroyed here and not with the fixture's members: the lookup handler uses the two
        // lists, which are declared after the dialog and would be gone before it.
        dlg.reset();
    }

    Ui::CheckDeviceInfoDialogClass &ui() { return dlg->ui; }

    // Types the code into the boxes and starts the network diagnosis.
    void startNetwork(const QStringList &endpoints)
    {
        // Set before the click, because the lookup handler reads the list as soon as the dialog
        // asks for addresses.
        addresses = endpoints;
        // The keys go to the dialog, not to a box; it spreads the eight characters over its boxes.
        // The start button is enabled once the code is complete.
        QTest::keyClicks(dlg.get(), QStringLiteral("AB12CD34"));
        ASSERT_TRUE(ui().pushButtonStartNet->isEnabled());
        QTest::mouseClick(ui().pushButtonStartNet, Qt::LeftButton);
    }
    // Waits for the text of a tip label. Before a repeated run the label has to be cleared, or the
    // text of the previous run would end the wait at once and old results would be checked.
    bool waitTip(QLabel *tip, const char *text)
    {
        return QTest::qWaitFor([tip, text]() { return tip->text() == QLatin1String(text); }, kWaitMs);
    }
    // The local address row is abnormal on a machine without an address. The expected totals add
    // this 0 or 1, so the tests hold on hosts with and without a network.
    int localAbnormal() const { return CheckDeviceInfo::GetInstance()->GetLocalIp().isEmpty() ? 1 : 0; }

    std::unique_ptr<CheckDeviceInfoDialog> dlg;
    QStringList addresses;
    QStringList codes;
};

TEST_F(DiagnosisDialog, OpensOnTheNetworkCodeEntryWithOnlyTheNetworkEntry)
{
    // Page numbers of this stack as the tests use them: 0 basic, 1 network, 2 DOVI, 4 ultrasonic,
    // 5 multicast.
    EXPECT_EQ(ui().stackedWidgetAllInfo->currentIndex(), 1);
    EXPECT_EQ(ui().stackedWidgetNetCheck->currentIndex(), 0);
    EXPECT_TRUE(ui().pushButtonNet->isVisible());
    for (QWidget *hidden : {static_cast<QWidget *>(ui().pushButtonBas), static_cast<QWidget *>(ui().pushButtonNew),
                            ui().widgetNewFuncTitle, ui().multicastWidget, ui().ultrasonicWaveWidget}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    }
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Pontivar"));
    EXPECT_EQ(dlg->windowRole(), QStringLiteral("CheckDeviceInfoDialog"));
}

TEST_F(DiagnosisDialog, CodeEntryTakesExactlyTheCodesLength)
{
    gui_test::MessageCapture log;
    // Nine characters for eight boxes. The first eight are shown in upper case, "A" in box 0 to
    // "4" in box 7, and the ninth is refused with a log line.
    QTest::keyClicks(dlg.get(), QStringLiteral("ab12cd34x"));
    EXPECT_TRUE(log.Contains(" Screen code is enough"));
    EXPECT_EQ(ui().labelAssociationListNum[0]->text(), QStringLiteral("A"));
    EXPECT_EQ(ui().labelAssociationListNum[7]->text(), QStringLiteral("4"));
    EXPECT_TRUE(ui().pushButtonStartNet->isEnabled());
    // Seven characters remain, so the code is incomplete and the start is locked again.
    QTest::keyClick(dlg.get(), Qt::Key_Backspace);
    EXPECT_FALSE(ui().pushButtonStartNet->isEnabled());
    // The other length empties the boxes and uses boxes 1 to 6.
    QTest::mouseClick(ui().pushButtonKetNumChoose, Qt::LeftButton);
    // The button names the length it would switch to, not the current one: it offers 8 digits
    // while 6 are being entered. The leading blanks belong to the text.
    EXPECT_EQ(ui().pushButtonKetNumChoose->text(), QStringLiteral("     8 digits"));
    EXPECT_TRUE(ui().labelAssociationListNum[1]->text().isEmpty());
    // With the short code box 0 is hidden and entry begins at box 1, so the sixth character lands
    // in box 6.
    EXPECT_FALSE(ui().labelAssociationListNum[0]->isVisible());
    QTest::keyClick(dlg.get(), Qt::Key_Backspace);  // nothing before the first box
    QTest::keyClicks(dlg.get(), QStringLiteral("123456"));
    EXPECT_TRUE(ui().pushButtonStartNet->isEnabled());
    EXPECT_EQ(ui().labelAssociationListNum[6]->text(), QStringLiteral("6"));
    // Elsewhere keys are dropped, Escape too.
    dlg->on_ultrasonicWaveDiagnosis_clicked();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(log.Contains(" No Accept Key "));
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(DiagnosisDialog, NetworkDiagnosisAgainstAListeningAndARefusingEndpoint)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(kEndpoint), 4999));
    struct Case {
        const char *name;
        QString endpoint;
        const char *lan;
        // Icon numbers as the tests pair them with results: 0 undiagnosed, 3 abnormal, 4 normal, 5
        // warning.
        int lanIcon;
        int abnormal;
    } cases[] = {
        {"listening", kEndpoint, "Normal", 4, 0},
        {"refusing", kRefusing, "Abnormal", 3, 1},
    };
    for (const Case &c : cases) {
        // After the first case the page shows results, where no code can be typed. The restart
        // button leads back to the code entry.
        if (ui().stackedWidgetNetCheck->currentIndex() == 1) {
            QTest::mouseClick(ui().pushButtonReStartNet, Qt::LeftButton);
        }
        // Otherwise the first case's "Diagnostics Completed" would end the second case's wait
        // immediately.
        ui().labelCheckNetResultTip->clear();
        startNetwork({c.endpoint});
        ASSERT_TRUE(waitTip(ui().labelCheckNetResultTip, "Diagnostics Completed")) << c.name;
        EXPECT_EQ(codes.last(), QStringLiteral("AB12CD34"));
        EXPECT_EQ(ui().labelNetValueEndpoint->text(), c.endpoint) << c.name;
        EXPECT_EQ(ui().labelNetValueConnect->text(), QLatin1String(c.lan)) << c.name;
        EXPECT_EQ(dlg->statusIcon(ui().labelNetIconConnect), c.lanIcon) << c.name;
        // The address was found in both cases, so its row stays normal; a refusing endpoint
        // affects the connection row alone.
        EXPECT_EQ(dlg->statusIcon(ui().labelNetIconEndpoint), 4) << c.name;
        // The refusing endpoint counts 1. On a host without a local address that row adds another,
        // which gives "Abnormal(2) , Warning(0)".
        EXPECT_EQ(ui().labelCheckNetResult->text(),
                  QStringLiteral("Abnormal(%1) , Warning(0)").arg(c.abnormal + localAbnormal()))
            << c.name;
        EXPECT_EQ(ui().progressBarNet->value(), 100);
        Shot(*dlg, std::string("network-") + c.name);
    }
}

TEST_F(DiagnosisDialog, NoLookupAnswerLeavesTheEndpointRowsAbnormal)
{
    // Cuts the fixture's handler off the signal, so the lookup is asked for but gets no answer and
    // the dialog has to end its wait by itself.
    QObject::disconnect(dlg.get(), &CheckDeviceInfoDialog::signalStartDiscoverIP, dlg.get(), nullptr);
    startNetwork({});
    ASSERT_TRUE(waitTip(ui().labelCheckNetResultTip, "Diagnostics Completed"));
    EXPECT_EQ(ui().labelNetValueEndpoint->text(), QStringLiteral("Abnormal"));
    EXPECT_EQ(ui().labelNetValueConnect->text(), QStringLiteral("Abnormal"));
    // Without an address there is nothing to connect to, so both the endpoint row and the
    // connection row count: 2, plus the local row where the host has no address.
    EXPECT_EQ(ui().labelCheckNetResult->text(), QStringLiteral("Abnormal(%1) , Warning(0)").arg(2 + localAbnormal()));
}

// A Stop while the address lookup waits: nothing was diagnosed (whatever
// another page diagnosed before), and no worker starts when the wait ends.
TEST_F(DiagnosisDialog, StopDuringTheLookupLeavesEveryRowUndiagnosed)
{
    // A complete ultrasonic run comes first, so that counts left over from another page would show
    // in the network summary below.
    Config::GetInstance()->setUltrasound(1);
    diag_test::SetUltrasoundAnswer({ItemAnswer::kAnswer, "Normal"});
    dlg->on_ultrasonicWaveDiagnosis_clicked();
    QTest::mouseClick(ui().pushButtonStartUltrasonic, Qt::LeftButton);
    ASSERT_TRUE(waitTip(ui().labelCheckUltrasonicResultTip, "Diagnostics Completed"));
    dlg->on_pushButtonNet_clicked();
    QObject::disconnect(dlg.get(), &CheckDeviceInfoDialog::signalStartDiscoverIP, dlg.get(), nullptr);
    QObject::connect(dlg.get(), &CheckDeviceInfoDialog::signalStartDiscoverIP, dlg.get(), [this](QString) {
        // The zero timer fires in the next pass of an event loop, which is the one the dialog runs
        // while it waits for the lookup. The stop click therefore comes in the middle of the start
        // handler and not after it.
        QTimer::singleShot(0, dlg.get(), [this]() { QTest::mouseClick(ui().pushButtonStopNet, Qt::LeftButton); });
    });
    // Created after the ultrasonic run, whose worker logs an "Enter QZThread" line too; an earlier
    // capture would contain it and defeat the last check.
    gui_test::MessageCapture log;
    startNetwork({});
    // No wait is needed: the start click returns after the lookup wait has ended, and the stop was
    // handled inside it.
    EXPECT_EQ(ui().labelCheckNetResultTip->text(), QStringLiteral("Diagnostics canceled"));
    for (QLabel *value : {ui().labelNetValueLocal, ui().labelNetValueEndpoint, ui().labelNetValueConnect}) {
        EXPECT_EQ(value->text(), QStringLiteral("Undiagnosed"));
    }
    // All three rows are undiagnosed. The local row is no exception, since no worker ran to fill
    // it, so the host's address plays no part here.
    EXPECT_EQ(ui().labelCheckNetResult->text(), QStringLiteral("Abnormal(0) , Warning(0) , Undiagnosed(3)"));
    EXPECT_FALSE(log.Contains("Enter QZThread : "));
}

TEST_F(DiagnosisDialog, StopDuringTheConnectionTestThenRestartRunsFromTheStart)
{
    // A listener that does not complete the handshake keeps the connection test waiting until its
    // time limit, which leaves room for a stop in the middle of that step.
    diag_test::StalledListener stalled("127.0.0.155");
    ASSERT_GE(stalled.fd, 0);
    startNetwork({kStalled});
    // This row is filled by the step before the connection test. Once it shows the address, the
    // worker is past that step and the stop meets the last one.
    ASSERT_TRUE(QTest::qWaitFor([this]() { return ui().labelNetValueEndpoint->text() == kStalled; }, kWaitMs));
    QTest::mouseClick(ui().pushButtonStopNet, Qt::LeftButton);
    EXPECT_EQ(ui().stackedWidgetNetOpr->currentIndex(), 1);
    EXPECT_EQ(ui().labelCheckNetResultTip->text(), QStringLiteral("Diagnostics canceled"));
    EXPECT_EQ(ui().labelNetValueConnect->text(), QStringLiteral("Undiagnosed"));
    EXPECT_EQ(dlg->statusIcon(ui().labelNetIconConnect), 0);
    // Two of the three rows were done before the stop and keep their results; just the connection
    // row is undiagnosed.
    EXPECT_EQ(ui().labelCheckNetResult->text(),
              QStringLiteral("Abnormal(%1) , Warning(0) , Undiagnosed(1)").arg(localAbnormal()));
    Shot(*dlg, "network-stopped");
    // Nothing of the stopped run arrives later.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().labelNetValueConnect->text(), QStringLiteral("Undiagnosed"));

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(kEndpoint), 4999));
    QTest::mouseClick(ui().pushButtonReStartNet, Qt::LeftButton);
    // Restart only returns to the code entry. The new run begins when a code has been typed again
    // and Start is clicked.
    EXPECT_EQ(ui().stackedWidgetNetCheck->currentIndex(), 0);
    startNetwork({kEndpoint});
    ASSERT_TRUE(waitTip(ui().labelCheckNetResultTip, "Diagnostics Completed"));
    EXPECT_EQ(ui().labelNetValueConnect->text(), QStringLiteral("Normal"));
}

TEST_F(DiagnosisDialog, UltrasonicAnswersGiveTheirIconWordAndTip)
{
    // The page starts a worker only with ultrasonic discovery switched on; the next test covers
    // the other case.
    Config::GetInstance()->setUltrasound(1);
    dlg->on_ultrasonicWaveDiagnosis_clicked();
    ASSERT_EQ(ui().stackedWidgetAllInfo->currentIndex(), 4);
    struct Case {
        const char *name;
        ItemAnswer answer;
        int icon;
        const char *word;
        // Start of the expected tip; an empty string demands that there is no tip at all.
        const char *tipStart;
    } cases[] = {
        {"normal", {ItemAnswer::kAnswer, "Normal"}, 4, "Normal", "The current microphone can pick up"},
        {"warning", {ItemAnswer::kAnswer, "Warning"}, 5, "Warning", "The current ultrasonic wave picked up"},
        {"rate", {ItemAnswer::kAnswer, "RateErr"}, 3, "Abnormal", "Check whether the computer is equipped"},
        {"use", {ItemAnswer::kAnswer, "UseErr"}, 3, "Abnormal", "The microphone cannot pick up sound"},
        {"unknown", {ItemAnswer::kAnswer, "fail"}, 3, "Abnormal", ""},
    };
    bool first = true;
    for (const Case &c : cases) {
        diag_test::SetUltrasoundAnswer(c.answer);
        ui().labelCheckUltrasonicResultTip->clear();
        // The first run begins on the start page, later ones on the result page, where the restart
        // button runs the diagnosis again without a step in between.
        QTest::mouseClick(first ? ui().pushButtonStartUltrasonic : ui().pushButtonReStartUltrasonic, Qt::LeftButton);
        first = false;
        ASSERT_TRUE(waitTip(ui().labelCheckUltrasonicResultTip, "Diagnostics Completed")) << c.name;
        EXPECT_EQ(dlg->statusIcon(ui().labelUltrasonicMicIcon), c.icon) << c.name;
        // RateErr, UseErr and an unknown word share the word "Abnormal" and icon 3; the tip is
        // what tells them apart, and an unknown word gets none.
        EXPECT_EQ(ui().labelUltrasonicMicResult->text(), QLatin1String(c.word)) << c.name;
        const QString tip = ui().labelWarningDeviceTips->text();
        // Each string starts with an empty one, so the case without a tip has to be checked with
        // isEmpty.
        EXPECT_TRUE(c.tipStart[0] == '\0' ? tip.isEmpty() : tip.startsWith(QLatin1String(c.tipStart))) << c.name;
        EXPECT_TRUE(ui().widgetOnlineCustomerService->isVisible()) << c.name;
        // The page has a single row, and its summary line stays hidden.
        EXPECT_FALSE(ui().labelCheckUltrasonicResult->isVisible()) << c.name;
        Shot(*dlg, std::string("ultrasonic-") + c.name);
    }
    // The answer is kept by the service for the whole process, so it is put back for the tests
    // that follow.
    diag_test::SetUltrasoundAnswer({ItemAnswer::kAnswer, "Normal"});
}

TEST_F(DiagnosisDialog, UltrasonicStartWithDiscoveryOffOnlyShowsTheTip)
{
    Config::GetInstance()->setUltrasound(0);
    dlg->on_ultrasonicWaveDiagnosis_clicked();
    // Compared after the click: an unchanged counter shows that no worker asked the service.
    const int asked = diag_test::UltrasoundRequests();
    QTest::mouseClick(ui().pushButtonStartUltrasonic, Qt::LeftButton);
    auto *tip = dlg->findChild<QHelpDialog *>();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), QStringLiteral("Enable Ultrasonic Discovery first"));
    EXPECT_EQ(ui().stackedUltrasonic->currentIndex(), 0);
    EXPECT_EQ(diag_test::UltrasoundRequests(), asked);
    // The setting outlives this dialog as well, so it is switched on again.
    Config::GetInstance()->setUltrasound(1);
}

// A worker waiting for an answer that never comes is stopped and joined:
// ten cycles leave no thread behind, and a Stop before any result marks
// the row undiagnosed.
TEST_F(DiagnosisDialog, StartStopCyclesLeaveNoThreadBehind)
{
    Config::GetInstance()->setUltrasound(1);
    diag_test::SetUltrasoundAnswer({ItemAnswer::kNever, ""});
    dlg->on_ultrasonicWaveDiagnosis_clicked();
    gui_test::MessageCapture log;
    // Replaced at the end of the first cycle, before the comparison after the loop.
    int before = -1;
    // Eleven passes: the first sets the thread count to compare with, the other ten must not add
    // to it.
    for (int cycle = 0; cycle < 11; ++cycle) {
        const int asked = diag_test::UltrasoundRequests();
        QTest::mouseClick(cycle == 0 ? ui().pushButtonStartUltrasonic : ui().pushButtonReStartUltrasonic,
                          Qt::LeftButton);
        // Stop is clicked once the service has the request, so it meets a worker that is blocked
        // in its wait and not one that is still starting.
        ASSERT_TRUE(QTest::qWaitFor([asked]() { return diag_test::UltrasoundRequests() > asked; }, kWaitMs));
        QTest::mouseClick(ui().pushButtonStopUltrasonic, Qt::LeftButton);
        // Read without waiting, because the click handler has updated the page by the time it
        // returns.
        EXPECT_EQ(ui().labelCheckUltrasonicResultTip->text(), QStringLiteral("Diagnostics canceled"));
        EXPECT_EQ(ui().labelUltrasonicMicResult->text(), QStringLiteral("Undiagnosed"));
        // Joined: its thread leaves the process's task list as it exits.
        EXPECT_TRUE(QTest::qWaitFor([]() { return diag_test::ThreadsNamed("CheckUltrasound") == 0; }, kWaitMs));
        // The stopped run's answer reaches nobody.
        const int released = log.Count("released");
        ASSERT_TRUE(diag_test::ReleaseUltrasound());
        ASSERT_TRUE(QTest::qWaitFor([&]() { return log.Count("released") > released; }, kWaitMs));
        // The item has now been answered, but its run was stopped; the row must not change any
        // more.
        EXPECT_EQ(ui().labelUltrasonicMicResult->text(), QStringLiteral("Undiagnosed"));
        if (cycle == 0) {
            before = diag_test::ThreadCount();  // after the first, which may start lasting threads
        }
    }
    // A thread still leaving after its join is gone a moment later; a
    // leaked one stays.
    EXPECT_TRUE(QTest::qWaitFor([before]() { return diag_test::ThreadCount() <= before; }, kWaitMs))
        << diag_test::ThreadCount() << " threads, " << before << " after the first cycle";
    diag_test::SetUltrasoundAnswer({ItemAnswer::kAnswer, "Normal"});
}

TEST_F(DiagnosisDialog, ClosingDuringADiagnosisStopsAndJoinsItsWorker)
{
    Config::GetInstance()->setUltrasound(1);
    diag_test::SetUltrasoundAnswer({ItemAnswer::kNever, ""});
    dlg->on_ultrasonicWaveDiagnosis_clicked();
    const int asked = diag_test::UltrasoundRequests();
    QTest::mouseClick(ui().pushButtonStartUltrasonic, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([asked]() { return diag_test::UltrasoundRequests() > asked; }, kWaitMs));
    // Shows that the worker exists before the window closes; without it the later check for zero
    // could pass with no worker ever started.
    EXPECT_EQ(diag_test::ThreadsNamed("CheckUltrasound"), 1);
    QTest::mouseClick(ui().pushButtonExit, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    // Closing goes through the same end as a stop: the page has moved on to its result view
    // although the window is hidden.
    EXPECT_EQ(ui().stackedUltrasonic->currentIndex(), 2);
    EXPECT_TRUE(QTest::qWaitFor([]() { return diag_test::ThreadsNamed("CheckUltrasound") == 0; }, kWaitMs));
    gui_test::MessageCapture log;
    // The answer comes after the worker is gone and must not reach a destroyed object.
    ASSERT_TRUE(diag_test::ReleaseUltrasound());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return log.Contains("released"); }, kWaitMs));
    diag_test::SetUltrasoundAnswer({ItemAnswer::kAnswer, "Normal"});
}

TEST_F(DiagnosisDialog, MulticastPageShowsWhatTheItemAnswered)
{
    // Without a connected endpoint the start shows a request to connect and asks nothing; the next
    // test covers that.
    Config::GetInstance()->setConnected(true);
    // As the main window opens it after its question.
    dlg->on_pushButtonNew_clicked();
    dlg->on_multicastDiagnosis_clicked();
    ASSERT_EQ(ui().stackedWidgetAllInfo->currentIndex(), 5);
    struct Case {
        const char *name;
        const char *answer;
        const char *endpoint, *mirror, *network;  // nullptr: row hidden
        // Checked for hidden rows too, because a hidden label keeps its icon. The old endpoint
        // leaves 3 and 5 on two rows that are not shown.
        int icons[3];
        const char *endpointTip;                  // nullptr: hidden
        // Counts the visible rows only. The old endpoint has icons 3, 3 and 5 but one visible row,
        // so the summary is one abnormal and no warning; the answer "[]" shows all three rows and
        // counts 3.
        const char *summary;
    } cases[] = {
        {"all-supported", R"({"detectAbi":"supported","multicastAbi":"supported","networkAbi":"no_abnormal"})",
         "Supported", "Supported", "No abnormalities were diagnosed", {4, 4, 5}, nullptr,
         "Abnormal(0) , Warning(1) , Undiagnosed(0)"},
        {"old-endpoint", R"({"detectAbi":"multicast_detect_err","multicastAbi":"x","networkAbi":"y"})",
         "Not supported", nullptr, nullptr, {3, 3, 5},
         "The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later "
         "versions support this diagnosis.",
         "Abnormal(1) , Warning(0) , Undiagnosed(0)"},
        {"mirror-error", R"({"detectAbi":"supported","multicastAbi":"mirror_control_err","networkAbi":"network_err"})",
         "Supported", "Not supported", nullptr, {4, 3, 3}, nullptr, "Abnormal(1) , Warning(0) , Undiagnosed(0)"},
        {"not-an-object", "[]", "Not supported", "Not supported", "Not supported", {3, 3, 3}, nullptr,
         "Abnormal(3) , Warning(0) , Undiagnosed(0)"},
    };
    bool first = true;
    for (const Case &c : cases) {
        diag_test::SetMulticastAnswer({ItemAnswer::kAnswer, c.answer});
        // Cleared for the reason given at waitTip: the previous case left the same text.
        ui().labelCheckMulticastResultTip->clear();
        QTest::mouseClick(first ? ui().pushButtonStartMulticast : ui().pushButtonReStartMulticast, Qt::LeftButton);
        first = false;
        ASSERT_TRUE(waitTip(ui().labelCheckMulticastResultTip, "Diagnostics Completed")) << c.name;
        EXPECT_EQ(ui().labelEndpointValue->text(), QLatin1String(c.endpoint)) << c.name;
        // A failed row hides the rows after it: a detection error leaves the first row alone, a
        // mirror error hides just the network row.
        EXPECT_EQ(ui().widget_Multicast62->isVisible(), c.mirror != nullptr) << c.name;
        EXPECT_EQ(ui().widget_network->isVisible(), c.network != nullptr) << c.name;
        if (c.mirror != nullptr) {
            EXPECT_EQ(ui().labelMulticastValue->text(), QLatin1String(c.mirror)) << c.name;
        }
        if (c.network != nullptr) {
            EXPECT_EQ(ui().labelNetworkMulticastValue->text(), QLatin1String(c.network)) << c.name;
        }
        // Same order as the icons array of a case.
        QLabel *const icons[] = {ui().labelEndpointIcon, ui().labelMulticastIcon, ui().labelNetworkMulticastIcon};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(dlg->statusIcon(icons[i]), c.icons[i]) << c.name << " row " << i;
        }
        EXPECT_EQ(ui().labelEndpointCapabilityTips->isVisible(), c.endpointTip != nullptr) << c.name;
        if (c.endpointTip != nullptr) {
            EXPECT_EQ(ui().labelEndpointCapabilityTips->text(), QLatin1String(c.endpointTip)) << c.name;
        }
        EXPECT_EQ(ui().labelCheckMulticastResult->text(), QLatin1String(c.summary)) << c.name;
        Shot(*dlg, std::string("multicast-") + c.name);
    }
    // Connection state is shared by the process; the tests without an endpoint need it off.
    Config::GetInstance()->setConnected(false);
}

TEST_F(DiagnosisDialog, MulticastWithoutAnEndpointAsksToConnectFirst)
{
    Config::GetInstance()->setConnected(false);
    dlg->on_multicastDiagnosis_clicked();
    QTest::mouseClick(ui().pushButtonStartMulticast, Qt::LeftButton);
    // The result page opens directly. No worker runs, so the rows can be read at once and all
    // three count as undiagnosed.
    EXPECT_EQ(ui().stackedWidgetMulticast->currentIndex(), 2);
    for (QLabel *value : {ui().labelEndpointValue, ui().labelMulticastValue, ui().labelNetworkMulticastValue}) {
        EXPECT_EQ(value->text(), QStringLiteral("Connect to endpoint first"));
    }
    EXPECT_EQ(ui().labelCheckMulticastResult->text(), QStringLiteral("Abnormal(0) , Warning(0) , Undiagnosed(3)"));
    Shot(*dlg, "multicast-not-connected");
}

TEST_F(DiagnosisDialog, BasicPageFillsItsRowsFromTheToolsAndCompletesWithoutThem)
{
    // The entry of this page is hidden when the dialog opens, and a click needs it visible.
    ui().pushButtonBas->show();
    QTest::mouseClick(ui().pushButtonBas, Qt::LeftButton);
    ASSERT_EQ(ui().stackedWidgetAllInfo->currentIndex(), 0);
    {
        // The tools are on PATH as long as this object lives, so the wait for the end of the run
        // has to stay inside the block.
        diag_test::ToolPath tools;
        ASSERT_TRUE(tools.add(QStringLiteral("lshw"),
                              QStringLiteral("  *-network\n       product: I210\n       vendor: Intel\n"
                                             "       logical name: eth0\n  *-display\n       product: UHD 620\n")));
        ASSERT_TRUE(tools.add(QStringLiteral("gpuinfo"), QStringLiteral("GPU vendor: JM\nGPU type: JM7201")));
        // No lspci on this PATH.
        QTest::mouseClick(ui().pushButtonStartBac, Qt::LeftButton);
        ASSERT_TRUE(waitTip(ui().labelCheckBasicResultTip, "Diagnostics Completed"));
    }
    EXPECT_FALSE(ui().labelBasicValueSys->text().isEmpty());
    EXPECT_EQ(ui().labelBasicValueNet->text(), QStringLiteral("Intel I210 eth0"));
    // One line per card: lshw's entry without a vendor, then gpuinfo's with its vendor in front.
    EXPECT_EQ(ui().labelBasicValueGra->text(), QStringLiteral("UHD 620\nJM JM7201"));
    EXPECT_EQ(ui().labelBasicValueVis->text(), QStringLiteral("V7.06.1.51"));
    EXPECT_EQ(ui().labelCheckBasicResult->text(), QStringLiteral("Abnormal(0) , Warning(0)"));
    Shot(*dlg, "basic-tools");
    {
        // Again a PATH without tools, this time for a restart, so the rows must lose the values of
        // the first run.
        diag_test::ToolPath none;
        ui().labelCheckBasicResultTip->clear();
        QTest::mouseClick(ui().pushButtonReStartBac, Qt::LeftButton);
        ASSERT_TRUE(waitTip(ui().labelCheckBasicResultTip, "Diagnostics Completed"));
    }
    EXPECT_EQ(ui().labelBasicValueNet->text(), QStringLiteral("Diagnose anomalies"));
    EXPECT_EQ(dlg->statusIcon(ui().labelBasicIconNet), 3);
    EXPECT_EQ(ui().labelBasicValueGra->text(), QStringLiteral("Diagnose anomalies"));
    // The two abnormal rows are the network adapter and the graphics card, the ones filled from
    // the tools.
    EXPECT_EQ(ui().labelCheckBasicResult->text(), QStringLiteral("Abnormal(2) , Warning(0)"));
    Shot(*dlg, "basic-no-tools");
}

// Needs the connection state off, as the multicast tests leave it. The driver row is diagnosed
// without an endpoint, while the other two ask for a connection and count as undiagnosed.
TEST_F(DiagnosisDialog, DoviWithoutAnEndpointDiagnosesTwoItems)
{
    dlg->on_pushButtonNewDOVI_clicked();
    ASSERT_EQ(ui().stackedWidgetAllInfo->currentIndex(), 2);
    QTest::mouseClick(ui().pushButtonStartDOVI, Qt::LeftButton);
    ASSERT_TRUE(waitTip(ui().labelCheckDOVIResultTip, "Diagnostics Completed"));
    EXPECT_EQ(ui().labelDOVIValueDriver->text(), QStringLiteral("Normal"));
    EXPECT_EQ(ui().labelDOVIValueEndPoint->text(), QStringLiteral("Connect to endpoint first"));
    EXPECT_EQ(ui().labelDOVIValueSwith->text(), QStringLiteral("Connect to endpoint first"));
    EXPECT_EQ(ui().labelCheckDOVIResult->text(), QStringLiteral("Abnormal(0) , Warning(0) , Undiagnosed(2)"));
}

// The same window under the Chinese catalogue, installed before it is made.
class DiagnosisDialogInChinese : public DiagnosisDialog {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(translator.load(QStringLiteral(":/qm/Pontivar_zh_CN.qm")));
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        // Comes last, because the dialog takes its texts from the translator while it is being
        // built.
        DiagnosisDialog::SetUp();
    }
    void TearDown() override
    {
        // The dialog goes first: removing a translator announces a language change to the windows
        // that still exist.
        DiagnosisDialog::TearDown();
        QCoreApplication::removeTranslator(&translator);
    }

    // Installing does not transfer ownership, so the object has to live until it is removed in
    // TearDown.
    QTranslator translator;
};

// Every label and button of every page, and a finished diagnosis's result,
// read Chinese: no Latin word is left but the names that stay as they are.
TEST_F(DiagnosisDialogInChinese, EveryTextOfItsPagesAndOfAResultIsChinese)
{
    EXPECT_EQ(ui().labelTitle->text(), QStringLiteral("智能诊断"));
    startNetwork({kRefusing});
    // The helper compares with a Latin-1 string, which cannot hold Chinese characters, so the wait
    // is written out here.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return ui().labelCheckNetResultTip->text() == QStringLiteral("诊断完成"); }, kWaitMs));
    EXPECT_EQ(ui().labelNetValueConnect->text(), QStringLiteral("异常"));
    EXPECT_EQ(ui().labelCheckNetResult->text(), QStringLiteral("异常(%1)，警告(0)").arg(1 + localAbnormal()));
    Shot(*dlg, "network-zh");

    const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    // Names that stay in Latin letters in the Chinese texts. They are cut out before the search,
    // after the markup, so tag names do not count as words either.
    const QRegularExpression kept(QStringLiteral("DOVI|Wi-Fi|P2P|IP|kHz|Pontivar"));
    // Two letters in a row make a word. Single ones pass, which the code boxes need: they still
    // hold "A", "B", "C" and "D".
    const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    int texts = 0;
    auto check = [&](const QString &text, const QObject *owner) {
        QString words = text;
        words.remove(markup).remove(kept);
        EXPECT_FALSE(latin.match(words).hasMatch())
            << owner->objectName().toStdString() << ": \"" << text.toStdString() << "\"";
        // Blank texts pass the search trivially, so they are not counted.
        texts += text.trimmed().isEmpty() ? 0 : 1;
    };
    // Searches the whole tree below the dialog, hidden pages included, so no page has to be
    // opened.
    for (const QLabel *label : dlg->findChildren<QLabel *>()) {
        check(label->text(), label);
    }
    for (const QAbstractButton *button : dlg->findChildren<QAbstractButton *>()) {
        check(button->text(), button);
    }
    // Keeps the test from passing on a dialog in which hardly any text was found.
    EXPECT_GT(texts, 40);
}

}  // namespace

TEST_HOME_PREINIT();

// The inspection service's threads outlive the tests, as in the program:
// its globals are left to the process's end instead of being destroyed
// under them.
int main(int argc, char **argv)
{
    const int rc = gui_test::RunGuiTests(argc, argv);
    // Called by hand, since the exit below runs no destructors and no exit handlers.
    gui_test::StopXvfb();
    // The same exit does not flush the C streams either; buffered test output would be lost
    // without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(rc);
}
