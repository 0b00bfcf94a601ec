/*
 * The certificate prompt for an endpoint certificate that failed
 * verification, the upgrade prompt with its red dots, the TLS setting the
 * window hands to the facade, and the about window and settings menu that
 * carry the red dot further.
 *
 * Trusting a certificate never turns verification off: the window pins the
 * certificate's fingerprint for the endpoint's address and connects again
 * with verification on.
 */
#include "main_window.h"

#include <QDebug>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <new>

#include "app_constants.h"
#include "cert_update_dialog.h"
#include "config.h"
#include "control_windows.h"
#include "help_windows.h"
#include "tray_icon.h"

namespace {

// Dotted numbers of a version text ("V7.06.1.51" gives 7, 6, 1, 51); false
// for a text that is not one.
bool VersionParts(const QString &text, QVector<unsigned long> *parts)
{
    // Numbers are appended as they are read, so after a false result the vector may hold the
    // leading ones: "7.x" leaves a 7 behind. Callers must not use it then.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('V')) || digits.startsWith(QLatin1Char('v'))) {
        digits.remove(0, 1);
    }
    if (digits.isEmpty()) {
        return false;
    }
    for (const QString &part : digits.split(QLatin1Char('.'))) {
        bool ok = false;
        const unsigned long value = part.toULong(&ok, 10);
        // An empty part comes from texts such as "7..1" or "7.". toULong() would accept "+5", so a
        // plus sign is refused separately.
        if (!ok || part.isEmpty() || part.startsWith(QLatin1Char('+'))) {
            return false;
        }
        parts->append(value);
    }
    return true;
}

}  // namespace

// True only when a is strictly newer than b. Parts compare as numbers from the left, so 7.10 is
// newer than 7.9, and missing parts count as 0, so 7.6 and 7.6.0 are equal.
bool MainWindow::isVersionNewer(const QString &a, const QString &b)
{
    QVector<unsigned long> pa;
    QVector<unsigned long> pb;
    // An unreadable a is never newer, while an unreadable b loses to a readable a. Because a is
    // tested first, two unreadable texts give false.
    if (!VersionParts(a, &pa)) {
        return false;
    }
    if (!VersionParts(b, &pb)) {
        return true;
    }
    const int n = std::max(pa.size(), pb.size());
    for (int i = 0; i < n; ++i) {
        const unsigned long x = i < pa.size() ? pa[i] : 0;
        const unsigned long y = i < pb.size() ? pb[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

// Does nothing until the controller exists, so the setting has to be handed over again once it
// does; hasShareServiceController() tells a caller whether that is possible.
void MainWindow::setTlsInfo(bool verify)
{
    if (mShareServiceController == nullptr) {
        return;
    }
    device::nuvi::ShareTlsInfo info;
    info.caCertPath = USER_CA_PATH.toStdString();
    info.clientCertPath = USER_CA_PATH.toStdString();
    info.verifyMode = verify ? 1 : 0;
    mShareServiceController->SetTLS(info);
}

bool MainWindow::hasShareServiceController() const
{
    return mShareServiceController != nullptr;
}

// Handles a failed certificate check: stops the time-out, fills the dialog, and either reconnects
// at once for a known certificate or asks the user. The prompt blocks in exec(), and the page is
// reset afterwards.
void MainWindow::dealVerification(device::nuvi::CertInfo *info)
{
    if (info == nullptr) {
        return;
    }
    // A certificate failure ends the attempt: the time-out stops with it.
    if (m_connectTimer != nullptr) {
        m_connectTimer->stop();
    }
    // Kept before the dialog is created or shown, so both values are in place whether the
    // reconnect below runs or the user decides in the dialog.
    m_trustFingerprint = info->fingerprint;
    m_trustAddress = info->address;
    if (m_certDialog == nullptr) {
        m_certDialog = new (std::nothrow) CertUpdateDialog(this);
        if (m_certDialog == nullptr) {
            return;
        }
        // Connected once, when the dialog is created; the same dialog serves later failures.
        connect(this, &MainWindow::signalCloseWndows, m_certDialog, &QWidget::close);
    }
    m_certDialog->setMode(0);
    m_certDialog->SetCertInfo(info);
    QStringList hosts;
    for (const std::string &address : m_discoverResult.addressList) {
        hosts << QString::fromStdString(address);
    }
    // The hosts come from the last discover result. Without one the list is empty, and the dialog
    // is still filled in and used.
    m_certDialog->addHosts(hosts);
    auto place = [this]() { m_certDialog->move(pos() + getBoxSize() - m_certDialog->getBoxSize()); };
    place();
    m_certDialog->resizeWindow();
    // A certificate already known needs no question: the window connects again and returns before
    // the dialog is ever shown.
    if (m_certDialog->CheckCertInfoExists(info)) {
        qDebug() << "Check Cert Info Exists ";
        slotReconnect(true);
        return;
    }
    m_certDialog->GetisOverdue(info);
    m_certDialog->setAttribute(Qt::WA_ShowModal, true);
    m_certDialog->show();
    place();
    m_certDialog->showDialog();
    m_certDialog->exec();
    // Trusted: the new attempt runs, and the page keeps saying so.
    const bool connecting = m_connectTimer != nullptr && m_connectTimer->isActive();
    // The time-out was stopped on entry, so a running one here belongs to an attempt that began
    // while the dialog was open. That was noted before the page is cleared, and the waiting
    // display starts after it, so clearing does not wipe it out.
    on_pushButtonClear_clicked();
    if (connecting) {
        startConnectingWait();
    }
}

// Compares the reported version with this client's own. One that is not newer takes back the flag
// and both red dots, a newer one already announced changes nothing, and a newer one seen for the
// first time sets the dots and opens the prompt.
void MainWindow::dealUpGrade(const QString &latestVersion)
{
    const QString own = QStringLiteral(MAIN_WINDOW_CLIENT_VERSION);
    qInfo() << "dealUpGrade clientVersion : " << own << "  vision : " << latestVersion;
    Config *config = Config::GetInstance();
    if (!isVersionNewer(latestVersion, own)) {
        config->setUpgradeChecked(false);
        setMoreButtonRedDot(false);
        if (m_trayIcon != nullptr) {
            m_trayIcon->setAboutRedDot(false);
        }
        return;
    }
    const StateData state = config->getStateData();
    // Both parts must match: a repeated report of the same version stays quiet, while a still
    // newer version prompts again.
    if (state.upgradeChecked && state.upgradeVersion == latestVersion) {
        return;
    }
    // Recorded before the dialog is created, so the red dots and the later reads in slotAbout()
    // and on_pushButtonMore_clicked() hold even if no dialog can be made.
    config->setUpgradeChecked(true);
    config->setUpgradeVersion(latestVersion);
    setMoreButtonRedDot(true);
    if (m_trayIcon != nullptr) {
        m_trayIcon->setAboutRedDot(true);
    }
    if (m_upgradeDialog == nullptr) {
        m_upgradeDialog = new (std::nothrow) Upgradedialog(this);
        if (m_upgradeDialog == nullptr) {
            return;
        }
        connect(this, &MainWindow::signalCloseWndows, m_upgradeDialog, &QWidget::close);
    }
    // Showing and hiding once makes Qt create and lay out the dialog before its size is used to
    // place it.
    m_upgradeDialog->show();
    m_upgradeDialog->hide();
    auto place = [this]() { m_upgradeDialog->move(pos() + getBoxSize() - m_upgradeDialog->getBoxSize()); };
    place();
    m_upgradeDialog->resizeWindow();
    m_upgradeDialog->show();
    place();
    m_upgradeDialog->activateWindow();
    m_upgradeDialog->showDialog();
}

void MainWindow::slotAbout()
{
    if (m_aboutDialog == nullptr) {
        m_aboutDialog = new (std::nothrow) AboutDialog(this);
        if (m_aboutDialog == nullptr) {
            return;
        }
        connect(this, &MainWindow::signalCloseWndows, m_aboutDialog, &QWidget::close);
    }
    showNormal();
    activateWindow();
    m_aboutDialog->hide();
    // Read at each opening, because the dialog is reused and the upgrade state may have changed
    // since the last time.
    m_aboutDialog->setUpgradeInfo(Config::GetInstance()->getStateData().upgradeChecked);
    placeOverWindow(m_aboutDialog, QPoint(), true);
    m_aboutDialog->showDialog();
}

// Works as a toggle: a click while the menu is open closes it. The menu also closes through its
// leaveOut signal, which leads to slotHideSettingMenu().
void MainWindow::on_pushButtonMore_clicked()
{
    qInfo() << "on_pushButtonMore_clicked";
    if (m_settingMenuDialog == nullptr) {
        m_settingMenuDialog = new (std::nothrow) SettingMenuDialog(this);
        if (m_settingMenuDialog == nullptr) {
            return;
        }
        connect(m_settingMenuDialog, &SettingMenuDialog::leaveOut, this, &MainWindow::slotHideSettingMenu);
    }
    // The click takes the dot off the button only. The stored flag stays, so the dot moves on to
    // the menu's about entry below.
    setMoreButtonRedDot(false);
    if (m_settingMenuDialog->isVisible()) {
        m_settingMenuDialog->close();
        return;
    }
    m_settingMenuDialog->setAboutRedDot(Config::GetInstance()->getStateData().upgradeChecked);
    m_settingMenuDialog->move(pos() + getBoxSize() - m_settingMenuDialog->getBoxSize());
    m_settingMenuDialog->resizeWindow();
    m_settingMenuDialog->showDialog();
    const double r = getCurrentRate(this);
    // The menu's final place is relative to the window's corner and follows the scale: at a rate
    // of 1.5 it lies 45 pixels to the right and 60 below. It is set after the resize, replacing
    // the first position.
    m_settingMenuDialog->move(pos() + QPoint(qRound(30 * r), qRound(40 * r)));
    m_settingMenuDialog->activateWindow();
    m_settingMenuDialog->showDialog();
}
