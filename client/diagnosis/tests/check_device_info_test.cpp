// The diagnosis facts collector and workers against the real inspection
// service in this process, loopback TCP endpoints and stand-in system tools
// found through PATH.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <string>
#include <vector>

#include "check_device_info.h"
#include "check_threads.h"
#include "gui_test_support.h"
#include "inspect_items.h"

namespace {

using diag_test::ItemAnswer;
using diag_test::ToolPath;
// Upper limit of a wait. The waits end as soon as their condition holds, so the full time is spent
// only on a failure.
constexpr int kWaitMs = 15000;

// The list has a fixed order, detectAbi, multicastAbi, networkAbi, whatever the order of the keys
// in the answer. A missing key leaves an empty string in its place: the second case names the
// network first and omits multicastAbi, and gives "supported", "", "network_err". An answer that
// yields no object gives an empty list instead of three empty strings.
TEST(CheckDeviceInfo, MulticastAnswerGivesItsThreeValuesOrNothing)
{
    ASSERT_TRUE(diag_test::StartInspection());
    struct Case {
        const char *answer;
        QStringList values;
        const char *log;
    } cases[] = {
        {R"({"detectAbi":"supported","multicastAbi":"supported","networkAbi":"no_abnormal"})",
         {"supported", "supported", "no_abnormal"}, nullptr},
        {R"({"networkAbi":"network_err","detectAbi":"supported"})", {"supported", "", "network_err"}, nullptr},
        {"[]", {}, "jsonObject.isEmpty()!"},
        {"not json", {}, "jsonObject.isEmpty()!"},
        {"", {}, "result.isEmpty()!"},
    };
    for (const Case &c : cases) {
        diag_test::SetMulticastAnswer({ItemAnswer::kAnswer, c.answer});
        // A new capture for each case, so a message logged for an earlier answer cannot satisfy
        // this one.
        gui_test::MessageCapture log;
        EXPECT_EQ(CheckDeviceInfo::GetInstance()->GetMulticastCapability(), c.values) << c.answer;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(c.log)) << c.answer;
        }
    }
}

TEST(CheckDeviceInfo, UltrasoundAnswerIsTheItemsText)
{
    ASSERT_TRUE(diag_test::StartInspection());
    for (const char *word : {"Normal", "Warning", "UseErr", "RateErr"}) {
        diag_test::SetUltrasoundAnswer({ItemAnswer::kAnswer, word});
        EXPECT_EQ(CheckDeviceInfo::GetInstance()->GetMicrophonePickUp(), QString::fromLatin1(word));
    }
}

// A thread waiting for an item that never answers is released by a stop.
TEST(CheckDeviceInfo, WaitForAnAnswerEndsWhenTheThreadIsAskedToStop)
{
    ASSERT_TRUE(diag_test::StartInspection());
    diag_test::SetUltrasoundAnswer({ItemAnswer::kNever, ""});
    // Baseline of the request counter. Once it has grown, the service holds the request and the
    // thread is inside its wait, so the interruption below tests the wait and not the start of the
    // thread.
    const int asked = diag_test::UltrasoundRequests();
    std::atomic<bool> done{false};
    QString answer;
    QThread *t = QThread::create([&]() {
        answer = CheckDeviceInfo::GetInstance()->GetMicrophonePickUp();
        done = true;
    });
    t->start();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return diag_test::UltrasoundRequests() > asked; }, kWaitMs));
    EXPECT_FALSE(done);
    // The request is just a flag and there is no event loop to quit in this thread; it ends
    // because the collector's wait notices the flag and gives up with "Abnormal".
    t->requestInterruption();
    ASSERT_TRUE(t->wait(kWaitMs));
    // Read after the join, so the plain QString needs no lock.
    EXPECT_EQ(answer, QStringLiteral("Abnormal"));
    delete t;
    gui_test::MessageCapture log;
    // The service still holds the unanswered item. It is let go here and its log line awaited, so
    // that the next test does not meet a late answer. The capture is made before the release in
    // order not to miss that line.
    ASSERT_TRUE(diag_test::ReleaseUltrasound());
    ASSERT_TRUE(QTest::qWaitFor([&]() { return log.Contains("released"); }, kWaitMs));
    diag_test::SetUltrasoundAnswer({ItemAnswer::kAnswer, "Normal"});
}

TEST(CheckDeviceInfo, TcpTestReportsTheElapsedTimeOnlyForAnEndpointThatAccepts)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(QStringLiteral("127.0.0.153")), 4999));
    const QString ok = CheckDeviceInfo::GetInstance()->CheckTcpConnect(QStringLiteral("127.0.0.153"), 4999, 2000);
    // The first digit may not be 0: even a connection made in less than a millisecond must report
    // at least "1ms".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]*ms$")).match(ok).hasMatch()) << ok.toStdString();
    listener.close();
    // Refused, and not even an address: nothing.
    EXPECT_EQ(CheckDeviceInfo::GetInstance()->CheckTcpConnect(QStringLiteral("127.0.0.153"), 4999, 2000), QString());
    EXPECT_EQ(CheckDeviceInfo::GetInstance()->CheckTcpConnect(QStringLiteral("no such host."), 4999, 500), QString());
    // No answer within the limit: nothing either.
    diag_test::StalledListener stalled("127.0.0.155");
    ASSERT_GE(stalled.fd, 0);
    EXPECT_EQ(CheckDeviceInfo::GetInstance()->CheckTcpConnect(QStringLiteral("127.0.0.155"), 4999, 300), QString());
}

TEST(SystemProbes, LshwSectionsGiveVendorProductAndLogicalName)
{
    // Takes the text from "network" up to the next asterisk, the sign lshw puts before the name of
    // each section.
    const QRegularExpression network(QStringLiteral("network([^\\*]+)"));
    const QRegularExpression disabled(QStringLiteral(".*network:[0-9] DISABLED.*"));
    struct Case {
        const char *name;
        QStringList sections;
        QStringList entries;
    } cases[] = {
        {"all three", {"network\n description: Ethernet\n product: I210\n vendor: Intel\n logical name: eth0\n"},
         {"Intel I210 eth0"}},
        {"product only", {"network\n product: RTL8111\n"}, {"RTL8111"}},
        {"disabled", {"network:1 DISABLED\n product: AX200\n vendor: Intel\n"}, {}},
        {"other class", {"display\n product: UHD 620\n"}, {}},
        {"nothing known", {"network\n description: Wireless\n"}, {}},
        {"two in order", {"network:0\n vendor: A\n", "", "network:1\n vendor: B\n"}, {"A", "B"}},
    };
    for (const Case &c : cases) {
        // An entry is vendor, product and logical name in that order, joined by blanks, although
        // the section lists the product first. Absent fields leave no blank behind: a product
        // alone gives "RTL8111". A section without any of the three, or a disabled one, gives no
        // entry.
        EXPECT_EQ(getLshwInfo(c.sections, network, disabled), c.entries) << c.name;
    }
}

TEST(SystemProbes, GpuinfoTypeLinesTakeTheVendorBeforeThem)
{
    // A vendor serves one type line. JM goes to JM7201 and is used up, so X1 gets an empty vendor
    // and keeps the joining blank in front: " X1".
    EXPECT_EQ(ParseGpuInfo({"GPU vendor: JM", "GPU type: JM7201", "GPU type: X1"}),
              (QStringList{"JM JM7201", " X1"}));
    EXPECT_EQ(ParseGpuInfo({"GPU type: early"}), QStringList{" early"});
    EXPECT_EQ(ParseGpuInfo({"nothing here"}), QStringList());
}

const char kLshw[] =
    "computer\n  *-network:0\n       description: Ethernet interface\n       product: I210 Gigabit\n"
    "       vendor: Intel Corporation\n       logical name: eth0\n  *-network:1 DISABLED\n"
    "       product: AX200\n       vendor: Intel Corporation\n  *-display\n       product: UHD 620\n"
    "       vendor: Intel Corporation\n";

TEST(SystemProbes, AdaptersAndGraphicsCardsComeFromTheToolsOnPath)
{
    ToolPath tools;
    ASSERT_TRUE(tools.add(QStringLiteral("lshw"), QString::fromLatin1(kLshw)));
    ASSERT_TRUE(tools.add(QStringLiteral("gpuinfo"), QStringLiteral("GPU vendor: JM\nGPU type: JM7201")));
    ASSERT_TRUE(tools.add(QStringLiteral("lspci"), QStringLiteral("00:02.0 VGA compatible controller: Intel")));
    // The listing has two network sections, but the AX200 is marked DISABLED and drops out.
    EXPECT_EQ(GetNetworkInfoInLinux(), QStringList{"Intel Corporation I210 Gigabit eth0"});
    // The lshw card comes first and the gpuinfo card after it; the lspci line adds no entry of its
    // own.
    EXPECT_EQ(GetGraphicsCardinfoInLinux(), (QStringList{"Intel Corporation UHD 620", "JM JM7201"}));
}

TEST(SystemProbes, MissingToolsGiveNoEntriesWithoutHanging)
{
    // No tool is added, so the lookup through PATH finds none and the process cannot start.
    ToolPath none;
    gui_test::MessageCapture log;
    EXPECT_EQ(ExecuteShellCmd(QStringLiteral("gpuinfo")), QStringList());
    EXPECT_TRUE(log.Contains("Failed to start process:"));
    EXPECT_EQ(GetNetworkInfoInLinux(), QStringList());
    EXPECT_EQ(GetGraphicsCardinfoInLinux(), QStringList());
}

// Results of a worker, taken on this thread.
struct Results : QObject {
    std::vector<std::pair<int, QStringList>> got;
    explicit Results(CheckWorker *w)
    {
        // Queued with this object as context: the lambda runs when the test thread handles its
        // events, so the vector needs no lock.
        connect(w, &CheckWorker::signalInfoResult, this,
                [this](int i, QStringList l) { got.emplace_back(i, l); }, Qt::QueuedConnection);
    }
};

TEST(DiagnosisWorkers, NetworkWorkerReportsThreeStepsAndEnds)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(QStringLiteral("127.0.0.153")), 4999));
    // Read from the machine beforehand, since its addresses differ from one host to another.
    const QStringList local = CheckDeviceInfo::GetInstance()->GetLocalIp();
    struct Case {
        const char *name;
        QStringList addresses;
        QStringList lan;
    } cases[] = {
        {"no endpoint", {}, {}},
        {"one of two accepts", {"127.0.0.154", "127.0.0.153"}, {"Normal"}},
    };
    for (const Case &c : cases) {
        CheckNetInfoThead worker;
        Results results(&worker);
        gui_test::MessageCapture log;
        // Must come before start, because the running thread reads the list.
        worker.setIpList(c.addresses);
        worker.start();
        ASSERT_TRUE(worker.wait(kWaitMs)) << c.name;
        // The join proves that the steps are done, not that their results have arrived: they sit
        // in this thread's event queue until the wait handles them.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return results.got.size() == 3; }, kWaitMs)) << c.name;
        EXPECT_EQ(results.got[0], std::make_pair(0, local)) << c.name;
        EXPECT_EQ(results.got[1], std::make_pair(1, c.addresses)) << c.name;
        EXPECT_EQ(results.got[2], std::make_pair(2, c.lan)) << c.name;
        EXPECT_EQ(log.Count("Enter QZThread : "), 1) << c.name;
        EXPECT_EQ(log.Count("Exit QZThread Success ,Name : "), 1) << c.name;
        EXPECT_TRUE(log.Contains("CheckNetInfoThead ")) << c.name;
    }
}

TEST(DiagnosisWorkers, StopOfAWorkerThatDoesNotRunChangesNothing)
{
    CheckMulticast worker;
    // The stop returns before it sets its flag. A flag set now would still be there at the start
    // below, and the loop would end without one step and without a result.
    worker.stop();
    diag_test::StartInspection();
    diag_test::SetMulticastAnswer({ItemAnswer::kAnswer, R"({"detectAbi":"a","multicastAbi":"b","networkAbi":"c"})"});
    Results results(&worker);
    worker.start();
    ASSERT_TRUE(worker.wait(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return results.got.size() == 1; }, kWaitMs));
    EXPECT_EQ(results.got[0].second, (QStringList{"a", "b", "c"}));
}

}  // namespace
