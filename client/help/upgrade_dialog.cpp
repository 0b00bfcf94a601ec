/*
 * The upgrade prompt, and the one path by which the download address of the
 * settings reaches the desktop opener.
 */
#include "upgrade_dialog.h"

#include <QDebug>
#include <QPixmap>
#include <QUrl>

#include <new>

#include "app_constants.h"
#include "config.h"
#include "q_help_dialog.h"
#include "web_address.h"

bool OpenUpgradeAddress(QWidget *owner, QHelpDialog **tips)
{
    const QString address = Config::GetInstance()->getZwuData().upgradeUrl;
    // A setting without a scheme, such as example.com/client, parses as a relative URL and so
    // fails the check below.
    const QUrl url(address, QUrl::TolerantMode);
    if (IsWebAddress(url, true)) {
        CommenMethod::openUrlAdapter(url);
        return true;
    }
    // A setting of blanks only counts as not configured, so it gets the same log line and tip as
    // an empty one.
    const bool none = address.trimmed().isEmpty();
    if (none) {
        qWarning() << "no download address is configured (upgrade-url of" << ZWU_CONFIG_FILE_NAME << ")";
    } else {
        qWarning() << "upgrade address not opened:" << address;
    }
    // *tips must be null or a live dialog; one made here is stored in the caller's pointer and
    // reused on the next failure.
    if (*tips == nullptr) {
        *tips = new (std::nothrow) QHelpDialog(owner);
    }
    if (*tips != nullptr) {
        (*tips)->SetTipsID(none ? HELP_TIP_NO_DOWNLOAD_ADDRESS : HELP_TIP_INVALID_ADDRESS);
    }
    return false;
}

Upgradedialog::Upgradedialog(QWidget *parent) : QZDialog(parent), m_tipDialog(nullptr)
{
    // Comes first: it creates the widgets used below and connects the on_..._clicked slots by
    // name, so renaming one disconnects its button.
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    labelUpdateLogo->setScaledContents(true);
    labelUpdateLogo->setPixmap(QPixmap(QStringLiteral(":/image/images/100.png")));
    pushButtonCancel->setText(tr("Cancel"));
    labelUpdateLogoTips->setText(tr("A new version is detected. Download now?"));
    initScale();
}

// The tip dialog is created with this window as parent, so Qt deletes it.
Upgradedialog::~Upgradedialog() = default;

void Upgradedialog::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
}

void Upgradedialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    OpenUpgradeAddress(this, &m_tipDialog);
    hide();
}

void Upgradedialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked";
    hide();
}

void Upgradedialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    hide();
}
