// The certificate dialog as the main window opens it, in a session of the
// real facade, projection client and services against the endpoint
// stand-in presenting certificates made by the test, with the endpoint's CA
// package served on its address (one child process per case).
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "ca_package_peer.h"
#include "cert_factory.h"
#include "cert_update_dialog.h"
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
using cert_test::Issued;
using cert_test::Member;
using nuvi::testing::ReadFile;
using nuvi::testing::WriteFile;

const long kDay = 24 * 3600;

QPushButton *Button(CertUpdateDialog *d, const char *name)
{
    return d->findChild<QPushButton *>(QString::fromLatin1(name));
}

// A certificate of ca for the endpoint's address, valid for two days, which
// the endpoint presents; its files stay for the package server to present.
struct PresentedCert {
    std::string certPath;
    std::string keyPath;

    void PresentIn(Session &s, const Issued &ca)
    {
        s.endpointOptions = [this, &ca](endpoint::Options &o) {
            const Issued presented = cert_test::MakeCert({ o.address, false, -3600, 2 * kDay, o.address }, &ca);
            std::tie(certPath, keyPath) = cert_test::WritePair(presented, o.workDir);
            o.certFile = certPath;
            o.keyFile = keyPath;
        };
    }
};

}  // namespace

// A certificate within its validity from a CA the client lacks: Update
// fetches the endpoint's package from the endpoint's address, installs the
// CA that issued the certificate (and nothing else of the package), and the
// reconnect verifies the endpoint with it, no pin involved.
SESSION_CASE(CertificateUpdate, PackageCaIsInstalledAndTheReconnectVerifies)
{
    Session s;
    const Issued ca = cert_test::MakeCert({ "Endpoint package CA", true }, nullptr);
    const Issued stray = cert_test::MakeCert({ "Stray", false }, nullptr);
    PresentedCert cert;
    cert.PresentIn(s, ca);
    ASSERT_NO_FATAL_FAILURE(s.Start(false));
    const QString package = QString::fromStdString(s.root + "/newCA.tgz");
    ASSERT_TRUE(cert_test::WritePackage(package, { { Member::File, "certs/ca.pem", ca.pem(), "" },
                                                   { Member::File, "certs/stray.pem", stray.pem(), "" } }));
    cert_test::PackageServer server(s.ep->address(), cert.certPath, cert.keyPath, package.toStdString());
    ASSERT_TRUE(server.up());

    int prompts = 0;
    WhenShown<CertUpdateDialog>(s.window, [&](CertUpdateDialog *d) {
        ++prompts;
        ScreenShot(s.window, "certificate-update-prompt.png");
        EXPECT_TRUE(Button(d, "pushButtonOK")->isVisible());
        EXPECT_FALSE(Button(d, "pushButtonTrust")->isVisible());
        QTest::mouseClick(Button(d, "pushButtonOK"), Qt::LeftButton);
    });
    s.Type(s.code());
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 1; }))
        << "no connection after the update; page " << s.window->stackedWidget->currentIndex();
    Shot(s.window, "connected-after-update.png");
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(server.Requests(), std::vector<std::string>{ "/newCA.tgz" });
    QStringList installed =
        QDir(QString::fromStdString(s.userCa())).entryList({ QStringLiteral("*.pem") }, QDir::Files);
    QStringList expected{ "ca.pem", ca.fingerprint() + ".pem" };
    installed.sort();
    expected.sort();
    EXPECT_EQ(installed, expected);
    EXPECT_EQ(s.log.Count("pin the trusted certificate"), 0);
    EXPECT_EQ(s.log.Count("slotReconnect isSetSTL"), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(s.userCa() + "/newCA.tgz")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(s.userCa() + "/TmpCA")));
}

// A package server that stops sending (the package without its length on a
// connection kept open, or a request never answered): the update fails
// visibly, the code is cleared, and typing it again brings the prompt again.
SESSION_CASE(CertificateUpdate, StalledServerFailsVisiblyAndTheCodeCanBeTypedAgain)
{
    Session s;
    const Issued ca = cert_test::MakeCert({ "Endpoint package CA", true }, nullptr);
    PresentedCert cert;
    cert.PresentIn(s, ca);
    ASSERT_NO_FATAL_FAILURE(s.Start(false));
    const QString package = QString::fromStdString(s.root + "/newCA.tgz");
    ASSERT_TRUE(cert_test::WritePackage(package, { { Member::File, "certs/ca.pem", ca.pem(), "" } }));

    int prompts = 0;
    int notices = 0;
    for (const char *mode : { "open", "hang" }) {
        SCOPED_TRACE(mode);
        cert_test::PackageServer server(s.ep->address(), cert.certPath, cert.keyPath, package.toStdString(), 200, mode);
        ASSERT_TRUE(server.up());
        WhenShown<CertUpdateDialog>(s.window, [&](CertUpdateDialog *d) {
            ++prompts;
            WhenShown<ReConfirmation>(d, [&](ReConfirmation *n) {
                ++notices;
                auto *text = n->findChild<QLabel *>(QStringLiteral("labelTitle"));
                EXPECT_TRUE(text == nullptr || text->text() == QStringLiteral("Certificate update failed."));
                ScreenShot(s.window, (std::string("certificate-update-failed-") + mode + ".png").c_str());
                n->accept();
            });
            QTest::mouseClick(Button(d, "pushButtonOK"), Qt::LeftButton);
        });
        const int before = notices;
        s.Type(s.code());
        // The update's own limit is well inside this bound.
        ASSERT_TRUE(Until(
            [&]() {
                return notices == before + 1 && Visible<CertUpdateDialog>(s.window) == nullptr &&
                       Visible<ReConfirmation>(s.window) == nullptr;
            },
            60000))
            << "no failure notice";
        EXPECT_FALSE(server.Requests().empty());
        EXPECT_EQ(s.window->stackedWidget->currentIndex(), 0);
        EXPECT_EQ(s.Shown(), "");
        auto *tip = s.window->findChild<QLabel *>(QStringLiteral("labelTipEnterCode"));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->text(), QStringLiteral("Enter a projection code"));
    }
    EXPECT_EQ(prompts, 2) << "the code typed again brought the prompt again";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(s.userCa() + "/newCA.tgz")));
}

// A certificate outside its validity whose exact fingerprint the trust list
// holds for the address connects without the dialog; a line for another
// certificate whose name contains this one's ("board-2" for "board") does
// not trust it.
SESSION_CASE(CertificateTrust, OnlyTheExactTrustedCertificateSkipsTheDialog)
{
    Session s;
    const Issued ca = cert_test::MakeCert({ "Board CA", true }, nullptr);
    Issued presented;
    s.endpointOptions = [&](endpoint::Options &o) {
        presented = cert_test::MakeCert({ "board", false, -10 * kDay, -kDay, o.address }, &ca);
        std::tie(o.certFile, o.keyFile) = cert_test::WritePair(presented, o.workDir);
    };
    ASSERT_NO_FATAL_FAILURE(s.Start(false));
    const std::string address = s.ep->address();
    const std::string list = s.userCa() + "/Cert.txt";
    const Issued other = cert_test::MakeCert({ "board-2", false, -10 * kDay, -kDay, address }, &ca);
    WriteFile(list, "board-2 Board CA " + address + " " + other.fingerprint().toStdString() + "\n");

    int prompts = 0;
    WhenShown<CertUpdateDialog>(s.window, [&](CertUpdateDialog *d) {
        ++prompts;
        ScreenShot(s.window, "certificate-trust-prompt.png");
        EXPECT_TRUE(Button(d, "pushButtonTrust")->isVisible());
        EXPECT_FALSE(Button(d, "pushButtonOK")->isVisible());
        QTest::mouseClick(Button(d, "pushButtonCancel"), Qt::LeftButton);
    });
    s.Type(s.code());
    ASSERT_TRUE(Until([&]() { return prompts == 1 && Visible<CertUpdateDialog>(s.window) == nullptr; }));
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 0);

    // The line a Trust of this certificate writes, as an earlier run left it.
    WriteFile(list, "board Board CA " + address + " " + presented.fingerprint().toStdString() + "\n");
    s.Type(s.code());
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 1; }));
    EXPECT_EQ(prompts, 1) << "the trusted certificate brought the dialog";
    EXPECT_EQ(s.log.Count("Check Cert Info Exists "), 1);
    EXPECT_EQ(s.log.Count("pin the trusted certificate, ret = 0"), 1);
}

SESSION_TEST_MAIN()
