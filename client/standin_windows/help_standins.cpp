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

privacyStatementdialog::privacyStatementdialog(QWidget *parent) : QZDialog(parent)
{
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setVerticalSpacing(12);
    m_text = new QLabel(m_box);
    m_text->setObjectName(QStringLiteral("labelPrivacyText"));
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_text->setText(tr("Before you use Pontivar, read the user agreement and the privacy statement. Pontivar "
                       "keeps its settings and logs on this computer. Do you agree?"));
    // A wrapped label reports no height of its own until it knows its width:
    // room for the text's three lines and one more, set before the scaling
    // records the label's limits.
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 4);
    m_agree = new QPushButton(tr("Agree"), m_box);
    m_agree->setObjectName(QStringLiteral("pushButtonAgree"));
    m_agree->setFixedSize(100, 32);
    m_disagree = new QPushButton(tr("Disagree"), m_box);
    m_disagree->setObjectName(QStringLiteral("pushButtonDisagree"));
    m_disagree->setFixedSize(100, 32);
    inner->addWidget(m_text, 0, 0, 1, 2);
    inner->addWidget(m_disagree, 1, 0, Qt::AlignRight);
    inner->addWidget(m_agree, 1, 1, Qt::AlignLeft);
    connect(m_agree, &QPushButton::clicked, this, &privacyStatementdialog::on_pushButtonAgree_clicked);
    connect(m_disagree, &QPushButton::clicked, this, &privacyStatementdialog::on_pushButtonDisagree_clicked);
    setWindowTitle(tr("Privacy Statement"));
    initWindowStyle(m_box, layout);
    initScale();
    setAgreeButtonsVisible(false);
}

privacyStatementdialog::~privacyStatementdialog() = default;

void privacyStatementdialog::showPage(int type)
{
    qInfo() << "showPage" << type;
}

void privacyStatementdialog::setAgreeButtonsVisible(bool on)
{
    m_agree->setVisible(on);
    m_disagree->setVisible(on);
}

void privacyStatementdialog::on_pushButtonAgree_clicked()
{
    m_agreed = true;
    Config *config = Config::GetInstance();
    config->setSystemValue(QStringLiteral("user-agreed-version"), QString::fromLatin1(kClientVersion));
    config->setSystemValue(QStringLiteral("agree-privacy"), true);
    config->setSystemValue(QStringLiteral("agreed-version"), 1);
    accept();
}

void privacyStatementdialog::on_pushButtonDisagree_clicked()
{
    m_agreed = false;
    reject();
}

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

HelpInterfaceDialog::HelpInterfaceDialog(QWidget *parent) : StandinMessageDialog(parent, tr("Help"))
{
    setMessage(tr("Enter the projection code that the endpoint shows to connect to it."));
}

HelpInterfaceDialog::~HelpInterfaceDialog() = default;

void HelpInterfaceDialog::on_pushButtonFAQSList_clicked()
{
    m_page = 1;
    setMessage(tr("Frequently asked questions"));
}

void HelpInterfaceDialog::on_pushButtonQSBYOMError_clicked()
{
    m_page = 2;
    setMessage(tr("Why can DOVI not be used?"));
}

