/*
 * The stand-in log collection windows. The message dialogs say plainly
 * that their work is not available in this build.
 */
#include "standin_box.h"
#include "diagnosis_windows.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

StandinMessageDialog::StandinMessageDialog(QWidget *parent, const QString &title) : QZDialog(parent)
{
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setVerticalSpacing(12);
    m_title = new QLabel(title, m_box);
    m_title->setObjectName(QStringLiteral("labelTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size:16px;color:#333333;"));
    m_message = new QLabel(m_box);
    m_message->setObjectName(QStringLiteral("labelMessage"));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(320);
    m_message->setStyleSheet(QStringLiteral("font-size:14px;color:#666666;"));
    m_ok = new QPushButton(tr(" OK "), m_box);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    m_ok->setFixedSize(100, 32);
    inner->addWidget(m_title, 0, 0);
    inner->addWidget(m_message, 1, 0);
    inner->addWidget(m_ok, 2, 0, Qt::AlignRight);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    setWindowTitle(title);
    initWindowStyle(m_box, layout);
    initScale();
}

StandinMessageDialog::~StandinMessageDialog() = default;

void StandinMessageDialog::setMessage(const QString &text)
{
    m_message->setText(text);
}

QString StandinMessageDialog::message() const
{
    return m_message->text();
}

void StandinMessageDialog::showDialog()
{
    // The box is sized to its contents once: a wrapped text claims the
    // height of all its lines, in its own font, at the narrowest width.
    m_message->ensurePolished();
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->minimumWidth()));
    showFixedToBox(m_box, m_boxLayout);
}

CollectLogDialog::CollectLogDialog(QWidget *parent) : StandinMessageDialog(parent, tr("Logs"))
{
}

CollectLogDialog::~CollectLogDialog() = default;

void CollectLogDialog::setLogTips(LOG_TIPS tip)
{
    qInfo() << "setLogTips" << static_cast<int>(tip);
    setMessage(tr("Collect the client's logs."));
}

void CollectLogDialog::collectingLogsFun(int mode)
{
    qInfo() << "collectingLogsFun" << mode << ": log collection is not available in this build";
    setMessage(tr("Log collection is not available in this build."));
}

UploadingLogsDialog::UploadingLogsDialog(QWidget *parent) : StandinMessageDialog(parent, tr("Upload logs"))
{
    setMessage(tr("The problem-report upload is not available in this build."));
}

UploadingLogsDialog::~UploadingLogsDialog() = default;

bool UploadingLogsDialog::readPrivacy(bool show)
{
    qInfo() << "readPrivacy" << show << ": the problem-report upload is not available in this build";
    return false;
}

bool UploadingLogsDialog::verifyingCertificates()
{
    return false;
}

void UploadingLogsDialog::initInputAcc()
{
}

void UploadingLogsDialog::verifyingNetwork()
{
}
