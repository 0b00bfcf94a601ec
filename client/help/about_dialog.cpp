/*
 * The about box: its info lines, the document links and the Update button.
 */
#include "about_dialog.h"

#include <QDebug>
#include <QGridLayout>

#include <new>

#include "app_constants.h"
#include "config.h"
#include "privacy_statement_dialog.h"
#include "q_help_dialog.h"
#include "upgrade_dialog.h"

namespace {

const char kLineTemplate[] = "<font>%1&nbsp;&nbsp;&nbsp;</font><font color = #0D94FF >%2</font>";
const char kVersionTemplate[] = "<font color=#666666 >%1&nbsp;&nbsp;&nbsp;</font><font color = #666666 >%2</font>";
constexpr int kAppIdTail = 24;
constexpr int kAppIdShown = 8;
constexpr int kNoticeYear = 2025;

}  // namespace

AboutDialog::AboutDialog(QWidget *parent) : QZDialog(parent), m_privacyDialog(nullptr), m_tipDialog(nullptr)
{
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    labelInstruction->setText(tr("Copyright © %1 The Pontivar project. All rights reserved.").arg(kNoticeYear, 0));
    initScale();
    removeFirstSpacer(gridLayoutMain);
}

AboutDialog::~AboutDialog()
{
    delete m_privacyDialog;
}

void AboutDialog::setUpgradeInfo(bool newer)
{
    Config *config = Config::GetInstance();
    const QString id = config->getDataConfig().uuid;
    labelAppId->setText(QString::fromLatin1(kLineTemplate).arg(tr("App Id:")).arg(id.mid(kAppIdTail, kAppIdShown)));
    labelVersionValue->setText(
        QString::fromLatin1(kVersionTemplate).arg(tr("Version:")).arg(QStringLiteral(CLIENT_VERSION)));
    pushButtonOK->setText(newer ? tr("Update") : tr("OK"));
    labelUpdat->setVisible(newer);
    if (newer) {
        labelUpdat->setText(
            QString::fromLatin1(kLineTemplate).arg(tr("New version:")).arg(config->getStateData().upgradeVersion));
    }
}

void AboutDialog::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
    m_currentRate = getCurrentRate(this);
}

void AboutDialog::showDocument(int pageType)
{
    if (m_privacyDialog == nullptr) {
        m_privacyDialog = new (std::nothrow) privacyStatementdialog(this);
        if (m_privacyDialog == nullptr) {
            return;
        }
    }
    m_privacyDialog->showPage(pageType);
    m_privacyDialog->setAgreeButtonsVisible(false);
    m_privacyDialog->hide();
    m_privacyDialog->m_rateByCenter = true;
    auto place = [this]() { m_privacyDialog->move(pos() + getBoxSize() - m_privacyDialog->getBoxSize()); };
    place();
    m_privacyDialog->resizeWindow();
    m_privacyDialog->show();
    place();
    m_privacyDialog->m_rateByCenter = false;
    m_privacyDialog->show();
    m_privacyDialog->activateWindow();
}

void AboutDialog::on_pushbuttonPrivacy_clicked()
{
    qInfo() << "on_pushbuttonPrivacy_clicked";
    showDocument(privacyStatementdialog::kDataCollectionList);
}

void AboutDialog::on_pushButtonDataList_clicked()
{
    qInfo() << "on_pushButtonDataList_clicked";
    showDocument(privacyStatementdialog::kPrivacyStatement);
}

void AboutDialog::on_pushButtonAgreement_clicked()
{
    qInfo() << "on_pushButtonAgreement_clicked";
    showDocument(privacyStatementdialog::kUserAgreement);
}

void AboutDialog::on_pushButtonOpenSource_clicked()
{
    qInfo() << "on_pushButtonOpenSource_clicked";
    showDocument(privacyStatementdialog::kOpenSourceLicense);
}

void AboutDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    if (pushButtonOK->text().contains(tr("Update"))) {
        OpenUpgradeAddress(this, &m_tipDialog);
    }
    hide();
}

void AboutDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked : exit and hide aboutdialog";
    hide();
}
