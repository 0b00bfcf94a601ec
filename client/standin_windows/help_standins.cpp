/*
 * The stand-in help, about, privacy and upgrade windows. The privacy
 * statement asks for agreement and records it, the tip pop-up carries the
 * tip texts by id and by error code, the about box and the upgrade prompt
 * show what the settings know; the help pages only name their topic.
 */
#include "standin_box.h"
#include "help_windows.h"

#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <new>

#include "config.h"

namespace {

constexpr const char *kClientVersion = "V7.06.1.51";

}  // namespace

AboutDialog::AboutDialog(QWidget *parent) : StandinMessageDialog(parent, tr("About"))
{
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::setUpgradeInfo(bool newer)
{
    Config *config = Config::GetInstance();
    QString text = tr("App Id:") + QStringLiteral(" ") + config->getDataConfig().uuid + QStringLiteral("\n") +
                   tr("Version:") + QStringLiteral(" ") + QString::fromLatin1(kClientVersion);
    if (newer) {
        text += QStringLiteral("\n") + tr("New version:") + QStringLiteral(" ") + config->getStateData().upgradeVersion;
    }
    setMessage(text);
    m_ok->setText(newer ? tr("Update") : tr(" OK "));
}

Upgradedialog::Upgradedialog(QWidget *parent) : StandinMessageDialog(parent, tr("Upgrade"))
{
    setMessage(tr("A new version is detected. Download now?"));
    m_ok->disconnect(this);
    connect(m_ok, &QPushButton::clicked, this, &Upgradedialog::on_pushButtonOK_clicked);
    m_cancel = new QPushButton(tr("Cancel"), m_box);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_cancel->setFixedSize(100, 32);
    if (auto *grid = qobject_cast<QGridLayout *>(m_box->layout())) {
        grid->addWidget(m_cancel, 3, 0, Qt::AlignRight);
    }
    connect(m_cancel, &QPushButton::clicked, this, &Upgradedialog::on_pushButtonCancel_clicked);
    initWidgetScale(m_cancel);
}

Upgradedialog::~Upgradedialog() = default;

void Upgradedialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    asyncOpenUrl(QUrl(Config::GetInstance()->getZwuData().upgradeUrl, QUrl::TolerantMode));
    hide();
}

void Upgradedialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked";
    hide();
}

