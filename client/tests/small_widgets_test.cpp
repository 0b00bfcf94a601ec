// Common methods and small widgets under a real X server (Xvfb): file
// removal, the URL opener through a stand-in "xdg-open" placed first on
// PATH, the upload decision per time zone and UI language (each case a child
// of this program started with TZ and LANGUAGE set; Qt reads the UI language
// once per process, LANGUAGE first), the rich label, the screen status relay
// and certificate expiry on certificates that openssl makes with chosen
// dates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include "commen_method.h"
#include "gui_test_support.h"
#include "test_home.h"
#include "nuvi_testing.h"
#include "qz_dialog.h"
#include "small_widgets.h"

namespace {

using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

using gui_test::InChild;
using gui_test::kChildEnv;
// The child writes its answer to the file this variable names, because its exit status already
// tells whether its cases passed.
constexpr const char *kOutEnv = "GUI_TEST_OUT";


// Takes a raw wait status, which holds an exit code only after a normal exit, so WIFEXITED is
// tested first. The ASSERT leaves this helper alone; the calling test goes on with its next case.
void ExpectChildPassed(int status, const std::string &what)
{
    ASSERT_TRUE(WIFEXITED(status)) << what << ": child ended with status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << what << ": a case failed in the child (its output is above)";
}

// Returns void because a gtest ASSERT needs that. Without the execute bit a search along PATH
// would pass the script over.
void WriteScript(const std::string &path, const std::string &body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(0, chmod(path.c_str(), 0755));
}

// PATH with dir first, restored at the end of the scope.
class PathFirst {
public:
    // With dir "/tmp/a" and PATH "/usr/bin" the result is "/tmp/a:/usr/bin"; with alone set it is
    // "/tmp/a", and the system's own programs are out of reach. The change holds for the whole
    // process and for programs it starts. saved_ is filled before the body overwrites PATH.
    explicit PathFirst(const std::string &dir, bool alone = false) : saved_(qgetenv("PATH"))
    {
        const std::string path = alone ? dir : dir + ":" + saved_.toStdString();
        qputenv("PATH", QByteArray::fromStdString(path));
    }
    // Objects that overlap must end in reverse order of their making, or an older value would be
    // put back last.
    ~PathFirst() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

// --- deleteFileFiter ------------------------------------------------------------

TEST(CommonMethods, DeleteFileFiter)
{
    // The link below points at "outside", whose file "keep" shows whether a removal went through
    // the link to its target.
    TempDir tmp;
    const std::string outside = tmp.file("outside");
    mkdir(outside.c_str(), 0755);
    WriteFile(outside + "/keep", "k");
    WriteFile(tmp.file("file"), "f");
    mkdir(tmp.file("tree").c_str(), 0755);
    mkdir(tmp.file("tree/sub").c_str(), 0755);
    WriteFile(tmp.file("tree/sub/deep"), "d");
    ASSERT_EQ(0, symlink(outside.c_str(), tmp.file("link").c_str()));

    const struct {
        const char *name;
        std::string path;
        bool result;
        bool goneAfter;
    } cases[] = {
        { "a path that does not exist", tmp.file("missing"), true, true },
        { "a file", tmp.file("file"), true, true },
        { "a folder with its contents", tmp.file("tree"), true, true },
        { "a link to a folder: the link only", tmp.file("link"), true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, CommenMethod::deleteFileFiter(QString::fromStdString(c.path)));
        struct stat st;
        // lstat looks at the link itself. stat would follow it, and would then report the
        // untouched target instead of the link.
        EXPECT_EQ(c.goneAfter, lstat(c.path.c_str(), &st) != 0);
    }
    EXPECT_TRUE(FileExists(outside + "/keep")) << "nothing behind the link is removed";

    gui_test::MessageCapture log;
    // An empty path is refused with false and a log line, unlike a missing path, which counts as
    // removed and gives true.
    EXPECT_FALSE(CommenMethod::deleteFileFiter(QString()));
    EXPECT_TRUE(log.Contains("strPath isEmpty"));
}

// --- URL opener -------------------------------------------------------------------

TEST(CommonMethods, OpenUrlRunsTheOpenerWithTheUrlAsItsOnlyArgument)
{
    TempDir tmp;
    const std::string record = tmp.file("record");
    const std::string marker = tmp.file("marker");
    WriteScript(tmp.file("xdg-open"),
                "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" + record + ".tmp'\n"
                "mv '" + record + ".tmp' '" + record + "'\n");
    // The blank, "&", "$(...)" and ";" would each mean something to a shell. Had one parsed the
    // text, touch would have made the marker file.
    const QString text = QString::fromStdString("https://example.test/a b?q=1&x=$(touch " + marker + ");echo");
    const QUrl url(text);
    {
        // The inner scope puts PATH back before the second half of the test sets it anew.
        PathFirst path(tmp.path());
        gui_test::MessageCapture log;
        CommenMethod::openUrlAdapter(url);
        EXPECT_TRUE(log.Contains("URL opened result: true"));
    }
    // The leading "1" shows that the URL came as one argument in spite of its blank. The expected
    // text is url.toString(), since QUrl may write a URL differently from the string it was made
    // from. The record is read with no wait, so openUrlAdapter must return after the opener has
    // ended.
    EXPECT_EQ("1\n" + url.toString().toStdString() + "\n", ReadFile(record));
    EXPECT_FALSE(FileExists(marker)) << "no shell read the URL";

    mkdir(tmp.file("empty").c_str(), 0755);
    // PATH is now a single empty folder, so no opener can be found and the result must be false.
    PathFirst none(tmp.file("empty"), true);
    gui_test::MessageCapture log;
    CommenMethod::openUrlAdapter(url);
    EXPECT_TRUE(log.Contains("URL opened result: false"));
}

// The order of steps carries this test: start, delete the caller, check that nothing is recorded,
// and only then release the script. The script gives up waiting after 600 sleeps of 0.05 s, about
// 30 s, so a failed test leaves no process hanging for good.
TEST(CommonMethods, AsyncOpenUrlReturnsAtOnceAndOutlivesItsCaller)
{
    TempDir tmp;
    const std::string record = tmp.file("record");
    const std::string release = tmp.file("release");
    // The opener waits (bounded) until the test releases it.
    WriteScript(tmp.file("xdg-open"),
                "i=0\nwhile [ ! -e '" + release + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                "echo \"$1\" > '" + record + ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
    PathFirst path(tmp.path());
    gui_test::MessageCapture log;
    auto *caller = new CommenMethod;
    caller->asyncOpenUrl(QUrl("https://example.test/service"));
    delete caller;  // the window may go before the opener ends
    // The script writes its record after it sees the release file, which does not exist yet. A
    // record here would mean that the call had blocked until the script's waiting ran out.
    EXPECT_FALSE(FileExists(record)) << "asyncOpenUrl did not wait for the opener";
    WriteFile(release, "");
    // qWaitFor keeps the event loop running, so a completion that arrives as an event can be
    // handled. The record is renamed into place before the script exits, so it can be read once
    // the end is logged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.Contains("asyncOpenUrl Finished"); }, 30000));
    EXPECT_EQ("https://example.test/service\n", ReadFile(record));
    EXPECT_TRUE(log.Contains("URL opened result: true"));
}

// --- upload decision ----------------------------------------------------------------

TEST(UploadChild, Decision)
{
    // Outside a child the answer would depend on the zone and language of the machine that runs
    // the tests.
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child with its own time zone and language";
    }
    CommenMethod method;
    // The temporary stream is closed at the end of this statement, so the digit is in the file
    // before the test ends. No newline follows it, as the parent compares the whole file with "1"
    // or "0".
    std::ofstream(qgetenv(kOutEnv).toStdString()) << (method.isUploadingLogsUsable() ? 1 : 0);
    // -1 stands for "not judged yet", so a call must leave another value behind.
    EXPECT_NE(-1, method.m_uploadLogsUsable);
}

// Run with Asia/Shanghai and zh_CN, where the answer starts as true. The test then changes the
// zone within the process, which separates an answer kept in the object from one worked out at
// each call.
TEST(UploadChild, KeepsItsAnswerForItsLife)
{
    if (!InChild()) {
        GTEST_SKIP() << "runs in a child with its own time zone and language";
    }
    CommenMethod first;
    EXPECT_EQ(-1, first.m_uploadLogsUsable);
    ASSERT_TRUE(first.isUploadingLogsUsable());
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed TZ; setting the variable alone does not promise that
    // for each time function.
    tzset();
    EXPECT_TRUE(first.isUploadingLogsUsable()) << "judged once";
    CommenMethod later;
    EXPECT_FALSE(later.isUploadingLogsUsable()) << "a later object judges anew";
}

// Returns the child's wait status, to be handed to ExpectChildPassed. LANG is the same in each
// run, so the cases differ in TZ and LANGUAGE alone. kChildEnv is what lets the UploadChild cases
// run instead of being skipped.
int RunUploadChild(const std::string &filter, const char *zone, const char *language, const std::string &out)
{
    return gui_test::RunSelf({ "--gtest_filter=" + filter },
                             { { "TZ", zone },
                               { "LANGUAGE", language },
                               { "LANG", "C.UTF-8" },
                               { kChildEnv, "1" },
                               { gui_test::kUseDisplayEnv, "1" },
                               { kOutEnv, out } });
}

TEST(CommonMethods, UploadOfferedOnlyInChinaWithAChineseUiLanguage)
{
    // A child must not start children of its own.
    if (InChild()) {
        GTEST_SKIP();
    }
    // Zone and language must both fit. Shanghai with "en_US:zh_CN" is refused although Chinese
    // comes second, and Berlin with zh_CN is refused for its zone. Hong Kong does not count as a
    // fitting zone even with zh_HK, while Urumqi does, here with zh_SG.
    const struct {
        const char *zone;
        const char *language;  // LANGUAGE: its first entry is the first UI language
        bool offered;
    } cases[] = {
        { "Asia/Shanghai", "zh_CN", true },
        { "Asia/Shanghai", "zh_TW:en_US", true },
        { "Asia/Shanghai", "en_US", false },
        { "Asia/Shanghai", "en_US:zh_CN", false },
        { "Europe/Berlin", "zh_CN", false },
        { "Asia/Hong_Kong", "zh_HK", false },
        { "Asia/Urumqi", "zh_SG", true },
    };
    TempDir tmp;
    for (const auto &c : cases) {
        const std::string what = std::string(c.zone) + " " + c.language;
        const std::string out = tmp.file("out");
        // The same file serves each case. An answer left from the case before would otherwise pass
        // for that of a child that wrote none.
        unlink(out.c_str());
        ExpectChildPassed(RunUploadChild("UploadChild.Decision", c.zone, c.language, out), what);
        EXPECT_EQ(c.offered ? "1" : "0", ReadFile(out)) << what;
    }
    // The output path is a filler here: this case reports through its exit status and writes no
    // answer.
    ExpectChildPassed(RunUploadChild("UploadChild.KeepsItsAnswerForItsLife", "Asia/Shanghai", "zh_CN", tmp.file("x")),
                      "answer kept");
}

// --- RichLabel ------------------------------------------------------------------------

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // Has to be a slot, since QDesktopServices calls its handler by name through the meta-object
    // system.
    void open(const QUrl &url) { opened.push_back(url); }

public:
    std::vector<QUrl> opened;
};

// Viewport point in the middle of the first occurrence of text.
QPoint PointOn(QTextEdit &edit, const QString &text)
{
    // In the fixture's text "link text" spans positions 32 to 41, so the cursor goes to (32 + 41)
    // / 2 = 36, well inside the link. cursorRect gives viewport coordinates, which is why callers
    // send their events to the viewport and not to the widget.
    QTextCursor found = edit.document()->find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor mid(edit.document());
    mid.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    return edit.cursorRect(mid).center();
}

// sendEvent delivers before it returns, so the cursor shape can be checked on the next line. The
// real pointer does not move, and the result does not hang on where it happens to be.
void MoveOver(QWidget *viewport, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// Sets up a shown label with a link between two stretches of plain text, and catches https URLs
// that would otherwise go to the desktop's browser.
class RichLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is registered for the whole process and points at a member of this fixture,
        // so TearDown must remove it before the fixture is destroyed.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        label.resize(500, 120);
        label.setHtml("<p>plain words before the link <a href=\"https://example.test/doc\">the link text</a>"
                      " and plain words after</p>");
        label.show();
        // The click and cursor tests rely on a laid out, visible window, so nothing goes on until
        // it is exposed.
        ASSERT_TRUE(gui_test::WaitExposed(&label));
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

    UrlCatcher catcher;
    RichLabel label;
};

// A link can be followed in three ways, and each is watched: the browser's own anchorClicked, a
// URL passed to the desktop (catcher), and a new source loaded into the label.
TEST_F(RichLabelTest, LinkClickEmitsOnceAndOpensNothing)
{
    QSignalSpy clicked(&label, &RichLabel::signalRichTextClicked);
    QSignalSpy followed(&label, &QTextBrowser::anchorClicked);
    QTest::mouseClick(label.viewport(), Qt::LeftButton, Qt::NoModifier, PointOn(label, "link text"));
    // Lets events posted by the click run before the counts are read.
    QApplication::processEvents();
    EXPECT_EQ(1, clicked.count());
    EXPECT_EQ(0, followed.count());
    EXPECT_TRUE(catcher.opened.empty()) << "a link was opened";
    EXPECT_TRUE(label.source().isEmpty());

    QTest::mouseClick(label.viewport(), Qt::LeftButton, Qt::NoModifier, PointOn(label, "words after"));
    // The point lies near the lower right corner of the 500 by 120 label, beyond the short text.
    QTest::mouseClick(label.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(490, 110));
    EXPECT_EQ(1, clicked.count()) << "clicks on plain text or empty space emit nothing";
}

// The plain QTextBrowser is the control. It has the same HTML and size, and must turn to a hand
// under the same simulated move; otherwise an arrow over the label would prove nothing.
TEST_F(RichLabelTest, CursorStaysAnArrowOverLinks)
{
    QTextBrowser plain;
    plain.resize(500, 120);
    plain.setHtml(label.toHtml());
    plain.show();
    ASSERT_TRUE(gui_test::WaitExposed(&plain));
    MoveOver(plain.viewport(), PointOn(plain, "link text"));
    ASSERT_EQ(Qt::PointingHandCursor, plain.viewport()->cursor().shape()) << "a text browser shows a hand";

    MoveOver(label.viewport(), PointOn(label, "link text"));
    EXPECT_EQ(Qt::ArrowCursor, label.viewport()->cursor().shape());
    MoveOver(label.viewport(), PointOn(label, "words before"));
    EXPECT_EQ(Qt::ArrowCursor, label.viewport()->cursor().shape());
    EXPECT_EQ(QStringLiteral("MyRichLabel"), label.objectName());
}

// --- ScreenStatusNotifier ---------------------------------------------------------------

class ScreenReceiver : public QObject {
    Q_OBJECT
public slots:
    // Notes the running thread with each record, so the test can tell a queued delivery from a
    // direct call in the sender's thread. The vectors have no lock: the slot and the test's checks
    // are expected on the GUI thread.
    void onScreen(ShareAppScreenInfo info)
    {
        records.push_back(info);
        threads.push_back(QThread::currentThread());
    }

public:
    std::vector<ShareAppScreenInfo> records;
    std::vector<QThread *> threads;
};

TEST(ScreenStatusNotifier, OneInstanceThatIsNeverShown)
{
    ScreenStatusNotifier *first = ScreenStatusNotifier::GetInstance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, ScreenStatusNotifier::GetInstance());
    EXPECT_EQ(nullptr, first->parent());
    EXPECT_FALSE(first->isVisible());
}

// Connects once by signature string and once by pointer to member, because Qt resolves the
// argument type differently for the two, and sends one record from a second thread.
TEST(ScreenStatusNotifier, QueuedSignalCarriesTheRecordToTheGuiThread)
{
    // A queued connection copies its arguments and needs their type known to Qt's meta-type
    // system. The string form looks it up by name while connecting, so this object is made before
    // the first connect.
    QZDialog registersTheType;
    ScreenReceiver byName;
    ScreenReceiver byPointer;
    ScreenStatusNotifier *notifier = ScreenStatusNotifier::GetInstance();
    ASSERT_TRUE(QObject::connect(notifier, SIGNAL(screenStatusChange(ShareAppScreenInfo)), &byName,
                                 SLOT(onScreen(ShareAppScreenInfo)), Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(notifier, &ScreenStatusNotifier::screenStatusChange, &byPointer,
                                 &ScreenReceiver::onScreen, Qt::QueuedConnection));
    // The seven values all differ and one is negative, so swapped fields or a lost sign would show
    // in the byte comparison.
    const ShareAppScreenInfo sent{ 1, -1920, 20, 1920, 1080, 2, 3 };
    std::thread reporter([&] { notifier->notifyScreenStatus(sent); });
    // After the join the signal has certainly been emitted. Empty records on the next line
    // therefore mean queued, not late.
    reporter.join();
    EXPECT_TRUE(byName.records.empty()) << "delivered only by the GUI thread's event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !byName.records.empty() && !byPointer.records.empty(); }, 5000));
    for (ScreenReceiver *r : { &byName, &byPointer }) {
        ASSERT_EQ(1u, r->records.size());
        EXPECT_EQ(0, std::memcmp(&sent, &r->records[0], sizeof(sent)));
        EXPECT_EQ(QApplication::instance()->thread(), r->threads[0]);
    }
    // The notifier is one shared instance, so the test takes its receivers off it again.
    QObject::disconnect(notifier, nullptr, &byName, nullptr);
    QObject::disconnect(notifier, nullptr, &byPointer, nullptr);
}

// --- SecCertInfo ----------------------------------------------------------------------

std::string AsnTime(std::time_t t)
{
    // Gives UTC time as YYYYMMDDhhmmssZ, for example 19700101000000Z for 0. These are 15
    // characters and a terminator, so the buffer is ample. The trailing Z means UTC, hence
    // gmtime_r and not local time.
    char buf[32];
    std::tm tm;
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof(buf), "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// A self-signed certificate valid from now + from to now + to (seconds),
// issued by openssl ca with exactly these dates; its PEM text.
std::string MakeCert(const TempDir &tmp, const std::string &name, long from, long to)
{
    // A folder per name keeps the index, serial and key of one certificate apart from those of the
    // next. "openssl ca" expects its index file and serial file to be there already, the index
    // empty at the start.
    const std::string dir = tmp.file("ca-" + name);
    mkdir(dir.c_str(), 0755);
    WriteFile(dir + "/index.txt", "");
    WriteFile(dir + "/serial", "01\n");
    WriteFile(dir + "/ca.cnf",
              "[ ca ]\ndefault_ca = own\n[ own ]\ndatabase = " + dir + "/index.txt\nnew_certs_dir = " + dir +
                  "\nserial = " + dir + "/serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                  "[ any ]\ncommonName = supplied\n");
    // Read once, so that both dates count from the same moment.
    const std::time_t now = std::time(nullptr);
    // The request and its key must exist before "ca" can sign with that key, and && stops at the
    // first failure. -notext keeps the readable dump out of the output, so certificates can be
    // joined as plain PEM.
    const bool made =
        nuvi::testing::RunProgram({ "openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                    "-nodes", "-keyout", dir + "/key.pem", "-out", dir + "/req.csr", "-subj",
                                    "/CN=" + name }) &&
        nuvi::testing::RunProgram({ "openssl", "ca", "-batch", "-notext", "-config", dir + "/ca.cnf", "-selfsign",
                                    "-keyfile", dir + "/key.pem", "-in", dir + "/req.csr", "-startdate",
                                    AsnTime(now + from), "-enddate", AsnTime(now + to), "-out", dir + "/cert.pem" });
    EXPECT_TRUE(made) << "openssl could not make " << name;
    return ReadFile(dir + "/cert.pem");
}

// Days are cut toward zero: 36 hours ahead is 1.5 days and gives 1, and 36 hours ago gives -1, not
// -2. The half day also leaves room for the time the test itself takes, as a minute less than 36
// hours is still 1.
TEST(SecCertInfo, ExpireDays)
{
    constexpr long kHour = 3600;
    constexpr long kDay = 24 * kHour;
    TempDir tmp;
    const std::string soon = MakeCert(tmp, "soon", -kDay, 36 * kHour);
    const std::string expired = MakeCert(tmp, "expired", -3 * kDay, -36 * kHour);
    const std::string tomorrow = MakeCert(tmp, "tomorrow", kDay, 10 * kDay);
    const std::string later = MakeCert(tmp, "later", -kDay, 10 * kDay);
    ASSERT_FALSE(soon.empty() || expired.empty() || tomorrow.empty() || later.empty());

    // A certificate that is not yet valid gives 0, the same number as a file without one, so the
    // warning and the "Certs:" count are checked to tell them apart. In "two.pem" the first
    // certificate decides: 1 day, though the second has about ten left, while both are counted.
    const struct {
        const char *name;
        const char *file;  // wildcard characters are part of the name
        std::string content;
        int days;
        const char *warning;  // nullptr: none
        int certs;
    } cases[] = {
        { "expires in 36 hours", "soon*.pem", soon, 1, nullptr, 1 },
        { "expired 36 hours ago", "expired[1].pem", expired, -1, "is expired !", 1 },
        { "valid from tomorrow", "tomorrow?.pem", tomorrow, 0, "is ineffective !", 1 },
        { "the first of two counts", "two.pem", soon + later, 1, nullptr, 2 },
        { "no certificate in the file", "empty.pem", "not a certificate\n", 0, nullptr, 0 },
        { "a truncated certificate", "cut.pem", soon.substr(0, soon.size() / 2), 0, nullptr, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.file);
        WriteFile(path, c.content);
        // A fresh capture per case, made before SecCertInfo, holds the lines of this case and none
        // from an earlier one.
        gui_test::MessageCapture log;
        EXPECT_EQ(c.days, SecCertInfo(QString::fromStdString(path)).GetExpireDays());
        EXPECT_TRUE(log.Contains("Certs: " + std::to_string(c.certs)));
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.Contains("Cert [" + path + "] " + c.warning));
        } else {
            EXPECT_FALSE(log.Contains("is expired !") || log.Contains("is ineffective !"));
        }
    }
    // A pattern must not match other files: "soon*.pem" exists, "soo*.pem" does not.
    EXPECT_EQ(0, SecCertInfo(QString::fromStdString(tmp.file("soo*.pem"))).GetExpireDays());
    EXPECT_EQ(0, SecCertInfo(QString::fromStdString(tmp.file("missing.pem"))).GetExpireDays());
}

}  // namespace

// The shell library opens its client log below HOME before main.
TEST_HOME_PREINIT();

GUI_TEST_MAIN()

#include "small_widgets_test.moc"
