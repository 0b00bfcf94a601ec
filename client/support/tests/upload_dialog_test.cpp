// The problem-report window against a local HTTPS report service (see
// report_test_support.h), under Xvfb: its requests on the wire, the pages
// its answers lead to, the refused upload addresses, the report CA
// certificate check and update, the inputs, the upload's package and the
// whole report from the code to the result page. Screenshots of the window
// and of each page go to the test's artifacts folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegExp>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <private/qzipreader_p.h>
#include <private/qzipwriter_p.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_constants.h"
#include "col_log_thread.h"
#include "cert_update_dialog.h"
#include "collect_log_dialog.h"
#include "config.h"
#include "gui_test_support.h"
#include "help_windows.h"
#include "nuvi_testing.h"
#include "report_test_support.h"
#include "support_test_util.h"
#include "test_home.h"
#include "ui_uploading_logs_dialog.h"
#include "uploading_logs_dialog.h"

TEST_HOME_PREINIT();
// The pointer placed in .preinit_array runs before static constructors and main, so the mount
// namespace is in place before Qt can start a thread.
MOUNT_NAMESPACE_PREINIT();

namespace {

using report_test::ApiPath;
using report_test::Reply;
using report_test::Request;
using report_test::Service;

// An upper bound, not a delay: a condition that holds earlier ends its wait at once, so the full
// time is spent only when something fails.
constexpr int kWaitMs = 20000;
const QString kCertName = QStringLiteral("GlobalSign_zrp_certificate.pem");

// The path is spelled out here, so it has to change together with the program's log root; the
// tests write client logs below it and look for packages and staging folders there.
QString LogRoot()
{
    return QDir::homePath() + QStringLiteral("/.log/com.varnok.pontivar");
}

bool Until(const std::function<bool()> &cond, int ms = kWaitMs)
{
    // The condition is checked before the clock, so it is evaluated at least once even with a
    // limit of 0. Between checks the event loop runs for 10 ms, which lets timers, replies and
    // queued signals of the dialogs make progress. The condition may have side effects; the code
    // button helper clicks inside it.
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

void Shot(QWidget *w, const std::string &name)
{
    w->grab().save(QString::fromStdString(gui_test::ArtifactDir() + name));
}

// Runs fn on the first visible top-level T once it shows (also inside a
// modal run), for up to kWaitMs, until the returned handle goes away.
using Watch = std::shared_ptr<QTimer>;
// Polls with a timer instead of waiting, because a modal dialog blocks the calling test in a
// nested event loop, where a timer still fires. The caller must therefore create the watch before
// the call that opens the dialog and keep the handle until that call is over; a discarded handle
// stops the watch at once.
template <typename T>
Watch WhenShown(const std::function<void(T *)> &fn)
{
    // The timer is deleted through the event loop, as the last handle may be released while the
    // timer's own timeout is being delivered.
    Watch timer(new QTimer, [](QTimer *t) {
        t->stop();
        t->deleteLater();
    });
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QTimer *raw = timer.get();
    // The connection holds the raw pointer. Holding the shared handle would make the timer keep
    // itself alive, and dropping the caller's handle would no longer stop anything.
    QObject::connect(raw, &QTimer::timeout, [raw, fn, started]() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *t = qobject_cast<T *>(w);
            if (t != nullptr && t->isVisible()) {
                // Stopped before the callback, which may itself run an event loop by clicking or
                // closing something; otherwise the next tick could call it a second time for the
                // same window.
                raw->stop();
                fn(t);
                return;
            }
        }
        // Running out of time reports nothing by itself. The callback just never runs, and the
        // test notices through what the callback should have recorded.
        if (started->elapsed() > kWaitMs) {
            raw->stop();
        }
    });
    raw->start(20);
    return timer;
}

// Records the result pages the collection dialog shows and closes each
// (the wait page is left running).
struct PageWatch {
    std::vector<int> pages;
    std::string shot;
    Watch watch;
    // Context of the pending steps: they end with the watch.
    QObject context;
    // Each watch fires once, so this re-arms itself after every page and collects a sequence of
    // pages. On a wait page it looks again 20 ms later; on a result page it lets 50 ms pass for
    // painting, records the page, closes it and starts over. The steps capture this object, so it
    // must stay where it was made.
    void Arm()
    {
        watch = WhenShown<CollectLogDialog>([this](CollectLogDialog *shown) {
            QPointer<CollectLogDialog> d(shown);
            if (d->logTips() == LOG_TIPS_START || d->logTips() == LOG_TIPS_UPLOAD_COLLECT) {
                // Re-armed from a later event and not from within the callback, because arming
                // replaces the handle of the watch that is calling.
                QTimer::singleShot(20, &context, [this]() { Arm(); });
                return;
            }
            QTimer::singleShot(50, &context, [this, d]() {
                // The dialog can be destroyed during the 50 ms. Nothing re-arms the watch in that
                // case, so recording ends there.
                if (d.isNull()) {
                    return;
                }
                pages.push_back(d->logTips());
                if (!shot.empty()) {
                    Shot(d, shot + "-page-" + std::to_string(d->logTips()) + ".png");
                }
                // Closed before the watch is armed again, so the same showing of a page is not
                // recorded twice.
                d->reject();
                QTimer::singleShot(20, &context, [this]() { Arm(); });
            });
        });
    }
};

std::string Text(const QString &s)
{
    return s.toStdString();
}

QString Uuid()
{
    // Fetched from the singleton on every call, since one test releases the instance and a kept
    // reference would dangle.
    return Config::GetInstance()->getDataConfig().uuid;
}

// A fresh dialog shown as the main window shows it, the service's records
// marked.
class UploadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, while TearDown still runs and then resets
        // an empty pointer.
        ASSERT_TRUE(Service::Get().Start()) << "the report service did not start";
        // The service outlives the single test. Empty answers drop those of the test before, and
        // the new mark hides its requests, so each test starts with an empty Since().
        Service::Get().Answer(QJsonObject());
        Service::Get().Mark();
        // The program sets its style sheet before any window exists.
        qApp->setStyleSheet(gui_test::AppStyleSheet());
        dialog = std::make_unique<UploadingLogsDialog>(nullptr);
    }
    void TearDown() override
    {
        dialog.reset();
        // Lets the event loop deliver the deletions that closing the dialog has deferred, so they
        // do not run in the next test.
        QTest::qWait(1);
    }
    void Show()
    {
        dialog->initInputAcc();
        dialog->showDialog();
        // A fatal assertion in a helper leaves just the helper, which is why callers wrap Show()
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
    }
    Ui::uploadinglogsdialogClass *ui() { return dialog->form(); }
    // Clicks the code button once the previous click's 3000 ms guard is over.
    bool ClickCodeButton()
    {
        // The guard shows itself through its log line alone: if the count grew, the click was
        // swallowed and another follows 100 ms later; if it stayed the same, the click got
        // through. A click on a disabled button logs nothing either and would count as a success,
        // so the phone field must be filled first.
        return Until([this]() {
            const int guarded = log.Count("isFastClickGetVerCode!");
            QTest::mouseClick(ui()->pushbuttonGetVerCode, Qt::LeftButton);
            if (log.Count("isFastClickGetVerCode!") == guarded) {
                return true;
            }
            QTest::qWait(100);
            return false;
        });
    }

    std::unique_ptr<UploadingLogsDialog> dialog;
    gui_test::MessageCapture log;
};

// The three POST requests carry the fixed headers in order, their own
// token header and compact JSON bodies; the probe is an empty object.
TEST_F(UploadDialogTest, PostsCarryTheirHeadersAndBodies)
{
    QJsonObject answers;
    answers.insert(ApiPath("verifycode"), Reply(400, QStringLiteral("{}")));
    answers.insert(ApiPath("event/status"), Reply(200, QStringLiteral("{}")));
    Service::Get().Answer(answers);

    QByteArray probe("{\"sn\":\"\",\"type\":\"\",\"phoneNumber\":\"\"}");
    EXPECT_EQ(dialog->checkNetWork(probe), 400) << "a reachable service answers the probe with 400";
    EXPECT_TRUE(dialog->checkEventStates(2));
    const std::vector<Request> seen = Service::Get().Since();
    // Fatal, because the checks below index both requests.
    ASSERT_EQ(seen.size(), 2u);

    for (const Request &r : seen) {
        EXPECT_EQ(Text(r.method), "POST");
        // Presence is checked apart from the value: header() returns null for a missing header,
        // and converted to text that equals the empty value expected on the next line.
        ASSERT_TRUE(r.hasHeader(QStringLiteral("X-Request-ID"))) << Text(r.path);
        EXPECT_EQ(Text(r.header(QStringLiteral("X-Request-ID"))), "");
        EXPECT_EQ(Text(r.header(QStringLiteral("Accept-Language"))), "en-US");
        EXPECT_EQ(Text(r.header(QStringLiteral("Content-Type"))), "application/json");
        // Works as a test of compactness because none of the values sent here contains a space.
        EXPECT_FALSE(r.body.contains(' ')) << "compact JSON: " << r.body.toStdString();
        // In the order set: the id, the language, the type.
        QStringList order;
        for (const auto &h : r.headers) {
            // Header names are case-insensitive, so they are lowered before their positions are
            // compared.
            order << h.first.toLower();
        }
        EXPECT_LT(order.indexOf(QStringLiteral("x-request-id")), order.indexOf(QStringLiteral("accept-language")));
        EXPECT_LT(order.indexOf(QStringLiteral("accept-language")), order.indexOf(QStringLiteral("content-type")));
    }
    EXPECT_EQ(Text(seen[0].path), Text(ApiPath("verifycode")));
    EXPECT_EQ(seen[0].body, probe);
    EXPECT_FALSE(seen[0].hasHeader(QStringLiteral("X-Access-Token")));

    EXPECT_EQ(Text(seen[1].path), Text(ApiPath("event/status")));
    // The token is the uuid, a colon and the token from the fault report's answer. No fault report
    // has been filed here, so nothing follows the colon; the end-to-end test sees "uuid:tok-1".
    EXPECT_EQ(Text(seen[1].header(QStringLiteral("X-Access-Token"))), Text(Uuid() + QStringLiteral(":")));
    const QJsonObject status = seen[1].json();
    EXPECT_EQ(Text(status.value(QStringLiteral("sn")).toString()), Text(Uuid()));
    EXPECT_EQ(Text(status.value(QStringLiteral("eventType")).toString()), "PONTIVAR_REPORT");
    EXPECT_TRUE(status.value(QStringLiteral("status")).isDouble()) << "status is a number";
    EXPECT_EQ(status.value(QStringLiteral("status")).toInt(), 2);
    EXPECT_EQ(Text(status.value(QStringLiteral("desc")).toString()), "");
    EXPECT_EQ(Uuid().size(), 32);
}

// The verification-code wait: each answer's status, 0 for an answer that
// comes after 3000 ms (the request is aborted, the late answer is not
// taken) and for a service whose certificate the report CA does not sign.
TEST_F(UploadDialogTest, VerifyCodeStatusIsTheAnswersOrZero)
{
    // The late case delays its answer by 3600 ms, 600 ms past the limit, so its status 200 must
    // come out as 0. The second case shows that a 400 is passed on as it is and not turned into a
    // failure.
    struct Case {
        const char *name;
        int status;
        int delayMs;
        bool foreignCa;
        int expected;
    } cases[] = {
        {"sent", 200, 0, false, 200},
        {"probe answered", 400, 0, false, 400},
        {"late answer", 200, 3600, false, 0},
        {"certificate of another CA", 200, 0, true, 0},
    };
    const QString caPath = UploadingLogsDialog::caFolder() + kCertName;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject answers;
        answers.insert(ApiPath("verifycode"), Reply(c.status, QStringLiteral("{}"), c.delayMs));
        Service::Get().Answer(answers);
        if (c.foreignCa) {
            // The new CA did not sign the service's certificate, so the TLS handshake has to fail
            // although the service is running and would answer 200.
            const report_test::Pem other = report_test::MakeCert("Other CA", -60, 86400, true, 99);
            nuvi::testing::WriteFile(caPath.toStdString(), other.cert);
        }
        // A window of its own: no connection verified before is reused.
        UploadingLogsDialog fresh(nullptr);
        QByteArray body("{}");
        // Not fatal on purpose: a wrong status must still reach the lines that put the service's
        // CA back, or the later cases and tests could not connect.
        EXPECT_EQ(fresh.checkNetWork(body), c.expected);
        if (c.foreignCa) {
            nuvi::testing::WriteFile(caPath.toStdString(), Service::Get().ca().cert);
        }
        if (c.delayMs > 0) {
            EXPECT_TRUE(fresh.lastAnswer().isEmpty()) << "no late body kept";
        }
    }
}

// An upload address that is not https on the service's own host is refused
// before any byte is sent (and before the package is opened).
TEST_F(UploadDialogTest, UploadGoesOnlyToTheServicesHostOverHttps)
{
    const Service &s = Service::Get();
    const QString port = QString::number(s.port());
    // Each entry departs from the accepted form in one respect: the scheme, another loopback
    // address, a host name in place of the address, or no address at all. In the one with "@", the
    // text before the sign is user information, so the host is 127.0.0.2. "localhost" is refused
    // although it may lead to the same machine, which means the host is compared as written and
    // not as resolved.
    const QStringList refused = {
        QStringLiteral("http://127.0.0.1:%1/upload/a.zip").arg(port),
        QStringLiteral("https://127.0.0.2:%1/upload/a.zip").arg(port),
        QStringLiteral("https://localhost:%1/upload/a.zip").arg(port),
        QStringLiteral("https://evil.example@127.0.0.2:%1/upload/a.zip").arg(port),
        QStringLiteral("ftp://127.0.0.1:%1/upload/a.zip").arg(port),
        QString(),
    };
    for (const QString &url : refused) {
        SCOPED_TRACE(Text(url));
        log.Clear();
        EXPECT_FALSE(dialog->sendLogsToManger(url));
        EXPECT_TRUE(log.Contains("upload address refused"));
        // The message for a package that cannot be opened marks how far the call got; its absence
        // shows that the address was judged first.
        EXPECT_FALSE(log.Contains("QFile OPEN Filed")) << "refused before the package is opened";
    }
    EXPECT_TRUE(Service::Get().Since().empty()) << "nothing reached the service";

    // The service's own host: the package (none here) is opened first.
    log.Clear();
    // Also false, but for another reason: the address passes and the call ends at the missing
    // package. The log line tells the two outcomes apart.
    EXPECT_FALSE(dialog->sendLogsToManger(s.url(QStringLiteral("/upload/a.zip"))));
    EXPECT_TRUE(log.Contains("QFile OPEN Filed"));
}

// The CA package download: stored only for a non-empty body without error
// over https.
TEST_F(UploadDialogTest, DownloadStoresOnlyAUsableBody)
{
    // "logged" is a message that must appear, or null when none is required. "https" false keeps
    // host and port and changes the scheme alone.
    struct Case {
        const char *name;
        int status;
        const char *body;
        bool https;
        bool stored;
        const char *logged;
    } cases[] = {
        {"package", 200, "PK-package", true, true, nullptr},
        {"empty body", 200, "", true, false, "m_reply is bad"},
        {"error status", 500, "oops", true, false, " download Filed "},
        {"plain http", 200, "PK-package", false, false, " download Filed "},
    };
    nuvi::testing::TempDir tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject answers;
        answers.insert(QStringLiteral("/ca/package.zip"), Reply(c.status, QString::fromLatin1(c.body)));
        Service::Get().Answer(answers);
        // Marked for each case, so the request count below belongs to this download alone.
        Service::Get().Mark();
        log.Clear();
        QString url = Service::Get().url(QStringLiteral("/ca/package.zip"));
        if (!c.https) {
            url.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        }
        // Each case has a target file of its own, so a file stored by an earlier case cannot make
        // a later one look stored.
        QString path = QString::fromStdString(tmp.path() + "/" + c.name);
        dialog->downloadCertInfo(url, path);
        EXPECT_EQ(QFile::exists(path), c.stored);
        if (c.stored) {
            EXPECT_EQ(nuvi::testing::ReadFile(path.toStdString()), c.body);
            const std::vector<Request> seen = Service::Get().Since();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(Text(seen[0].method), "GET");
            EXPECT_EQ(Text(seen[0].header(QStringLiteral("Content-Type"))), "text/plain");
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        if (!c.https) {
            // The answer for this path would be a usable 200, so the missing file must come from
            // the plain address and not from the service's reply.
            EXPECT_TRUE(Service::Get().Since().empty());
        }
    }
}

// Each error body gives its page: the code request's and the fault
// report's result codes, the first match in the order 006, 008, 007.
TEST_F(UploadDialogTest, EachErrorBodyGivesItsPage)
{
    // The codes are found wherever they stand in the body: the sixth case carries them under the
    // keys a, b and c in the order 007, 008, 006 and still gives the page for 006. Without 006 the
    // page for 008 wins over 007. A body without a known code falls back to the network page for
    // the fault report and to "not obtained" for the code request.
    struct Case {
        const char *path;
        const char *body;
        int page;
    } cases[] = {
        {"verifycode", "{\"code\":\"000002013\"}", LOG_TIPS_CODE_TOO_FREQUENT},
        {"verifycode", "{\"code\":\"000002099\"}", LOG_TIPS_CODE_NOT_OBTAINED},
        {"inactivefaultreport", "{\"code\":\"000002006\"}", LOG_TIPS_CODE_WRONG},
        {"inactivefaultreport", "{\"code\":\"000002008\"}", LOG_TIPS_CODE_TOO_MANY},
        {"inactivefaultreport", "{\"code\":\"000002007\"}", LOG_TIPS_CODE_EXPIRED},
        {"inactivefaultreport", "{\"a\":\"000002007\",\"b\":\"000002008\",\"c\":\"000002006\"}", LOG_TIPS_CODE_WRONG},
        {"inactivefaultreport", "{\"a\":\"000002007\",\"b\":\"000002008\"}", LOG_TIPS_CODE_TOO_MANY},
        {"inactivefaultreport", "{}", LOG_TIPS_NETWORK_FAILED},
    };
    ASSERT_NO_FATAL_FAILURE(Show());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        QJsonObject answers;
        answers.insert(ApiPath(c.path), Reply(400, QString::fromLatin1(c.body)));
        Service::Get().Answer(answers);
        Service::Get().Mark();
        // A new watch per case starts with an empty list; it is armed before the request because
        // the page may open while the request call is still running.
        PageWatch watch;
        watch.shot = std::string("error-") + c.path + "-" + std::to_string(c.page);
        watch.Arm();
        // The code request is driven through its button, the fault report by a direct call. The
        // click goes through the helper, since the two code cases follow each other faster than
        // the 3000 ms guard allows.
        if (std::string(c.path) == "verifycode") {
            QTest::keyClicks(ui()->lineEditPhone, QStringLiteral("13800138000"));
            ASSERT_TRUE(ClickCodeButton());
        } else {
            EXPECT_FALSE(dialog->genZRPUrl());
        }
        ASSERT_TRUE(Until([&]() { return !watch.pages.empty(); }));
        EXPECT_EQ(watch.pages, std::vector<int>{c.page});
        // The next case types its number from an empty field; typed onto a full one, the digits
        // would be refused at the 11-digit limit.
        ui()->lineEditPhone->clear();
        const std::vector<Request> seen = Service::Get().Since();
        ASSERT_EQ(seen.size(), 1u) << "no further request after an error";
    }
}

// Inputs: the description's limit and counter, the phone field's digits
// and length, the buttons' states as the fields fill and empty.
TEST_F(UploadDialogTest, InputsFollowTheirRules)
{
    ASSERT_NO_FATAL_FAILURE(Show());
    // One character over the limit: the 501st is dropped, the counter reads 500/500 and the cursor
    // ends up behind the last character kept.
    ui()->textEditDescriptionData->setPlainText(QString(501, QLatin1Char('x')));
    EXPECT_EQ(ui()->textEditDescriptionData->toPlainText().size(), 500);
    EXPECT_EQ(Text(ui()->labelDataSize->text()), "500/500");
    EXPECT_EQ(ui()->textEditDescriptionData->textCursor().position(), 500);

    EXPECT_FALSE(ui()->pushbuttonGetVerCode->isEnabled()) << "blocked after the reset";
    EXPECT_FALSE(ui()->pushButtonUploadingLogs->isEnabled());
    // Without the letters this is 12345678901234, 14 digits, of which the first 11 stay. Typed key
    // by key, since setText on a QLineEdit does not go through a validator.
    QTest::keyClicks(ui()->lineEditPhone, QStringLiteral("12ab345678901234"));
    EXPECT_EQ(Text(ui()->lineEditPhone->text()), "12345678901") << "digits only, at most 11";
    EXPECT_TRUE(ui()->pushbuttonGetVerCode->isEnabled());
    EXPECT_TRUE(ui()->pushbuttonGetVerCode->styleSheet().contains(QStringLiteral("#0D94FF")));
    ui()->lineEditPhone->selectAll();
    QTest::keyClick(ui()->lineEditPhone, Qt::Key_Backspace);
    EXPECT_FALSE(ui()->pushbuttonGetVerCode->isEnabled()) << "an empty phone field blocks the button";
    EXPECT_TRUE(ui()->pushbuttonGetVerCode->styleSheet().contains(QStringLiteral("#CCCCCC")));

    // The "x" is dropped, leaving three digits, so exactly three Backspaces empty the field and
    // turn the upload button off again. The button follows the code field here while the phone
    // field is empty.
    QTest::keyClicks(ui()->lineEditVerCode, QStringLiteral("12x3"));
    EXPECT_EQ(Text(ui()->lineEditVerCode->text()), "123");
    EXPECT_TRUE(ui()->pushButtonUploadingLogs->isEnabled());
    QTest::keyClick(ui()->lineEditVerCode, Qt::Key_Backspace);
    QTest::keyClick(ui()->lineEditVerCode, Qt::Key_Backspace);
    QTest::keyClick(ui()->lineEditVerCode, Qt::Key_Backspace);
    EXPECT_FALSE(ui()->pushButtonUploadingLogs->isEnabled());
    // A rescale keeps the disabled button grey.
    static_cast<QZDialog *>(dialog.get())->resizeWindow();
    EXPECT_TRUE(ui()->pushButtonUploadingLogs->styleSheet().contains(QStringLiteral("#CCCCCC")));
    Shot(dialog.get(), "upload-dialog-inputs.png");
}

// The code button: a 10-digit number shows the error line and sends
// nothing; a sent code starts the countdown at 59 and a second click
// within 3000 ms sends nothing.
TEST_F(UploadDialogTest, CodeButtonChecksTheNumberAndCountsDown)
{
    QJsonObject answers;
    answers.insert(ApiPath("verifycode"), Reply(200, QStringLiteral("{}")));
    Service::Get().Answer(answers);
    ASSERT_NO_FATAL_FAILURE(Show());
    // Ten digits enable the button, as any non-empty number does; the length is judged when it is
    // clicked.
    QTest::keyClicks(ui()->lineEditPhone, QStringLiteral("1380013800"));
    QTest::mouseClick(ui()->pushbuttonGetVerCode, Qt::LeftButton);
    EXPECT_TRUE(ui()->labelPhoneErrorTips->isVisible());
    EXPECT_TRUE(Service::Get().Since().empty());
    Shot(dialog.get(), "upload-dialog-phone-error.png");

    // Appended to the ten digits already there, which makes 13800138000 with the required 11.
    QTest::keyClicks(ui()->lineEditPhone, QStringLiteral("0"));
    ASSERT_TRUE(ClickCodeButton());
    EXPECT_FALSE(ui()->labelPhoneErrorTips->isVisible());
    // The counter rests at 60 and has already taken its first step when the click returns.
    EXPECT_EQ(Text(ui()->pushbuttonGetVerCode->text()), "Send Again in 59 s");
    EXPECT_FALSE(ui()->lineEditPhone->isEnabled());
    EXPECT_EQ(Text(ui()->lineEditVerCode->placeholderText()), "Verification code sent successfully");
    // The running countdown disables the button, and a disabled button would ignore the click.
    // Enabling it by force lets the click through to the time guard, which is what has to stop it
    // here.
    dialog->findChild<QPushButton *>(QStringLiteral("pushbuttonGetVerCode"))->setEnabled(true);
    QTest::mouseClick(ui()->pushbuttonGetVerCode, Qt::LeftButton);
    EXPECT_TRUE(log.Contains("isFastClickGetVerCode!"));
    const std::vector<Request> seen = Service::Get().Since();
    // One request for three clicks: the first was stopped by the short number, the last by the
    // guard.
    ASSERT_EQ(seen.size(), 1u);
    const QJsonObject body = seen[0].json();
    EXPECT_EQ(Text(body.value(QStringLiteral("sn")).toString()), Text(Uuid()));
    EXPECT_EQ(Text(body.value(QStringLiteral("type")).toString()), "PONTIVAR_REPORT");
    EXPECT_EQ(Text(body.value(QStringLiteral("phoneNumber")).toString()), "13800138000");
    Shot(dialog.get(), "upload-dialog-countdown.png");
    // Closing stops the countdown.
    QTest::mouseClick(ui()->pushButtonExit, Qt::LeftButton);
    // 60 is the resting value, so the counter was reset and not just halted at its current second.
    EXPECT_EQ(dialog->countdown(), 60);
}

// The probe: 400 keeps the dialog; anything else shows page 9 over it,
// and OK on that page leaves the dialog open.
TEST_F(UploadDialogTest, ProbeKeepsOrShowsTheNetworkPage)
{
    ASSERT_NO_FATAL_FAILURE(Show());
    QJsonObject answers;
    // The probe carries empty fields, so a reachable service is expected to reject it; 400 is the
    // sign of success for this call.
    answers.insert(ApiPath("verifycode"), Reply(400, QStringLiteral("{}")));
    Service::Get().Answer(answers);
    dialog->verifyingNetwork();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(log.Contains("verifyingNetwork success show"));

    answers.insert(ApiPath("verifycode"), Reply(200, QStringLiteral("{}")));
    Service::Get().Answer(answers);
    PageWatch watch;
    watch.shot = "probe";
    // Must be armed before the call: the page opens inside it and would otherwise never be closed.
    watch.Arm();
    dialog->verifyingNetwork();
    // Compared without waiting, since verifyingNetwork returns only after the page has been
    // closed.
    EXPECT_EQ(watch.pages, std::vector<int>{LOG_TIPS_NETWORK_FAILED}) << "a 200 to the probe is not reachable";
    EXPECT_TRUE(dialog->isVisible());
}

// With no report service configured (tms-url empty or blank) the report
// says so in its own page before any request, and offers to save the logs
// here; with one configured it goes on without a page.
TEST_F(UploadDialogTest, NoServiceConfiguredSaysSoBeforeAnyRequest)
{
    // Writing the setting is not enough: the instance is released so that the next GetInstance()
    // builds a new one from the stored value. The assertion makes the lambda return early, so
    // callers check for a fatal failure.
    auto setHost = [](const QString &host) {
        ASSERT_TRUE(Config::GetInstance()->setSystemValue(QStringLiteral("tms-url"), host));
        Config::ReleaseInstance();
    };
    // A copy taken before the first change; it has to be written back below, or the tests that
    // follow would have no service.
    const QString host = Config::GetInstance()->getDataConfig().tmsUrl;
    ASSERT_FALSE(host.isEmpty());
    for (const char *none : {"", "  "}) {
        SCOPED_TRACE(std::string("tms-url \"") + none + "\"");
        ASSERT_NO_FATAL_FAILURE(setHost(QString::fromLatin1(none)));
        std::vector<int> pages;
        bool savable = false;
        // One watch per pass, as a watch fires once. It reads what it needs while the page is
        // visible, since the checks run after it has been closed.
        Watch watch = WhenShown<CollectLogDialog>([&](CollectLogDialog *d) {
            pages.push_back(d->logTips());
            savable = d->checkBoxSaveLog->isVisible();
            Shot(d, "no-report-service-page.png");
            d->reject();
        });
        log.Clear();
        EXPECT_FALSE(dialog->verifyingService());
        EXPECT_EQ(pages, std::vector<int>{LOG_TIPS_NO_REPORT_SERVICE});
        EXPECT_EQ(Text(dialog->collectLogDialog()->labelCollectInfo->text()), "No report service is configured.");
        EXPECT_TRUE(savable);
        EXPECT_TRUE(log.Contains("no report service is configured"));
        // The probe logs this line when it starts, so its absence together with the empty request
        // list shows that the report stopped before any network step.
        EXPECT_FALSE(log.Contains("checkNetWork start"));
        EXPECT_TRUE(Service::Get().Since().empty());
    }
    ASSERT_NO_FATAL_FAILURE(setHost(host));
    EXPECT_TRUE(dialog->verifyingService());
    EXPECT_FALSE(dialog->collectLogDialog()->isVisible());
}

// The report CA check before the dialog opens: a current certificate lets
// it open and is described in the settings; an expired or missing one
// asks in the certificate dialog, whose answer decides.
TEST_F(UploadDialogTest, CertificateCheckOpensOrAsks)
{
    // "from" and "to" are offsets from now in seconds: -86400 to -1 is a certificate that was
    // valid for a day until a second ago. "accept" has an effect only where the dialog appears, so
    // it is false for the current certificate.
    struct Case {
        const char *name;
        long from;
        long to;
        bool installed;
        bool accept;
        bool asked;
        bool opens;
    } cases[] = {
        {"valid from a second ago to next year", -1, 86400 * 365, true, false, false, true},
        {"expired a second ago, accepted", -86400, -1, true, true, true, true},
        {"expired a second ago, refused", -86400, -1, true, false, true, false},
        {"not installed", 0, 0, false, false, true, false},
    };
    const QString path = UploadingLogsDialog::caFolder() + kCertName;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and file are both cleared, so no case profits from the one before. With no name
        // stored, the check falls back to the built-in certificate name, as the stored name below
        // shows.
        Config::GetInstance()->setCertInfo(QCertInfo());
        QFile::remove(path);
        report_test::Pem cert;
        if (c.installed) {
            // The serial 0x0abcdef has a leading zero that does not survive: the three bytes ab,
            // cd and ef are printed with colons between them.
            cert = report_test::MakeCert("Report CA", c.from, c.to, true, 0x0abcdef);
            nuvi::testing::WriteFile(path.toStdString(), cert.cert);
        }
        bool asked = false;
        Watch watch = WhenShown<CertUpdateDialog>([&](CertUpdateDialog *d) {
            asked = true;
            Shot(d, std::string("cert-check-") + (c.installed ? "expired" : "missing") + ".png");
            if (c.accept) {
                d->accept();
            } else {
                d->reject();
            }
        });
        EXPECT_EQ(dialog->verifyingCertificates(), c.opens);
        // Tells a refusal from an opening that was never questioned; the return value alone would
        // not show whether the user was asked.
        EXPECT_EQ(asked, c.asked);
        const QCertInfo stored = Config::GetInstance()->getCertInfo();
        // Checked for the missing file too: the name is stored even when there is no certificate
        // to describe.
        EXPECT_EQ(Text(stored.certName), Text(kCertName));
        if (c.installed) {
            EXPECT_EQ(Text(stored.serialNumber), "ab:cd:ef") << "as the TLS library prints it";
            EXPECT_EQ(Text(stored.subjectDn), "Report CA");
            EXPECT_TRUE(stored.notAfter.isValid());
        }
    }
    // The cases leave no certificate behind that signs the service, so its CA is put back for the
    // tests that follow.
    nuvi::testing::WriteFile(path.toStdString(), Service::Get().ca().cert);
}

// A description like the installed one (serial in any notation) downloads
// nothing; another name downloads the package and installs its file; a
// name with a folder part or a missing address installs nothing.
TEST_F(UploadDialogTest, NewerCertificateIsDownloadedAndInstalled)
{
    // The installed certificate, described in the settings.
    const QString caFolder = UploadingLogsDialog::caFolder();
    nuvi::testing::WriteFile((caFolder + kCertName).toStdString(), Service::Get().ca().cert);
    // Clearing the description first makes the check read the installed file and describe it anew;
    // the result is the baseline the cases are derived from.
    Config::GetInstance()->setCertInfo(QCertInfo());
    ASSERT_TRUE(dialog->verifyingCertificates());
    const QCertInfo installed = Config::GetInstance()->getCertInfo();

    // The package: a zip with the new certificate at its top level.
    const report_test::Pem next = report_test::MakeCert("Report CA 2", -60, 86400 * 700, true, 0x77);
    nuvi::testing::TempDir tmp;
    const QString zip = QString::fromStdString(tmp.path() + "/package.zip");
    {
        // The writer has a scope of its own, so the zip is finished and closed before the service
        // hands it out.
        QZipWriter writer(zip);
        writer.addFile(QStringLiteral("NewReport_CA.pem"), QByteArray::fromStdString(next.cert));
        writer.close();
    }
    // Builds one certInfo entry as the service sends it. The times are converted to UTC first,
    // because the "+00:00" in the format is fixed text and would be wrong for local time. The
    // serial is passed separately so that a case can vary its notation alone.
    auto element = [](const QCertInfo &i, const QString &serial) {
        QJsonObject o;
        o.insert(QStringLiteral("certName"), i.certName);
        o.insert(QStringLiteral("serialNumber"), serial);
        o.insert(QStringLiteral("issuerDn"), i.issuerDn);
        o.insert(QStringLiteral("subjectDn"), i.subjectDn);
        o.insert(QStringLiteral("notBefore"),
                 i.notBefore.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'+00:00'")));
        o.insert(QStringLiteral("notAfter"),
                 i.notAfter.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'+00:00'")));
        return o;
    };
    QCertInfo fresh = installed;
    fresh.certName = QStringLiteral("NewReport_CA.pem");
    fresh.subjectDn = QStringLiteral("Report CA 2");
    // Differs from the usable description in the name alone, so whatever keeps it from being
    // installed must come from the "../" part.
    QCertInfo sneaky = fresh;
    sneaky.certName = QStringLiteral("../NewReport_CA.pem");
    // Turns a form like "ab:cd" into "ABCD", the same number in another notation, which must still
    // count as the same certificate.
    const QString upperSerial = installed.serialNumber.toUpper().remove(QLatin1Char(':'));
    // The case that installs something has to stay last: the others check that NewReport_CA.pem
    // does not exist, and a new certificate in the settings would change what they are compared
    // with. The name with a folder part is downloaded and then not installed, so its request count
    // is 1.
    struct Case {
        const char *name;
        QJsonObject cert;
        bool withUrl;
        bool downloads;
        const char *installs;  // file that must appear, or null
        const char *logged;
    } cases[] = {
        {"same certificate, upper-case serial", element(installed, upperSerial), true, false, nullptr,
         " need not download"},
        {"name with a folder part", element(sneaky, QStringLiteral("77")), true, true, nullptr, nullptr},
        {"no package address", element(fresh, QStringLiteral("77")), false, false, nullptr, " url  is null"},
        {"another certificate", element(fresh, QStringLiteral("77")), true, true, "NewReport_CA.pem", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject answer;
        if (c.withUrl) {
            answer.insert(QStringLiteral("downloadUrl"), Service::Get().url(QStringLiteral("/ca/package.zip")));
        }
        answer.insert(QStringLiteral("certInfo"), QJsonArray{c.cert});
        QJsonObject answers;
        answers.insert(ApiPath("event/status"), Reply(200, QString::fromUtf8(QJsonDocument(answer).toJson())));
        // The answer names the zip by its path, as binary content would not survive being passed
        // as the text of a body.
        QJsonObject file;
        file.insert(QStringLiteral("file"), zip);
        answers.insert(QStringLiteral("/ca/package.zip"), file);
        Service::Get().Answer(answers);
        // Fetches the description that genCertInfo() then works from, so the order matters. The
        // mark is set afterwards, which leaves the package download as the only request that can
        // be counted.
        ASSERT_TRUE(dialog->checkEventStates(0));
        Service::Get().Mark();
        log.Clear();
        dialog->genCertInfo();
        const std::vector<Request> seen = Service::Get().Since();
        EXPECT_EQ(seen.size(), c.downloads ? 1u : 0u);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        EXPECT_FALSE(QFileInfo::exists(caFolder + QStringLiteral("tmp"))) << "no unpack folder left";
        // The place the "../" name would lead to, one level above the CA folder.
        EXPECT_FALSE(QFileInfo::exists(caFolder + QStringLiteral("../NewReport_CA.pem")));
        if (c.installs != nullptr) {
            const QString target = caFolder + QString::fromLatin1(c.installs);
            EXPECT_EQ(nuvi::testing::ReadFile(target.toStdString()), next.cert);
            // Mode 0644: the owner reads and writes, group and others read. The two User flags are
            // Qt's view of the same rights for the current user, who owns the file.
            EXPECT_EQ(QFileInfo(target).permissions(),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup |
                          QFile::ReadOther);
            EXPECT_EQ(Text(Config::GetInstance()->getCertInfo().certName), "NewReport_CA.pem");
            EXPECT_EQ(Text(Config::GetInstance()->getCertInfo().serialNumber), "77");
        } else {
            EXPECT_FALSE(QFileInfo::exists(caFolder + QStringLiteral("NewReport_CA.pem")));
        }
    }
    // The next check looks at the new name.
    EXPECT_TRUE(dialog->verifyingCertificates());
    // Proves that the new file was read and not the old one, whose subject is different.
    EXPECT_EQ(Text(Config::GetInstance()->getCertInfo().subjectDn), "Report CA 2");
    // Removing the file and clearing the settings returns the later tests to the built-in name and
    // the service's own CA.
    QFile::remove(caFolder + QStringLiteral("NewReport_CA.pem"));
    Config::GetInstance()->setCertInfo(QCertInfo());
}

// The client log clean-up keeps the first 50 log files and removes every
// other file; it never follows a link out of the folder.
TEST_F(UploadDialogTest, CleanUpKeepsFiftyLogFiles)
{
    // The match looks beyond the last suffix, as "a.log1" and "crash.dmp.txt" count as logs. It
    // also respects case: "LOG.LOG" does not.
    struct Name {
        const char *name;
        bool log;
    } names[] = {
        {"a.log", true}, {"a.log1", true}, {"crash.dmp.txt", true}, {"core.dmp", true},
        {"notes.txt", true}, {"README", false}, {"shot.png", false}, {"LOG.LOG", false},
    };
    for (const Name &n : names) {
        EXPECT_EQ(dialog->isKeptLogFile(QStringLiteral("/x/") + QString::fromLatin1(n.name)), n.log) << n.name;
    }

    nuvi::testing::TempDir tmp;
    const std::string folder = tmp.path() + "/nuvilog";
    const std::string outside = tmp.path() + "/outside";
    QDir().mkpath(QString::fromStdString(folder + "/sub"));
    QDir().mkpath(QString::fromStdString(outside));
    // Even numbers go to the folder and odd ones to "sub", 30 each. Neither reaches 50 alone, so
    // the limit can only take effect if one count runs across both folders.
    for (int i = 0; i < 60; ++i) {
        nuvi::testing::WriteFile(folder + (i % 2 != 0 ? "/sub/" : "/") + std::to_string(i) + ".log", "x");
    }
    for (int i = 0; i < 5; ++i) {
        nuvi::testing::WriteFile(folder + "/" + std::to_string(i) + ".png", "x");
    }
    nuvi::testing::WriteFile(outside + "/keep.png", "x");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/link").c_str()), 0);
    int kept = 0;
    // The counter is passed in at 0 and carries the running total. It ends at the 60 log files
    // found, not at the 50 that remain.
    dialog->pruneClientLogs(QString::fromStdString(folder), kept);
    EXPECT_EQ(kept, 60) << "every log file counted";
    int logs = 0;
    int others = 0;
    // Both folders are added up because which 10 logs go depends on the order of the walk; the
    // test relies on the total alone.
    for (const std::string &dir : {folder, folder + "/sub"}) {
        for (const QString &name : QDir(QString::fromStdString(dir)).entryList(QDir::Files)) {
            (name.endsWith(QStringLiteral(".log")) ? logs : others)++;
        }
    }
    EXPECT_EQ(logs, 50);
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(nuvi::testing::FileExists(outside + "/keep.png")) << "the link was followed";
}

// problem.txt: the two fixed headings, the type's index and text, the
// description, nothing after it.
TEST_F(UploadDialogTest, ProblemFileHasItsFixedForm)
{
    QDir().mkpath(LogRoot() + QStringLiteral("/PontivarLog"));
    // The index appears in the file as "1." in front of the entry's text.
    ui()->comboBoxIssueType->setCurrentIndex(1);
    ui()->textEditDescriptionData->setPlainText(QStringLiteral("abc"));
    // An earlier file is in place, so the exact comparison below also shows that it is replaced
    // and not appended to.
    nuvi::testing::WriteFile((LogRoot() + QStringLiteral("/PontivarLog/problem.txt")).toStdString(), "old");
    EXPECT_TRUE(dialog->writeProblem());
    EXPECT_EQ(nuvi::testing::ReadFile((LogRoot() + QStringLiteral("/PontivarLog/problem.txt")).toStdString()),
              "问题类型:\n1.  Projection failed\n问题描述:\nabc");
    EXPECT_TRUE(log.Contains("problemFile Creation complete! length ="));
    // A problem.txt left here could end up in the package of a later test.
    QDir(LogRoot() + QStringLiteral("/PontivarLog")).removeRecursively();
}

// A problem report from the privacy consent to the result page: the
// service sees the probe, the code request, the fault report, event status
// 2, the archive by PUT and event status 0, in this order, each with its
// headers and body; the result page says the upload worked and the window
// closes with its inputs and staging folders cleared.
TEST_F(UploadDialogTest, ProblemReportEndToEnd)
{
    const QString nuvilog = LogRoot() + QStringLiteral("/nuvilog");
    QDir().mkpath(nuvilog);
    nuvi::testing::WriteFile((nuvilog + QStringLiteral("/Pontivar.log")).toStdString(), "client log line\n");
    // Not a log file, so the clean-up before packing must remove it; the inner package is checked
    // for it at the end.
    nuvi::testing::WriteFile((nuvilog + QStringLiteral("/stray.png")).toStdString(), "png");

    // Kept in a variable because the consent dialog blocks readPrivacy() until this callback ticks
    // the box and presses OK.
    Watch consent = WhenShown<privacyStatementdialog>([](privacyStatementdialog *d) {
        Shot(d, "e2e-privacy.png");
        d->checkBoxPrivacy->setChecked(true);
        QTest::mouseClick(d->pushButtonOK, Qt::LeftButton);
    });
    ASSERT_TRUE(dialog->readPrivacy(true));
    // The watch has fired and is stopped, so nobody would answer a second dialog; the call can
    // only come back true at once if none is shown.
    EXPECT_TRUE(dialog->readPrivacy(true)) << "consent is remembered";
    ASSERT_TRUE(dialog->verifyingCertificates());

    QJsonObject answers;
    // The same path serves the probe and the real code request. It answers 400 until the probe is
    // done and is switched to 200 below.
    answers.insert(ApiPath("verifycode"), Reply(400, QStringLiteral("{}")));
    Service::Get().Answer(answers);
    ASSERT_NO_FATAL_FAILURE(Show());
    dialog->verifyingNetwork();
    ASSERT_TRUE(dialog->isVisible());

    // The query is part of the recorded path, so the order check also shows that it reaches the
    // service unchanged.
    const QString uploadPath = QStringLiteral("/upload/report.zip?sig=1");
    QJsonObject report;
    report.insert(QStringLiteral("uploadUrl"), Service::Get().url(uploadPath));
    report.insert(QStringLiteral("authToken"), QStringLiteral("tok-1"));
    answers.insert(ApiPath("verifycode"), Reply(200, QStringLiteral("{}")));
    answers.insert(ApiPath("inactivefaultreport"), Reply(200, QString::fromUtf8(QJsonDocument(report).toJson())));
    answers.insert(ApiPath("event/status"), Reply(200, QStringLiteral("{}")));
    answers.insert(QStringLiteral("/upload/*"), Reply(200, QString()));
    Service::Get().Answer(answers);

    QTest::keyClicks(ui()->lineEditPhone, QStringLiteral("13800138000"));
    QTest::mouseClick(ui()->pushbuttonGetVerCode, Qt::LeftButton);
    ASSERT_EQ(Text(ui()->pushbuttonGetVerCode->text()), "Send Again in 59 s");
    QTest::keyClicks(ui()->lineEditVerCode, QStringLiteral("123456"));
    ui()->comboBoxIssueType->setCurrentIndex(1);
    ui()->textEditDescriptionData->setPlainText(QStringLiteral("abc"));
    Shot(dialog.get(), "e2e-filled.png");

    // Armed before the upload click. It passes over the wait page, which is why a second watch
    // takes that page's picture.
    PageWatch pages;
    pages.shot = "e2e";
    pages.Arm();
    Watch wait = WhenShown<CollectLogDialog>([](CollectLogDialog *d) { Shot(d, "e2e-wait-page.png"); });
    QTest::mouseClick(ui()->pushButtonUploadingLogs, Qt::LeftButton);
    // Both conditions are needed: the window closes after the result page has been dismissed, so
    // the recorded page alone would be too early for the checks on the cleared state.
    ASSERT_TRUE(Until([&]() { return !pages.pages.empty() && !dialog->isVisible(); }));
    EXPECT_EQ(pages.pages, std::vector<int>{LOG_TIPS_UPLOAD_OK});

    const std::vector<Request> seen = Service::Get().Since();
    std::vector<std::string> order;
    for (const Request &r : seen) {
        order.push_back(Text(r.method + QLatin1Char(' ') + r.path));
    }
    const std::string api = Text(ApiPath(""));
    // Fatal, since the checks below pick requests by position: 0 is the probe, 1 the code request,
    // 2 the fault report, 4 the archive, 3 and 5 the event status around it.
    ASSERT_EQ(order, (std::vector<std::string>{"POST " + api + "verifycode", "POST " + api + "verifycode",
                                               "POST " + api + "inactivefaultreport", "POST " + api + "event/status",
                                               "PUT " + Text(uploadPath), "POST " + api + "event/status"}));
    EXPECT_EQ(Text(seen[1].json().value(QStringLiteral("phoneNumber")).toString()), "13800138000");

    const Request &fault = seen[2];
    EXPECT_EQ(Text(fault.header(QStringLiteral("X-Auth-Token"))), "123456");
    EXPECT_EQ(Text(fault.header(QStringLiteral("Accept-Language"))), "en-US");
    const QJsonObject faultBody = fault.json();
    EXPECT_EQ(Text(faultBody.value(QStringLiteral("sn")).toString()), Text(Uuid()));
    EXPECT_EQ(Text(faultBody.value(QStringLiteral("type")).toString()), "PONTIVAR_REPORT");
    EXPECT_EQ(Text(faultBody.value(QStringLiteral("phoneNumber")).toString()), "13800138000");
    const QString logName = faultBody.value(QStringLiteral("file_name")).toString();
    // The name filed with the service has to be the one the dialog keeps, for instance
    // PontivarLog_2027-01-02_03_04_05_678.
    EXPECT_EQ(logName, dialog->logName());
    EXPECT_TRUE(QRegExp(QStringLiteral("PontivarLog_\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}")).exactMatch(logName))
        << Text(logName);

    // Status 2 goes out before the archive and 0 after it. Both carry the token from the fault
    // report's answer behind the uuid.
    for (int i : {3, 5}) {
        EXPECT_EQ(Text(seen[i].header(QStringLiteral("X-Access-Token"))), Text(Uuid() + QStringLiteral(":tok-1")));
        EXPECT_EQ(seen[i].json().value(QStringLiteral("status")).toInt(), i == 3 ? 2 : 0);
    }

    // The archive: the package folder with the log package and problem.txt.
    const Request &put = seen[4];
    EXPECT_EQ(Text(put.header(QStringLiteral("Content-Type"))), "text/plain");
    // The upload address gets neither the verification code nor the access token.
    EXPECT_FALSE(put.hasHeader(QStringLiteral("X-Auth-Token")));
    EXPECT_FALSE(put.hasHeader(QStringLiteral("X-Access-Token")));
    nuvi::testing::TempDir tmp;
    const std::string archive = tmp.path() + "/put.zip";
    nuvi::testing::WriteFile(archive, put.body.toStdString());
    QZipReader reader(QString::fromStdString(archive));
    QStringList entries;
    for (const QZipReader::FileInfo &f : reader.fileInfoList()) {
        entries << f.filePath;
    }
    EXPECT_EQ(reader.fileData(QStringLiteral("problem.txt")).toStdString(),
              "问题类型:\n1.  Projection failed\n问题描述:\nabc");
    // The archive holds a second zip, which is written to a file of its own because the reader is
    // opened by path. The anchored pattern accepts it at the top level of the archive.
    const QStringList packages = entries.filter(QRegExp(QStringLiteral("^PontivarLog_.*\\.zip$")));
    ASSERT_EQ(packages.size(), 1) << Text(entries.join(QLatin1Char(' ')));
    const std::string inner = tmp.path() + "/inner.zip";
    nuvi::testing::WriteFile(inner, reader.fileData(packages.first()).toStdString());
    QZipReader package(QString::fromStdString(inner));
    EXPECT_EQ(package.fileData(QStringLiteral("nuvilog/Pontivar.log")).toStdString(), "client log line\n");
    // fileData gives an empty array for an entry that does not exist, and the file was written
    // with content, so empty means that it was left out.
    EXPECT_TRUE(package.fileData(QStringLiteral("nuvilog/stray.png")).isEmpty()) << "pruned before packing";

    EXPECT_FALSE(QFileInfo::exists(LogRoot() + QStringLiteral("/PontivarLog")));
    EXPECT_FALSE(QFileInfo::exists(LogRoot() + QStringLiteral("/PontivarLog2Upload")));
    EXPECT_TRUE(ui()->lineEditPhone->text().isEmpty());
    EXPECT_TRUE(ui()->lineEditVerCode->text().isEmpty());
    // Back at the resting value, although the code request had started the countdown.
    EXPECT_EQ(dialog->countdown(), 60);
}

// A failed transfer still sends event status 2 and 0, in this order, and
// shows the failure page with the dialog left open.
TEST_F(UploadDialogTest, FailedTransferStillAnnouncesTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(Show());
    QJsonObject report;
    report.insert(QStringLiteral("uploadUrl"), Service::Get().url(QStringLiteral("/upload/r.zip")));
    report.insert(QStringLiteral("authToken"), QStringLiteral("tok-2"));
    QJsonObject answers;
    answers.insert(ApiPath("inactivefaultreport"), Reply(200, QString::fromUtf8(QJsonDocument(report).toJson())));
    answers.insert(ApiPath("event/status"), Reply(200, QStringLiteral("{}")));
    answers.insert(QStringLiteral("/upload/*"), Reply(500, QStringLiteral("full")));
    Service::Get().Answer(answers);
    // One digit is enough to enable the upload button; neither the phone number nor a code request
    // is needed for that.
    QTest::keyClicks(ui()->lineEditVerCode, QStringLiteral("1"));
    PageWatch pages;
    pages.shot = "transfer-failed";
    pages.Arm();
    QTest::mouseClick(ui()->pushButtonUploadingLogs, Qt::LeftButton);
    // No wait for requests is needed afterwards: the page comes last, so the closing event status
    // is already recorded when it shows.
    ASSERT_TRUE(Until([&]() { return !pages.pages.empty(); }));
    EXPECT_EQ(pages.pages, std::vector<int>{LOG_TIPS_UPLOAD_FAILED});
    EXPECT_TRUE(dialog->isVisible());
    std::vector<std::string> order;
    for (const Request &r : Service::Get().Since()) {
        order.push_back(Text(r.method + QLatin1Char(' ') + r.path));
    }
    const std::string api = Text(ApiPath(""));
    EXPECT_EQ(order, (std::vector<std::string>{"POST " + api + "inactivefaultreport", "POST " + api + "event/status",
                                               "PUT /upload/r.zip", "POST " + api + "event/status"}));
}

// A log package that cannot be written (its staging copy on a full file
// system) stops the report: the collection window shows the failure and
// nothing is filed or sent.
TEST_F(UploadDialogTest, AFailedCollectionSendsNothing)
{
    // 13 files of 24 KiB are 319488 bytes, nearly five times the 65536 bytes of the file system
    // below. The content is random, so compression cannot make it fit.
    for (int i = 0; i < 13; ++i) {
        support_test::WriteRandom((LogRoot() + QStringLiteral("/nuvilog/sdk/part%1.log").arg(i)).toStdString(),
                                  24 * 1024, i);
    }
    support_test::SmallFs full((LogRoot() + QStringLiteral("/tmplog")).toStdString(), 65536);
    // The constructor records a failure but cannot end the test, so this must. Without the mount
    // the collection would succeed and a real report would be sent.
    ASSERT_TRUE(full.mounted());
    ASSERT_NO_FATAL_FAILURE(Show());
    QTest::keyClicks(ui()->lineEditVerCode, QStringLiteral("1"));
    QTest::mouseClick(ui()->pushButtonUploadingLogs, Qt::LeftButton);
    CollectLogDialog *collect = dialog->collectLogDialog();
    // Both are asked for: the page number says what failed, the visibility that the user gets to
    // see it.
    ASSERT_TRUE(Until([&]() { return collect->logTips() == LOG_TIPS_COLLECT_FAILED && collect->isVisible(); }));
    Shot(collect, "collection-failed.png");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Service::Get().Since().empty());
    EXPECT_FALSE(QFileInfo::exists(LogRoot() + QStringLiteral("/PontivarLog2Upload")));
    EXPECT_TRUE(QDir(LogRoot() + QStringLiteral("/PontivarLog")).entryList({QStringLiteral("PontivarLog_*.zip")}).empty());
    // Dismisses the failure window before the mount goes away at the end of the body; the dialog
    // itself lives on until TearDown.
    QTest::mouseClick(collect->pushButtonOK, Qt::LeftButton);
    QDir(LogRoot() + QStringLiteral("/nuvilog/sdk")).removeRecursively();
}

// Destroying the window while its collection worker runs joins the
// worker: the run ends with its package, nothing is left running.
TEST_F(UploadDialogTest, ClosingDuringACollectionJoinsTheWorker)
{
    const QString nuvilog = LogRoot() + QStringLiteral("/nuvilog");
    QDir().mkpath(nuvilog);
    // 40 MiB (40 << 20 bytes) give the worker enough to do that it is still running when the
    // window is closed a moment later.
    nuvi::testing::WriteFile((nuvilog + QStringLiteral("/big.log")).toStdString(), std::string(40 << 20, 'l'));
    // Starts without packages, so the single one counted at the end must come from this run.
    QDir(LogRoot() + QStringLiteral("/PontivarLog")).removeRecursively();
    ASSERT_NO_FATAL_FAILURE(Show());
    // Starts the collection directly, with the page the upload uses, and so needs no code and
    // files no report.
    dialog->collectLogDialog()->setLogTips(LOG_TIPS_UPLOAD_COLLECT);
    dialog->collectLogDialog()->collectingLogsFun(0);
    // A QPointer becomes null when its object is deleted, which lets the test see the worker's end
    // without owning it. It has to be taken before the window is destroyed.
    QPointer<ColLogThread> worker(dialog->collectLogDialog()->worker());
    ASSERT_FALSE(worker.isNull());
    // Hides the window and leaves the worker to run; the join happens on destruction.
    QTest::mouseClick(ui()->pushButtonExit, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    // No event loop runs between the reset and this check, so a worker merely scheduled for later
    // deletion would still be seen here.
    EXPECT_TRUE(worker.isNull()) << "the worker went with the window";
    const QStringList packages =
        QDir(LogRoot() + QStringLiteral("/PontivarLog")).entryList({QStringLiteral("PontivarLog_*.zip")});
    EXPECT_EQ(packages.size(), 1) << "the run ended before the window went";
    QFile::remove(nuvilog + QStringLiteral("/big.log"));
}

}  // namespace

GUI_TEST_MAIN()
