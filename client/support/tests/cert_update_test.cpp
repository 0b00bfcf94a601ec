// The certificate dialog, its download worker and the CA package check,
// under Xvfb, against CA package servers on this process's own loopback
// address (port 443, as the endpoint serves it). Certificates and packages
// are made per run; every page is saved as a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app_constants.h"
#include "ca_package.h"
#include "ca_package_peer.h"
#include "cert_factory.h"
#include "cert_update_dialog.h"
#include "download_cert_thread.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "re_confirmation.h"
#include "test_home.h"

// Tests a certificate update in layers: unpacking a package and choosing its CAs, the worker that
// downloads it, the dialog's pages and trust list, and last a click on Update that runs them
// together. The tests share the user CA folder, emptied before each one, and one set of
// certificates made once per process. Package servers present that set's endpoint certificate, so
// its fingerprint is the pin that matches. ParentWindow records the slots the dialog calls, which
// tells the outcomes apart: slotReconnect after a Trust or an installed CA, clear after a failed
// or closed attempt.
TEST_HOME_PREINIT();

// The main window as the dialog reaches it: by slot name.
class ParentWindow : public QWidget {
    Q_OBJECT
public:
    // The calls in the order they came; a test that makes several attempts clears the list between
    // them.
    QStringList calls;
    // Set to false, it makes the dialog's Update do nothing at all, not even report a failure.
    bool controller = true;

public slots:
    // arg() formats a bool as a number, so the tests expect slotReconnect(1) after Trust and
    // slotReconnect(0) after an update.
    void slotReconnect(bool trusted) { calls << QStringLiteral("slotReconnect(%1)").arg(trusted); }
    void on_pushButtonClear_clicked() { calls << QStringLiteral("clear"); }
    bool hasShareServiceController() const { return controller; }
signals:
    void signalCloseWndows();
};

namespace {

using cert_test::CertSpec;
using cert_test::Issued;
using cert_test::Member;
using nuvi::testing::TempDir;

// Applies to each wait by itself: Download may spend it once on the signal and once more on the
// thread's end.
constexpr int kBoundMs = 20000;
const long kDay = 24 * 3600;

// A picture that cannot be saved fails the test but does not stop it.
void Shot(QWidget *w, const std::string &name)
{
    const QString path = QString::fromStdString(gui_test::ArtifactDir() + "cert-" + name + ".png");
    EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

// ASSERT_ returns from this helper alone, so a test that calls it directly is marked as failed but
// runs on.
void Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Hidden entries, folders and, through QDir::System, dangling links are listed too, so an empty
// result means that nothing at all was left behind.
QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

// The worker's thread has left the task list: a joined thread's kernel
// task ends a moment after the join returns.
bool ThreadGone()
{
    // Linux keeps at most 15 characters of a thread name, and DownLoadCertThr is
    // DownLoadCertThread cut to that length. The value -1 means no such thread.
    return nuvi::testing::WaitFor([]() { return nuvi::testing::ThreadNamed("DownLoadCertThr") == -1; },
                                  std::chrono::seconds(5));
}

QStringList InstalledPems()
{
    // Counts only *.pem files; comparing it with Listing shows whether anything else remains in
    // the folder.
    return QDir(USER_CA_PATH).entryList({ QStringLiteral("*.pem") }, QDir::Files);
}

// Certificates of one run: a CA, an endpoint certificate it issued for the
// test's address, and strays.
struct Certs {
    // Members are initialised in the order they are declared, so address and ca must stay above
    // endpoint, and otherCa above other.
    std::string address = cert_test::OwnAddress();
    Issued ca = cert_test::MakeCert({ "Package CA", true }, nullptr);
    Issued endpoint = cert_test::MakeCert({ "board", false, -3600, 2 * kDay, address }, &ca);
    Issued otherCa = cert_test::MakeCert({ "Other CA", true }, nullptr);
    // Same subject, address and validity span as endpoint, but another key and issuer: only the
    // fingerprint and the chain tell the two apart.
    Issued other = cert_test::MakeCert({ "board", false, -3600, 2 * kDay, address }, &otherCa);
};

const Certs &Made()
{
    // Made on the first call and kept for the whole process. This saves generating the RSA keys
    // for each test and keeps the fingerprints the same from one fixture to the next.
    static const Certs certs;
    return certs;
}

// Gives each test an existing but empty user CA folder. Derived fixtures that override SetUp have
// to call this one first.
class CaFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files from the test before would upset the checks that compare the folder's complete
        // listing.
        QDir(USER_CA_PATH).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(USER_CA_PATH));
    }
};

// ---- the package: unpacking and the choice of certificates -------------

using CaPackageTest = CaFolder;

// Members that could write outside the unpack folder, or through a link,
// refuse the whole package before anything is written, wherever.
TEST_F(CaPackageTest, UnsafeMemberRefusesThePackageAndWritesNothing)
{
    TempDir dir;
    const QString unpack = QString::fromStdString(dir.file("unpack"));
    // The one path the hostile members aim at: from dir/unpack, both "../outside.pem" and
    // "sub/../../outside.pem" lead to dir/outside.pem. A single check for this file therefore
    // covers the absolute and the dot-dot cases.
    const std::string outside = dir.file("outside.pem");
    struct Case {
        const char *what;
        Member member;
    };
    // The link cases differ in their targets, one outside the folder and one a harmless neighbour
    // in the package, because a hard link is refused wherever it points.
    const Case cases[] = {
        { "absolute path", { Member::File, outside, "x", "" } },
        { "dot-dot", { Member::File, "../outside.pem", "x", "" } },
        { "inner dot-dot", { Member::File, "sub/../../outside.pem", "x", "" } },
        { "hard link", { Member::HardLink, "link.pem", "", outside } },
        { "hard link inside", { Member::HardLink, "link.pem", "", "ca.pem" } },
        { "symbolic link", { Member::SymLink, "link.pem", "", outside } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(unpack));
        const QString package = QString::fromStdString(dir.file("p.tgz"));
        // The good ca.pem stands before the hostile member. An unpacker that wrote while it read
        // would have stored it by the time it met the bad one, and the empty listing below would
        // fail.
        ASSERT_TRUE(cert_test::WritePackage(package, { { Member::File, "ca.pem", Made().ca.pem(), "" }, c.member }));
        QString why;
        EXPECT_FALSE(ca_package::Unpack(package, unpack, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(Listing(unpack), QStringList());
        EXPECT_FALSE(nuvi::testing::FileExists(outside));
        // Each case starts from a fresh unpack folder, so one that did write something cannot
        // spoil the next.
        QDir(unpack).removeRecursively();
    }
}

TEST_F(CaPackageTest, DamagedPackageIsAFailure)
{
    TempDir dir;
    const QString unpack = QString::fromStdString(dir.file("unpack"));
    ASSERT_TRUE(QDir().mkpath(unpack));
    const QString package = QString::fromStdString(dir.file("p.tgz"));
    ASSERT_TRUE(cert_test::WritePackage(package, { { Member::File, "ca.pem", Made().ca.pem().repeated(50), "" } }));
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The damaged forms are cut from a real package: its first half begins as proper gzip and
    // breaks off inside the stream, while the other two have no gzip header at all.
    const QByteArray whole = f.readAll();
    f.close();
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        { "truncated", whole.left(whole.size() / 2) },
        { "not gzip", QByteArray("plain text, not a package\n") },
        { "empty", QByteArray() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Write(package, c.bytes);
        QString why;
        // Only the failure and its reason are required. What may have been written before the
        // damage was met is not checked, unlike for a hostile or oversized package.
        EXPECT_FALSE(ca_package::Unpack(package, unpack, &why));
        EXPECT_FALSE(why.isEmpty());
    }
}

// A package whose members add up to more than the limit is refused from
// its headers, before a byte is written.
TEST_F(CaPackageTest, OversizedPackageIsRefusedBeforeWriting)
{
    TempDir dir;
    const QString unpack = QString::fromStdString(dir.file("unpack"));
    ASSERT_TRUE(QDir().mkpath(unpack));
    const QString package = QString::fromStdString(dir.file("p.tgz"));
    // big.pem alone is exactly CA_PACKAGE_MAX_BYTES, so it is the sum with ca.pem that goes over
    // the limit. A check of single members would let this package through.
    ASSERT_TRUE(cert_test::WritePackage(package, { { Member::File, "ca.pem", Made().ca.pem(), "" },
                                                   { Member::File, "big.pem", QByteArray(CA_PACKAGE_MAX_BYTES, 'a'), "" } }));
    QString why;
    EXPECT_FALSE(ca_package::Unpack(package, unpack, &why));
    // The exact text shows that the size was the reason, and not some other fault in the package.
    EXPECT_EQ(why, QStringLiteral("the package is too large"));
    EXPECT_EQ(Listing(unpack), QStringList());
}

TEST_F(CaPackageTest, SafePackageUnpacksFilesAndFolders)
{
    TempDir dir;
    const QString unpack = QString::fromStdString(dir.file("unpack"));
    ASSERT_TRUE(QDir().mkpath(unpack));
    const QString package = QString::fromStdString(dir.file("p.tgz"));
    // A leading "./" is harmless and must be accepted: "./top.pem" ends up as unpack/top.pem.
    ASSERT_TRUE(cert_test::WritePackage(package, { { Member::Folder, "certs", "", "" },
                                                   { Member::File, "certs/ca.pem", Made().ca.pem(), "" },
                                                   { Member::File, "./top.pem", "top", "" } }));
    QString why;
    ASSERT_TRUE(ca_package::Unpack(package, unpack, &why)) << why.toStdString();
    EXPECT_EQ(nuvi::testing::ReadFile(dir.file("unpack/certs/ca.pem")), Made().ca.pem().toStdString());
    EXPECT_EQ(nuvi::testing::ReadFile(dir.file("unpack/top.pem")), "top");
}

// Only valid CA certificates that make the endpoint's certificate verify
// are chosen; anything else leaves the choice empty.
TEST_F(CaPackageTest, ChoosesOnlyValidCaCertificatesThatVerifyTheEndpoint)
{
    const Certs &r = Made();
    // Each unusable CA issues an endpoint certificate of its own. The signature and names then
    // match, and the validity or the missing CA flag is the only reason left to refuse it.
    const Issued expiredCa = cert_test::MakeCert({ "Expired CA", true, -10 * kDay, -kDay }, nullptr);
    const Issued byExpired = cert_test::MakeCert({ "board", false, -3600, 2 * kDay, r.address }, &expiredCa);
    const Issued notCa = cert_test::MakeCert({ "Not a CA", false }, nullptr);
    const Issued byNotCa = cert_test::MakeCert({ "board", false, -3600, 2 * kDay, r.address }, &notCa);
    const Issued futureCa = cert_test::MakeCert({ "Future CA", true, kDay, 10 * kDay }, nullptr);
    const Issued byFuture = cert_test::MakeCert({ "board", false, -3600, 2 * kDay, r.address }, &futureCa);
    // A chain of three: r.ca signs the intermediate, which signs byInter. Neither CA certificate
    // alone leads from byInter up to a self-signed root.
    const Issued inter = cert_test::MakeCert({ "Intermediate CA", true }, &r.ca);
    const Issued byInter = cert_test::MakeCert({ "board", false, -3600, 2 * kDay, r.address }, &inter);
    struct Case {
        const char *what;
        QByteArray package;  // one PEM file's content
        // Points at certificates that live for the whole test; the case holds no copy.
        const Issued *leaf;
        // Further certificates, in DER, that came from the server along with its own.
        QList<QByteArray> sent;
        // The fingerprints expected, in order; an empty list means that Choose has to return
        // false.
        QStringList chosen;
    };
    // The order of the result is fixed from the leaf upwards: the intermediate comes before the
    // root, although the bundle lists the root first. When the server sent the intermediate
    // itself, it helps to build the chain but is not chosen, so the root alone is installed.
    const Case cases[] = {
        { "its CA", r.otherCa.pem() + r.ca.pem(), &r.endpoint, {}, { r.ca.fingerprint() } },
        { "another CA only", r.otherCa.pem(), &r.endpoint, {}, {} },
        { "an expired CA", expiredCa.pem() + notCa.pem(), &byExpired, {}, {} },
        { "a non-CA issuer", notCa.pem(), &byNotCa, {}, {} },
        { "a CA not valid yet", futureCa.pem(), &byFuture, {}, {} },
        { "root and intermediate", r.ca.pem() + inter.pem(), &byInter, {}, { inter.fingerprint(), r.ca.fingerprint() } },
        { "root, intermediate sent", r.ca.pem(), &byInter, { inter.der() }, { r.ca.fingerprint() } },
        { "no certificate", QByteArray("not a certificate"), &r.endpoint, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since Choose is given the folder and not a file name.
        TempDir dir;
        Write(QString::fromStdString(dir.file("bundle.pem")), c.package);
        QList<ca_package::Chosen> chosen;
        QString why;
        const bool ok = ca_package::Choose(QString::fromStdString(dir.path()), c.leaf->der(), c.sent, &chosen, &why);
        // Success and a non-empty choice have to go together.
        EXPECT_EQ(ok, !c.chosen.isEmpty()) << why.toStdString();
        QStringList names;
        for (const ca_package::Chosen &one : chosen) {
            names << one.fingerprint;
        }
        EXPECT_EQ(names, c.chosen);
    }
}

// ---- the download worker ----------------------------------------------

class DownloadTest : public CaFolder {
protected:
    void SetUp() override
    {
        // The folder is emptied first; the server's certificate and key then go into dir, outside
        // the folder whose listing the tests compare.
        CaFolder::SetUp();
        const Certs &r = Made();
        Write(QString::fromStdString(dir.file("cert.pem")), r.endpoint.pem());
        Write(QString::fromStdString(dir.file("key.pem")), r.endpoint.keyPem());
    }

    // Runs one worker against the server; its result.
    bool Download(const QString &pin)
    {
        DownLoadCertThread worker;
        worker.setHost(QString::fromStdString(Made().address));
        worker.setPinnedFingerprint(pin);
        // The spy is connected before the worker starts, or a run that fails at once could emit
        // its result unseen.
        QSignalSpy done(&worker, &DownLoadCertThread::signalDownloadFinish);
        worker.start();
        // The worker emits from its own thread, straight into the spy: a run
        // that fails at once may have ended before the wait begins.
        EXPECT_TRUE(!done.isEmpty() || done.wait(kBoundMs));
        // The signal comes from inside the run, so the thread's end is awaited too before the
        // caller looks at the stored file.
        EXPECT_TRUE(worker.wait(kBoundMs));
        // Without a signal the run counts as failed, so first() is not called on an empty list.
        return !done.isEmpty() && done.first().first().toBool();
    }

    // Holds the files the server reads: cert.pem, key.pem and the body.
    TempDir dir;
};

TEST_F(DownloadTest, StoresTheBodyOfThePinnedServerOnly)
{
    const Certs &r = Made();
    struct Case {
        const char *what;
        QByteArray body;
        int status;
        QString pin;
        bool ok;
        size_t requests;  // seen by the server
    };
    // A pin that differs or is empty must end the run before the request is sent, hence 0
    // requests; the other failures are only known from the answer, hence 1. The size limit is
    // inclusive: DOWNLOAD_CERT_MAX_BYTES bytes are stored, one more is refused. Hex case in the
    // pin does not matter.
    const Case cases[] = {
        { "one byte", "x", 200, r.endpoint.fingerprint(), true, 1 },
        { "pin in upper case", "package", 200, r.endpoint.fingerprint().toUpper(), true, 1 },
        { "not found", "x", 404, r.endpoint.fingerprint(), false, 1 },
        { "empty body", "", 200, r.endpoint.fingerprint(), false, 1 },
        { "another certificate", "x", 200, r.other.fingerprint(), false, 0 },
        { "no pin", "x", 200, QString(), false, 0 },
        { "exactly the limit", QByteArray(DOWNLOAD_CERT_MAX_BYTES, 'a'), 200, r.endpoint.fingerprint(), true, 1 },
        { "a byte over", QByteArray(DOWNLOAD_CERT_MAX_BYTES + 1, 'a'), 200, r.endpoint.fingerprint(), false, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A package stored by the case before would otherwise look like one stored by a case that
        // has to fail.
        QFile::remove(DownLoadCertThread::targetPath());
        Write(QString::fromStdString(dir.file("body")), c.body);
        // Lives for one turn of the loop: its destructor stops the server, which frees address:443
        // for the next case.
        cert_test::PackageServer server(r.address, dir.file("cert.pem"), dir.file("key.pem"), dir.file("body"),
                                        c.status);
        ASSERT_TRUE(server.up());
        EXPECT_EQ(Download(c.pin), c.ok);
        EXPECT_EQ(server.Requests().size(), c.requests);
        if (c.ok) {
            QFile f(DownLoadCertThread::targetPath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies that may each
            // be as long as the limit.
            EXPECT_TRUE(f.readAll() == c.body);
        } else {
            EXPECT_FALSE(QFile::exists(DownLoadCertThread::targetPath()));
        }
        // Nothing but the package is left in the folder.
        EXPECT_EQ(Listing(USER_CA_PATH), c.ok ? QStringList{ DOWNLOAD_CERT_PACKAGE_NAME } : QStringList());
    }
}

// A server that stops sending ends the run as failed, and stores nothing:
// one that says no word, one that never answers the request, one that sends
// the package without its length and keeps the connection open, and one
// that closes before the length it gave.
TEST_F(DownloadTest, ServerThatStopsSendingFailsTheRun)
{
    const Certs &r = Made();
    Write(QString::fromStdString(dir.file("body")), "package");
    for (const char *mode : { "silent", "hang", "open", "short" }) {
        SCOPED_TRACE(mode);
        cert_test::PackageServer server(r.address, dir.file("cert.pem"), dir.file("key.pem"), dir.file("body"), 200,
                                        mode);
        ASSERT_TRUE(server.up());
        // Made anew for each mode, so a message from one mode cannot satisfy the check of the
        // next.
        gui_test::MessageCapture log;
        // The bound is the stall limit's own, with room for a loaded machine.
        EXPECT_FALSE(Download(r.endpoint.fingerprint()));
        // Exactly one, so the worker did not try again by itself. In the mode "silent" this counts
        // the connection, which is recorded as an empty path.
        EXPECT_EQ(server.Requests().size(), 1u);
        // The text is matched as the worker logs it, spelling and outer spaces included.
        EXPECT_TRUE(log.Contains(" download Filed ")) << mode;
        EXPECT_FALSE(QFile::exists(DownLoadCertThread::targetPath()));
        EXPECT_EQ(Listing(USER_CA_PATH), QStringList());
    }
}

// A worker destroyed while its server never answers ends at once.
TEST_F(DownloadTest, DestroyingARunningWorkerEndsIt)
{
    const Certs &r = Made();
    Write(QString::fromStdString(dir.file("body")), "x");
    cert_test::PackageServer server(r.address, dir.file("cert.pem"), dir.file("key.pem"), dir.file("body"), 200,
                                    "hang");
    ASSERT_TRUE(server.up());
    // On the heap, so that the test chooses the moment of destruction.
    auto *worker = new DownLoadCertThread();
    worker->setHost(QString::fromStdString(r.address));
    worker->setPinnedFingerprint(r.endpoint.fingerprint());
    worker->start();
    // Once the request has arrived the worker is waiting for an answer. Deleting it earlier might
    // only meet a thread that has not connected yet.
    ASSERT_TRUE(server.WaitRequests(1, kBoundMs));
    delete worker;
    EXPECT_TRUE(ThreadGone());
    EXPECT_FALSE(QFile::exists(DownLoadCertThread::targetPath()));
}

// ---- the dialog ---------------------------------------------------------

class DialogTest : public CaFolder {
protected:
    void SetUp() override
    {
        CaFolder::SetUp();
        // The heights and font sizes checked below are those of the dialog under the application's
        // style sheet.
        qApp->setStyleSheet(gui_test::AppStyleSheet());
        parent.resize(600, 500);
        parent.show();
        dlg = new CertUpdateDialog(&parent);
    }
    // The dialog is a child of parent; deleting it here, while parent still exists, also takes it
    // off the parent's list of children, so it is not deleted twice.
    void TearDown() override { delete dlg; }

    // The dialog as the main window shows it for cert.
    void Show(device::nuvi::CertInfo cert, int mode = 0)
    {
        // Mode 0 is the question on connecting and goes through GetisOverdue; mode 1 is the
        // problem report's and goes through GetisOverdueLog. cert is a copy because the dialog's
        // methods take a pointer to a record that is not const.
        dlg->setMode(mode);
        dlg->SetCertInfo(&cert);
        if (mode == 0) {
            dlg->GetisOverdue(&cert);
        } else {
            dlg->GetisOverdueLog(&cert);
        }
        dlg->show();
        dlg->showDialog();
        // Clicks and pictures need a window that is really on the screen. As this assertion leaves
        // only Show, callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(gui_test::WaitExposed(dlg));
    }
    QPushButton *Button(const char *name) { return dlg->findChild<QPushButton *>(QString::fromLatin1(name)); }

    ParentWindow parent;
    CertUpdateDialog *dlg = nullptr;
};

device::nuvi::CertTime Day(const QDate &d)
{
    // The time of day is fixed at half past twelve. A certificate that ends today must get the
    // Trust page at eight in the morning as well, so the choice can only rest on the date.
    return { d.year(), d.month(), d.day(), 12, 30, 15 };
}

// Within its validity a certificate offers Update, outside it Trust, with
// the texts of each caller.
TEST_F(DialogTest, PageFollowsTheValidityPeriod)
{
    const QDate today = QDate::currentDate();
    struct Case {
        const char *shot;
        QDate from, to;
        int mode;
        bool update;
        const char *headline;
        const char *body;
    };
    // The dates are counted from today, so the cases do not age. The period is left on either
    // side: ended yesterday, or starting tomorrow.
    const Case cases[] = {
        { "update", today.addYears(-1), today.addYears(1), 0, true,
          "The security certificate of the connected server has expired.Are you sure you want to continue?",
          "Failed to verify the security certificate of the Pontivar client.Update the certificate from the server." },
        { "trust", today.addYears(-2), today.addDays(-1), 0, false, "Certificate Trust Authorization",
          "The initial certificate has expired. Trust it anyway?" },
        { "trust-not-yet-valid", today.addDays(1), today.addYears(1), 0, false, "Certificate Trust Authorization",
          "The initial certificate has expired. Trust it anyway?" },
        // The end day is outside from the first moment after midnight.
        { "trust-ends-today", today.addYears(-1), today, 0, false, "Certificate Trust Authorization",
          "The initial certificate has expired. Trust it anyway?" },
        { "report-update", today.addYears(-1), today.addYears(1), 1, true,
          "The security certificate of the connected server has expired. Are you sure you want to continue?",
          "Failed to verify the security certificate of the Pontivar client. Update the certificate from the server." },
        { "report-trust", today.addYears(-2), today.addDays(-1), 1, false, "Certificate Trust Authorization",
          "The initial certificate for this operation has expired. You can update the certificate to the latest "
          "version by downloading it from the server. Trust this operation anyway?" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        device::nuvi::CertInfo cert{ "CN=board", "Package CA", Day(c.from), Day(c.to), "ab", "127.0.0.1" };
        ASSERT_NO_FATAL_FAILURE(Show(cert, c.mode));
        EXPECT_EQ(Button("pushButtonOK")->isVisible(), c.update);
        EXPECT_EQ(Button("pushButtonTrust")->isVisible(), !c.update);
        EXPECT_EQ(dlg->headline().toStdString(), c.headline);
        EXPECT_EQ(dlg->body().toStdString(), c.body);
        // Every line of the headline inside its fixed row; a headline of
        // one line at its designed size.
        const QLabel *head = dlg->findChild<QLabel *>(QStringLiteral("labelCertTips"));
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->height(), 40);
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // more than the row's height would mean a line cut off.
        EXPECT_LE(head->heightForWidth(head->width()), head->height());
        if (!c.update) {
            EXPECT_EQ(head->font().pixelSize(), 16);
        }
        EXPECT_EQ(dlg->issuedTo(), QStringLiteral("CN=board"));
        EXPECT_EQ(dlg->issuedBy(), QStringLiteral("Package CA"));
        EXPECT_EQ(dlg->validity(), QStringLiteral("From %1 to %2")
                                       .arg(c.from.toString(QStringLiteral("yyyy/MM/dd")),
                                            c.to.toString(QStringLiteral("yyyy/MM/dd"))));
        Shot(dlg, c.shot);
        // The same dialog serves every case, so it is hidden before the next Show changes its mode
        // and texts.
        dlg->hide();
    }
}

// Trust records the exact certificate for its address; only that
// certificate at that address skips the dialog afterwards.
TEST_F(DialogTest, TrustListHoldsTheExactCertificatePerAddress)
{
    const QDate today = QDate::currentDate();
    // Ended yesterday, so the page offers Trust. Sixty-four characters is the length of a SHA-256
    // in hex.
    const device::nuvi::CertInfo board{ "CN=board", "Board CA", Day(today.addYears(-2)), Day(today.addDays(-1)),
                                        std::string(64, 'a'), "127.0.0.9" };
    ASSERT_NO_FATAL_FAILURE(Show(board));
    QTest::mouseClick(Button("pushButtonTrust"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(parent.calls, QStringList{ "slotReconnect(1)" });
    // One line per certificate: subject, issuer, address and fingerprint, parted by single spaces.
    // The names may hold spaces themselves, as "Board CA" does, while the address and fingerprint
    // do not.
    EXPECT_EQ(nuvi::testing::ReadFile(CertUpdateDialog::trustListPath().toStdString()),
              "CN=board Board CA 127.0.0.9 " + std::string(64, 'a') + "\n");

    struct Case {
        const char *what;
        std::string subject, issuer, fingerprint, address;
        bool trusted;
    };
    const Case cases[] = {
        { "the trusted one", "CN=board", "Board CA", std::string(64, 'a'), "127.0.0.9", true },
        { "subject holding the trusted one's", "CN=board-2", "Board CA", std::string(64, 'b'), "127.0.0.9", false },
        { "subject held by the trusted one's", "CN=boar", "Board CA", std::string(64, 'c'), "127.0.0.9", false },
        { "same names, other certificate", "CN=board", "Board CA", std::string(64, 'd'), "127.0.0.9", false },
        { "same certificate, other address", "CN=board", "Board CA", std::string(64, 'a'), "127.0.0.10", false },
        { "empty names", "", "", std::string(64, 'e'), "127.0.0.9", false },
        { "no fingerprint", "CN=board", "Board CA", "", "127.0.0.9", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the trusted record, validity included, so the four fields set below are the
        // only differences.
        device::nuvi::CertInfo cert = board;
        cert.subject = c.subject;
        cert.issuer = c.issuer;
        cert.fingerprint = c.fingerprint;
        cert.address = c.address;
        EXPECT_EQ(dlg->CheckCertInfoExists(&cert), c.trusted);
    }

    // A line in the old form (names only) trusts nothing.
    Write(CertUpdateDialog::trustListPath(), "CN=board Board CA\n\n");
    device::nuvi::CertInfo again = board;
    EXPECT_FALSE(dlg->CheckCertInfoExists(&again));
}

// In the problem-report mode the buttons only answer.
TEST_F(DialogTest, ReportModeOnlyAnswers)
{
    const QDate today = QDate::currentDate();
    // Outside its validity again, because the Trust button is shown only then.
    device::nuvi::CertInfo cert{ "CN=board", "Board CA", Day(today.addYears(-2)), Day(today.addDays(-1)),
                                 std::string(64, 'a'), "127.0.0.9" };
    ASSERT_NO_FATAL_FAILURE(Show(cert, 1));
    QTest::mouseClick(Button("pushButtonTrust"), Qt::LeftButton);
    // The caller gets its answer from the dialog's result; no slot is called and no trust line is
    // written.
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(parent.calls.isEmpty());
    EXPECT_FALSE(QFile::exists(CertUpdateDialog::trustListPath()));
}

// Joins the dialog to a real package server. Serve has to come before ClickUpdate, except where a
// test wants the dialog to have no address.
class UpdateTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        const Certs &r = Made();
        Write(QString::fromStdString(dir.file("cert.pem")), r.endpoint.pem());
        Write(QString::fromStdString(dir.file("key.pem")), r.endpoint.keyPem());
    }
    // Serves the package built from members and shows the Update page.
    void Serve(const std::vector<Member> &members, const std::string &mode = "serve")
    {
        ASSERT_TRUE(cert_test::WritePackage(QString::fromStdString(dir.file("package.tgz")), members));
        // The old server is stopped before the new one is made. With the next line alone the new
        // object would be constructed first, while the old one still held address:443.
        server.reset();
        server.reset(new cert_test::PackageServer(Made().address, dir.file("cert.pem"), dir.file("key.pem"),
                                                  dir.file("package.tgz"), 200, mode));
        ASSERT_TRUE(server->up());
        // Show does not give the dialog any address to fetch from; this call does.
        dlg->addHosts({ QString::fromStdString(Made().address) });
        // The endpoint's certificate is within its validity, so the page offers Update.
        ASSERT_NO_FATAL_FAILURE(Show(Made().endpoint.info(Made().address)));
        ASSERT_TRUE(Button("pushButtonOK")->isVisible());
    }
    // Clicks Update; the failure notice, when one comes, is saved and closed.
    bool ClickUpdate(const std::string &noticeShot)
    {
        bool noticed = false;
        // The click below comes back only when the attempt is over, and a notice blocks it until
        // it is closed. The timer runs inside the dialog's own event loop and answers the notice
        // from there.
        auto *poll = new QTimer(dlg);
        QObject::connect(poll, &QTimer::timeout, dlg, [&]() {
            for (ReConfirmation *n : dlg->findChildren<ReConfirmation *>()) {
                // The flag lets one notice through, so it is saved and accepted once although the
                // timer goes on firing.
                if (n->isVisible() && !noticed) {
                    noticed = true;
                    auto *text = n->findChild<QLabel *>(QStringLiteral("labelTitle"));
                    EXPECT_TRUE(text == nullptr || text->text() == QStringLiteral("Certificate update failed."));
                    Shot(n, noticeShot);
                    n->accept();
                }
            }
        });
        poll->start(20);
        QTest::mouseClick(Button("pushButtonOK"), Qt::LeftButton);
        // The timer's function refers to local variables, so it must be gone before they are.
        delete poll;
        return noticed;
    }

    TempDir dir;
    // Declared after dir and so destroyed before it: the server stops while the files it serves
    // still exist.
    std::unique_ptr<cert_test::PackageServer> server;
};

TEST_F(UpdateTest, PackageCaThatVerifiesTheEndpointIsInstalled)
{
    const Certs &r = Made();
    // Two files of one name in two folders, a stray CA among them.
    ASSERT_NO_FATAL_FAILURE(Serve({ { Member::File, "a/ca.pem", r.ca.pem(), "" },
                                    { Member::File, "b/ca.pem", r.otherCa.pem(), "" },
                                    { Member::File, "readme.txt", "CA certificates", "" } }));
    Shot(dlg, "update-page");
    EXPECT_FALSE(ClickUpdate("unexpected-notice"));
    EXPECT_EQ(parent.calls, QStringList{ "slotReconnect(0)" });
    // The installed file is named after the certificate's fingerprint and not after the member, so
    // two files called ca.pem cannot clash. The stray CA does not verify the endpoint and stays
    // out.
    EXPECT_EQ(InstalledPems(), QStringList{ r.ca.fingerprint() + ".pem" });
    EXPECT_EQ(nuvi::testing::ReadFile((USER_CA_PATH + r.ca.fingerprint() + ".pem").toStdString()),
              r.ca.pem().toStdString());
    // The package and its unpack folder are gone.
    EXPECT_EQ(Listing(USER_CA_PATH), InstalledPems());
    EXPECT_EQ(server->Requests(), std::vector<std::string>{ "/newCA.tgz" });
}

TEST_F(UpdateTest, PackageWithoutAUsableCaInstallsNothingAndSaysSo)
{
    const Certs &r = Made();
    // Both carry the name of the CA that issued the endpoint's certificate, so a choice by name
    // alone would take them.
    const Issued expired = cert_test::MakeCert({ "Package CA", true, -10 * kDay, -kDay }, nullptr);
    const Issued notCa = cert_test::MakeCert({ "Package CA", false }, nullptr);
    struct Case {
        const char *what;
        std::vector<Member> members;
    };
    // The packages with a hostile member also hold the right CA. Nothing is installed all the
    // same, because one bad member refuses the whole package.
    std::vector<Case> cases = {
        { "non-CA and expired", { { Member::File, "notca.pem", notCa.pem(), "" },
                                  { Member::File, "expired.pem", expired.pem(), "" } } },
        { "absolute path", { { Member::File, "ca.pem", r.ca.pem(), "" },
                             { Member::File, dir.file("escaped.pem"), r.ca.pem(), "" } } },
        { "hard link", { { Member::File, "ca.pem", r.ca.pem(), "" },
                         { Member::HardLink, "link.pem", "", dir.file("key.pem") } } },
    };
    std::vector<Member> many{ { Member::File, "ca.pem", r.ca.pem(), "" } };
    // With ca.pem this makes 1 + 255 = 256 files, too many for a package even though the right CA
    // comes first.
    for (int i = 1; i < 256; ++i) {
        many.push_back({ Member::File, "f" + std::to_string(i) + ".pem", "x", "" });
    }
    cases.push_back({ "256 file names", many });
    // Numbers the pictures, so that one case does not overwrite another's.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        parent.calls.clear();
        ASSERT_NO_FATAL_FAILURE(Serve(c.members));
        EXPECT_TRUE(ClickUpdate("update-failed-" + std::to_string(n++)));
        // The code is cleared and, as the list holds nothing else, no reconnect was asked for.
        EXPECT_EQ(parent.calls, QStringList{ "clear" });
        EXPECT_EQ(Listing(USER_CA_PATH), QStringList());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("escaped.pem"))));
    }
}

// Closing the dialog while its download waits for a server that never
// answers ends the attempt: the worker is joined, nothing is installed,
// the code is cleared, and no failure notice follows.
TEST_F(UpdateTest, ClosingDuringTheDownloadJoinsTheWorker)
{
    const Certs &r = Made();
    ASSERT_NO_FATAL_FAILURE(Serve({ { Member::File, "ca.pem", r.ca.pem(), "" } }, "hang"));
    bool closed = false;
    // A second timer beside the one in ClickUpdate; it too runs while the click is still waiting
    // for the download.
    auto *poll = new QTimer(dlg);
    QObject::connect(poll, &QTimer::timeout, dlg, [&]() {
        // The dialog is closed only after the server has seen the request, so the worker is
        // certainly in the middle of its download. The flag keeps later ticks from closing it
        // again.
        if (!closed && server->Requests().size() == 1) {
            closed = true;
            EXPECT_NE(nuvi::testing::ThreadNamed("DownLoadCertThr"), -1);
            // The parent's signal goes out before the close, while the attempt is still running.
            emit parent.signalCloseWndows();
            dlg->close();
        }
    });
    poll->start(20);
    EXPECT_FALSE(ClickUpdate("unexpected-notice"));
    delete poll;
    // If the timer had never met its condition, the checks after this one would say nothing about
    // closing.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ThreadGone());
    EXPECT_EQ(parent.calls, QStringList{ "clear" });
    EXPECT_EQ(Listing(USER_CA_PATH), QStringList());
}

// An update whose server stops sending fails visibly (the notice, the code
// cleared, the workers joined, nothing installed), and Update can be
// pressed again: the next attempt fetches again and ends the same way.
TEST_F(UpdateTest, ServerThatStopsSendingFailsTheUpdateAndItCanBeTriedAgain)
{
    const Certs &r = Made();
    for (const char *mode : { "hang", "open" }) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(Serve({ { Member::File, "ca.pem", r.ca.pem(), "" } }, mode));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            parent.calls.clear();
            // Serve has already shown the page for the first attempt; the second has to show it
            // again.
            if (attempt > 1) {
                ASSERT_NO_FATAL_FAILURE(Show(r.endpoint.info(r.address)));
            }
            // One server lasts for both attempts and its request list keeps growing, so each
            // attempt is measured against the count before it.
            const size_t before = server->Requests().size();
            EXPECT_TRUE(ClickUpdate(std::string("update-failed-") + mode + "-" + std::to_string(attempt)));
            EXPECT_EQ(parent.calls, QStringList{ "clear" });
            // A larger count proves that this attempt fetched again; how many requests it makes is
            // left open.
            EXPECT_GT(server->Requests().size(), before);
            EXPECT_TRUE(ThreadGone());
            EXPECT_EQ(Listing(USER_CA_PATH), QStringList());
        }
    }
}

// A server that keeps sending, a byte a second, never stalls a download:
// the attempt's own limit ends it, and the update fails visibly.
TEST_F(UpdateTest, TricklingServerMeetsTheAttemptsLimit)
{
    ASSERT_NO_FATAL_FAILURE(Serve({ { Member::File, "ca.pem", Made().ca.pem(), "" } }, "trickle"));
    gui_test::MessageCapture log;
    EXPECT_TRUE(ClickUpdate("update-failed-trickle"));
    // This message tells the attempt's own limit from the stall limit, which bytes that keep
    // arriving do not trip.
    EXPECT_TRUE(log.Contains("at the limit of"));
    EXPECT_EQ(parent.calls, QStringList{ "clear" });
    EXPECT_TRUE(ThreadGone());
    EXPECT_EQ(Listing(USER_CA_PATH), QStringList());
}

// Without candidate addresses, or without a controller, nothing is fetched.
TEST_F(UpdateTest, NoAddressFailsAndNoControllerDoesNothing)
{
    // Show is used without Serve, so the dialog has no address: the update fails with the notice,
    // and the code is cleared.
    ASSERT_NO_FATAL_FAILURE(Show(Made().endpoint.info(Made().address)));
    EXPECT_TRUE(ClickUpdate("update-failed-no-address"));
    EXPECT_EQ(parent.calls, QStringList{ "clear" });

    parent.calls.clear();
    // This time Serve supplies a server and its address, which leaves the missing controller as
    // the only reason not to fetch. There is no notice and no slot call either.
    parent.controller = false;
    ASSERT_NO_FATAL_FAILURE(Serve({ { Member::File, "ca.pem", Made().ca.pem(), "" } }));
    EXPECT_FALSE(ClickUpdate("unexpected-notice"));
    EXPECT_TRUE(parent.calls.isEmpty());
    EXPECT_TRUE(server->Requests().empty());
}

}  // namespace

GUI_TEST_MAIN()

#include "cert_update_test.moc"
