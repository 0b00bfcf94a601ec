/*
 * The problem-report window: construction, the consent gate, the input
 * fields and their rules, the verification-code button with its countdown,
 * the button looks, and the pages shown through the log collection dialog.
 */
#include "uploading_logs_dialog.h"

#include <QApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QSslSocket>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include <new>

#include "app_constants.h"
#include "collect_log_dialog.h"
#include "privacy_statement_dialog.h"
#include "ui_uploading_logs_dialog.h"

namespace {

constexpr int kDescriptionMax = 500;
constexpr int kCountdownStart = 60;
constexpr int kClickGuardMs = 3000;
constexpr int kPhoneLength = 11;
const char kReportType[] = "PONTIVAR_REPORT";

}  // namespace

VolumeUpdateEvent::VolumeUpdateEvent(int volume) : QEvent(eventType()), m_volume(volume)
{
}

QEvent::Type VolumeUpdateEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

UploadingLogsDialog::UploadingLogsDialog(QWidget *parent) : QZDialog(parent), ui(new Ui::uploadinglogsdialogClass)
{
    ui->setupUi(this);
    ui->comboBoxIssueType->setCurrentIndex(0);
    ui->labelPhoneErrorTips->hide();
    initWindowStyle(ui->widgetWindow, ui->gridLayoutMain);
    initComboBoxView(ui->comboBoxIssueType);
    initComboBoxView(ui->comboboxPreFixPhone);
    initScale();
    RegistrationEvent();
    initInputRules();
}

UploadingLogsDialog::~UploadingLogsDialog()
{
    // A request still waiting in a nested loop keeps no pointer to a
    // freed reply: the manager and its replies go with the children.
    m_reply = nullptr;
    delete ui;
}

void UploadingLogsDialog::RegistrationEvent()
{
    connect(ui->labelPrivyLogs, &QLabel::linkActivated, this, &UploadingLogsDialog::openPrivy);
    connect(ui->labelContCusService, &QLabel::linkActivated, this, &UploadingLogsDialog::openCusService);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    ui->textEditDescriptionData->setFocusPolicy(Qt::ClickFocus);
    ui->lineEditPhone->setFocusPolicy(Qt::ClickFocus);
    ui->lineEditVerCode->setFocusPolicy(Qt::ClickFocus);
    if (m_manager == nullptr) {
        m_manager = new QNetworkAccessManager(this);
        qInfo() << "QSslSocket support : " << QSslSocket::supportsSsl();
        qInfo() << QSslSocket::sslLibraryVersionString() << QSslSocket::sslLibraryBuildVersionString();
        qInfo() << m_manager->supportedSchemes();
    }
    if (m_verCodeTimer == nullptr) {
        m_verCodeTimer = new QTimer(this);
        m_verCodeTimer->setInterval(1000);
        connect(m_verCodeTimer, &QTimer::timeout, this, &UploadingLogsDialog::slotTimerGetVerCode);
    }
}

void UploadingLogsDialog::initInputRules()
{
    if (m_collectLogDialog == nullptr) {
        m_collectLogDialog = new (std::nothrow) CollectLogDialog(this);
    }
    m_phoneMaxLengths << kPhoneLength << 7;
    const int index = ui->comboboxPreFixPhone->currentIndex();
    ui->lineEditPhone->setMaxLength(m_phoneMaxLengths.value(index, kPhoneLength));
    ui->lineEditPhone->setPlaceholderText(tr("Enter your mobile number"));
    ui->textEditDescriptionData->setPlaceholderText(tr("Describe the problem you are encountering"));
    const QRegExp digits(QStringLiteral("[0-9]+$"), Qt::CaseSensitive);
    ui->lineEditPhone->setValidator(new QRegExpValidator(digits, ui->lineEditPhone));
    ui->lineEditVerCode->setValidator(new QRegExpValidator(digits, ui->lineEditVerCode));
    ui->lineEditPhone->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->lineEditVerCode->setAttribute(Qt::WA_InputMethodEnabled, false);
}

QString UploadingLogsDialog::caFolder()
{
    return USER_CA_PATH;
}

bool UploadingLogsDialog::readPrivacy(bool askConsent)
{
    if (m_privacyDialog == nullptr) {
        m_privacyDialog = new (std::nothrow) privacyStatementdialog(this);
        if (m_privacyDialog == nullptr) {
            return false;
        }
    }
    if (m_privacyDialog->isVisible()) {
        qInfo() << " Create privacyStatementdialog  Filed";
        return false;
    }
    if (askConsent && m_privacyDialog->isAgreed()) {
        return true;
    }
    m_privacyDialog->showPrivacyStatement();
    m_privacyDialog->setAgreeButtonsVisible(askConsent);
    // On the screen of the main window when that is the parent, else on
    // this dialog's screen.
    auto *owner = qobject_cast<QZDialog *>(parentWidget());
    auto centre = [this, owner]() {
        const QPoint target = owner != nullptr ? owner->getCurrentScreenRect() : getCurrentScreenRect();
        m_privacyDialog->move(target - m_privacyDialog->getBoxSize());
    };
    centre();
    m_privacyDialog->resizeWindow();
    m_privacyDialog->setAttribute(Qt::WA_ShowModal, true);
    m_privacyDialog->show();
    centre();
    m_privacyDialog->activateWindow();
    if (!askConsent) {
        return true;
    }
    return m_privacyDialog->exec() == QDialog::Accepted;
}

void UploadingLogsDialog::openPrivy()
{
    (void)readPrivacy(false);
}

void UploadingLogsDialog::openCusService()
{
    qInfo() << "openCusService";
    if (parentWidget() != nullptr) {
        QMetaObject::invokeMethod(parentWidget(), "slotCustomService");
    }
}

void UploadingLogsDialog::showDialog()
{
    qInfo() << "showDialog" << size() << ui->widgetWindow->size();
    showFixedToBox(ui->widgetWindow, ui->gridLayoutMain);
    qInfo() << "setFixedSize" << size() << ui->widgetWindow->size();
    adjustSize();
}

void UploadingLogsDialog::initInputAcc()
{
    qInfo() << "initInputAcc";
    ui->textEditDescriptionData->clear();
    on_textEditDescriptionData_textChanged();
    ui->lineEditPhone->clear();
    setUploadButtonState(1);
    ui->lineEditVerCode->clear();
    setVerCodeButtonState(1);
    ui->labelPhoneErrorTips->hide();
    ui->comboboxPreFixPhone->setCurrentIndex(0);
    ui->comboBoxIssueType->setCurrentIndex(0);
    ui->textEditDescriptionData->clear();
}

void UploadingLogsDialog::on_textEditDescriptionData_textChanged()
{
    QString text = ui->textEditDescriptionData->toPlainText();
    if (text.length() > kDescriptionMax) {
        text.truncate(kDescriptionMax);
        QSignalBlocker block(ui->textEditDescriptionData);
        ui->textEditDescriptionData->setPlainText(text);
        ui->textEditDescriptionData->moveCursor(QTextCursor::End);
    }
    ui->labelDataSize->setText(QStringLiteral("%1/%2").arg(text.length()).arg(kDescriptionMax));
    ui->labelDataSize->repaint();
}

void UploadingLogsDialog::on_lineEditPhone_textEdited(const QString &text)
{
    if (text.isEmpty()) {
        ui->lineEditPhone->clear();
        setVerCodeButtonState(1);
    } else {
        setVerCodeButtonState(0);
    }
}

void UploadingLogsDialog::on_lineEditVerCode_textEdited(const QString &text)
{
    if (text.isEmpty()) {
        ui->lineEditVerCode->clear();
        setUploadButtonState(1);
    } else {
        setUploadButtonState(0);
    }
}

void UploadingLogsDialog::on_comboboxPreFixPhone_currentIndexChanged(int index)
{
    qInfo() << "on_comboboxPreFixPhone_currentIndexChanged" << index;
    // A prefix the user added beyond the known ones keeps the first length.
    ui->lineEditPhone->setMaxLength(
        m_phoneMaxLengths.value(ui->comboboxPreFixPhone->currentIndex(), m_phoneMaxLengths.value(0, kPhoneLength)));
}

QString UploadingLogsDialog::buttonStyleSheet(QPushButton *button, int state)
{
    QString sheet = button->styleSheet();
    if (!sheet.contains(QStringLiteral("background-color"))) {
        sheet += QStringLiteral("background-color:#CCCCCC;");
    }
    if (!sheet.contains(QStringLiteral("QPushButton {"))) {
        sheet = QStringLiteral("QPushButton { ") + sheet + QStringLiteral(" }");
    }
    if (state != 0) {
        sheet.replace(QStringLiteral("#0D94FF"), QStringLiteral("#CCCCCC"));
    } else {
        sheet.replace(QStringLiteral("#CCCCCC"), QStringLiteral("#0D94FF"));
    }
    if (!sheet.contains(QStringLiteral("QPushButton:pressed"))) {
        const int pad = static_cast<int>(2 * getCurrentRate(this));
        sheet += QStringLiteral("QPushButton:pressed { padding-top:%1px; padding-left:%2px; }").arg(pad).arg(pad);
    }
    return sheet;
}

void UploadingLogsDialog::setUploadButtonState(int state)
{
    m_uploadButtonState = state;
    QPushButton *button = ui->pushButtonUploadingLogs;
    button->setEnabled(state == 0);
    button->setStyleSheet(buttonStyleSheet(button, state));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void UploadingLogsDialog::setVerCodeButtonState(int state)
{
    m_verCodeButtonState = state;
    QPushButton *button = ui->pushbuttonGetVerCode;
    button->setEnabled(state == 0);
    if (state != 2) {
        button->setText(tr("Get Verification Code"));
    }
    ui->lineEditPhone->setEnabled(state != 2);
    button->setStyleSheet(buttonStyleSheet(button, state));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void UploadingLogsDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    setUploadButtonState(m_uploadButtonState);
    setVerCodeButtonState(m_verCodeButtonState);
}

void UploadingLogsDialog::on_pushbuttonGetVerCode_clicked()
{
    if (m_verCodeClickGuard) {
        qInfo() << "isFastClickGetVerCode!";
        return;
    }
    m_verCodeClickGuard = true;
    QTimer::singleShot(kClickGuardMs, this, [this]() { m_verCodeClickGuard = false; });
    if (getVerificationCode()) {
        slotTimerGetVerCode();
        m_verCodeTimer->start();
    }
}

bool UploadingLogsDialog::getVerificationCode()
{
    m_phoneNumber = ui->lineEditPhone->text();
    if (m_phoneNumber.length() != kPhoneLength) {
        ui->labelPhoneErrorTips->show();
        return false;
    }
    if (ui->labelPhoneErrorTips->isVisible()) {
        ui->labelPhoneErrorTips->hide();
    }
    QJsonObject object;
    object.insert(QStringLiteral("sn"), Config::GetInstance()->getDataConfig().uuid);
    object.insert(QStringLiteral("type"), QString::fromLatin1(kReportType));
    object.insert(QStringLiteral("phoneNumber"), m_phoneNumber);
    QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const int status = checkNetWork(body);
    qInfo() << "getVerificationCode " << status;
    if (status == 200) {
        return true;
    }
    const QString answer = QString::fromUtf8(m_answer);
    switchingThePage(answer.contains(QStringLiteral("000002013")) ? 6 : 3);
    return false;
}

void UploadingLogsDialog::slotTimerGetVerCode()
{
    --m_countdown;
    setVerCodeButtonState(2);
    ui->pushbuttonGetVerCode->setText(tr("Send Again in %1 s").arg(m_countdown));
    ui->lineEditVerCode->setPlaceholderText(tr("Verification code sent successfully"));
    if (m_countdown <= 0) {
        m_verCodeTimer->stop();
        m_countdown = kCountdownStart;
        setVerCodeButtonState(0);
        ui->lineEditVerCode->setPlaceholderText(QString());
    }
}

void UploadingLogsDialog::verifyingNetwork()
{
    QJsonObject object;
    object.insert(QStringLiteral("sn"), QString());
    object.insert(QStringLiteral("type"), QString());
    object.insert(QStringLiteral("phoneNumber"), QString());
    QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const int status = checkNetWork(body);
    qInfo() << "verifyingNetwork result " << status;
    if (status == 400) {
        show();
        qInfo() << "verifyingNetwork success show";
        return;
    }
    if (!switchingThePage(9)) {
        close();
        qInfo() << "switchingThePage result close";
        return;
    }
    show();
    qInfo() << "verifyingNetwork success show";
}

bool UploadingLogsDialog::verifyingService()
{
    if (!Config::GetInstance()->getDataConfig().tmsUrl.trimmed().isEmpty()) {
        return true;
    }
    qWarning() << "no report service is configured: the setting tms-url is empty";
    if (m_collectLogDialog == nullptr) {
        return false;
    }
    m_collectLogDialog->setLogTips(LOG_TIPS_NO_REPORT_SERVICE);
    // This dialog is not shown: the page is centred on the window that asked.
    auto *owner = qobject_cast<QZDialog *>(parentWidget());
    auto centre = [this, owner]() {
        const QPoint at = owner != nullptr ? owner->pos() + owner->getBoxSize()
                                           : m_collectLogDialog->getCurrentScreenRect();
        m_collectLogDialog->move(at - m_collectLogDialog->getBoxSize());
    };
    centre();
    m_collectLogDialog->resizeWindow();
    m_collectLogDialog->setAttribute(Qt::WA_ShowModal, true);
    m_collectLogDialog->show();
    centre();
    m_collectLogDialog->showDialog();
    centre();
    m_collectLogDialog->activateWindow();
    m_collectLogDialog->exec();
    return false;
}

bool UploadingLogsDialog::switchingThePage(int tip)
{
    qInfo() << "switchingThePage " << tip;
    if (m_collectLogDialog == nullptr) {
        return true;
    }
    m_collectLogDialog->setLogTips(static_cast<LOG_TIPS>(tip));
    auto centre = [this]() {
        m_collectLogDialog->move(pos() + getBoxSize() - m_collectLogDialog->getBoxSize());
    };
    centre();
    m_collectLogDialog->resizeWindow();
    m_collectLogDialog->setAttribute(Qt::WA_ShowModal, true);
    m_collectLogDialog->show();
    centre();
    if (isVisible() && tip != 0 && tip != 10) {
        return m_collectLogDialog->exec() != QDialog::Accepted;
    }
    m_collectLogDialog->showDialog();
    m_collectLogDialog->activateWindow();
    return true;
}

void UploadingLogsDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    if (m_collectLogDialog != nullptr) {
        m_collectLogDialog->hide();
    }
    if (m_verCodeTimer->isActive()) {
        m_verCodeTimer->stop();
        m_countdown = kCountdownStart;
    }
    close();
}
