/*
 * The code page: the eight digit places and their underlines, the switch
 * between eight-digit and six-digit codes, clearing, the preview of a code
 * from the history drop-down and its placement, the connecting spinner,
 * the ultrasound capability test and the tile of a found code, and the
 * error toast the page's failures use.
 */
#include "main_window.h"

#include <QDebug>
#include <QLabel>
#include <QLayout>
#include <QTimer>

#include <algorithm>
#include <new>

#include "config.h"
#include "control_windows.h"
#include "error_dialog.h"

namespace {

const char *const kLineActive = "QFrame{background-color:#0D94FF;border:none;max-height:1px;border-radius: 1.09px;}";
const char *const kLineGrey = "QFrame{background-color:#B7B7B7;border:none;max-height:1px;border-radius: 1.09px;}";
// The style placed after the active underline when a digit is added or the
// mode changes (the doubled semicolon is the look's own text).
const char *const kLineGreyAfter =
    "QFrame{background-color:#B7B7B7;;border:none;max-height:1px;border-radius: 1.09px;}";

}  // namespace

void MainWindow::updateCodeLengthView()
{
    const bool eight = !m_isSixDigitCode;
    labelNumShow1->setVisible(eight);
    labelNumShow8->setVisible(eight);
    lineNumShow1->setVisible(eight);
    lineNumShow9->setVisible(eight);
    pushButtonChooseKeyNum->setText(
        QCoreApplication::translate("QObject", "     %1 digits").arg(m_isSixDigitCode ? 8 : 6));
    m_codeIndex = m_isSixDigitCode ? 1 : 0;
}

void MainWindow::on_pushButtonClear_clicked()
{
    qInfo() << "on_pushButtonClear_clicked";
    updateCodeLengthView();
    m_codeLines[m_codeIndex]->setStyleSheet(QString::fromLatin1(kLineActive));
    for (int i = m_codeIndex + 1; i < 8; ++i) {
        m_codeLines[i]->setStyleSheet(QString::fromLatin1(kLineGrey));
    }
    for (QLabel *label : m_codeLabels) {
        label->clear();
    }
    stopConnectingWait();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->m_selectedCode.clear();
        m_inputAssociationList->hide();
    }
    updateAssociationPrefix();
}

void MainWindow::on_pushButtonChooseKeyNum_clicked()
{
    qInfo() << "on_pushButtonChooseKeyNum_clicked";
    m_isSixDigitCode = !m_isSixDigitCode;
    updateCodeLengthView();
    for (int i = m_codeIndex + 1; i < 8; ++i) {
        m_codeLines[i]->setStyleSheet(QString::fromLatin1(kLineGreyAfter));
    }
    m_codeLines[m_codeIndex]->setStyleSheet(QString::fromLatin1(kLineActive));
    for (QLabel *label : m_codeLabels) {
        label->clear();
    }
    updateAssociationPrefix();
}

void MainWindow::inputCodeDigit(const QString &digit)
{
    const int end = m_isSixDigitCode ? 7 : 8;
    const int first = m_isSixDigitCode ? 1 : 0;
    if (digit.isEmpty()) {
        m_codeIndex = std::max(m_codeIndex - 1, first);
        m_codeLabels[m_codeIndex]->clear();
    } else {
        m_codeIndex = std::min(end, m_codeIndex + 1);
        m_codeLabels[m_codeIndex - 1]->setText(digit);
    }
    if (m_codeIndex + 1 < end) {
        m_codeLines[m_codeIndex + 1]->setStyleSheet(QString::fromLatin1(kLineGreyAfter));
    }
    if (m_codeIndex < end) {
        m_codeLines[m_codeIndex]->setStyleSheet(QString::fromLatin1(kLineActive));
    }
    if (m_codeIndex >= end || m_codeIndex > first) {
        m_codeLines[m_codeIndex - 1]->setStyleSheet(QString::fromLatin1(kLineGrey));
    }
    updateAssociationPrefix();
}

void MainWindow::updateAssociationPrefix()
{
    // The last place starts the connection, which hides the drop-down; the
    // history holds eight-character codes only.
    if (m_inputAssociationList == nullptr || m_codeIndex >= m_codeLength) {
        return;
    }
    QString prefix;
    if (!m_isSixDigitCode) {
        for (int i = 0; i < m_codeIndex; ++i) {
            prefix += m_codeLabels[i]->text();
        }
    }
    m_inputAssociationList->setInputText(prefix);
}

void MainWindow::showCodePreview(const QString &code)
{
    const int px = static_cast<int>(m_codeFontSize * m_currentRate);
    const QString normal = QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";font-size:%1px;").arg(px);
    const QString grey =
        QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";font-size:%1px; color:#b8bdc2;").arg(px);
    const int last = std::min(m_codeLength, 8) - 1;
    if (m_inputAssociationList != nullptr && m_inputAssociationList->m_hasMatches.load()) {
        for (int i = m_codeIndex; i <= last; ++i) {
            m_codeLabels[i]->setText(i < code.size() ? QString(code.at(i)) : QString());
            m_codeLabels[i]->setStyleSheet(grey);
        }
        for (int i = 0; i < m_codeIndex && i <= last; ++i) {
            m_codeLabels[i]->setStyleSheet(normal);
        }
        return;
    }
    if (m_codeIndex == 0) {
        for (int i = 0; i <= last; ++i) {
            m_codeLabels[i]->clear();
            m_codeLabels[i]->setStyleSheet(normal);
        }
        return;
    }
    for (int i = m_codeIndex; i <= last; ++i) {
        m_codeLabels[i]->clear();
    }
    for (int i = m_codeIndex - 1; i <= last; ++i) {
        m_codeLabels[i]->setStyleSheet(normal);
    }
}

void MainWindow::moveAssociationDialog()
{
    if (m_inputAssociationList == nullptr || widgetPasswordShow == nullptr) {
        return;
    }
    auto place = [this]() {
        const int y = widgetPasswordShow->mapTo(this, QPoint(0, 0)).y() + widgetPasswordShow->height();
        const int x = (width() - m_inputAssociationList->width()) / 2;
        m_inputAssociationList->move(mapToGlobal(QPoint(x, y)) + QPoint(0, static_cast<int>(m_currentRate * 5.0)));
    };
    place();
    m_inputAssociationList->resizeWindow();
    place();
}

void MainWindow::startConnectingWait()
{
    if (m_connectingTimer == nullptr) {
        m_connectingTimer = new (std::nothrow) QTimer(this);
        if (m_connectingTimer == nullptr) {
            return;
        }
        m_connectingTimer->setInterval(MAIN_WINDOW_CONNECTING_FRAME_MS);
        connect(m_connectingTimer, &QTimer::timeout, this, &MainWindow::slotTimerConnectingUpdate);
    }
    if (m_connectingTimer->isActive()) {
        m_connectingTimer->stop();
    }
    m_connectingTimer->start();
    labelWaitSign->show();
    labelTipEnterCode->setText(tr("Connecting…"));
}

void MainWindow::stopConnectingWait()
{
    if (m_connectingTimer != nullptr && m_connectingTimer->isActive()) {
        m_connectingTimer->stop();
    }
    labelWaitSign->hide();
    labelTipEnterCode->setText(tr("Enter a projection code"));
}

bool MainWindow::checkUltrasonicWaveCapability()
{
    ultrasonicWaveLayout->setAlignment(lblFind, Qt::AlignTop);
    if (mShareServiceController == nullptr || mShareServiceController->IsSupportUltrasoundScan() == 0) {
        qDebug() << "checkUltrasonicWaveCapability m_isSupportOfHardware=false";
        return false;
    }
    const bool on = Config::GetInstance()->isUltrasoundOn();
    if (!on) {
        qDebug() << "the switch for ultrasonic scanning is off";
    }
    return on;
}

void MainWindow::dismissUltrasonicShareCode()
{
    qDebug() << "MainWindow dismissUltrasonicShareCode";
    if (!ultrasonicWave->isVisible()) {
        return;
    }
    m_mousePressed = true;
    ultrasonicWave->hide();
    adjustToParent(ultrasonicWave->parentWidget());
    updateGeometry();
    m_mousePressed = false;
}

ErrorDialog *MainWindow::errorToast()
{
    if (m_errorDialog == nullptr) {
        m_errorDialog = new (std::nothrow) ErrorDialog(this);
        if (m_errorDialog != nullptr) {
            connect(m_errorDialog, &ErrorDialog::signalClearCode, this, &MainWindow::on_pushButtonClear_clicked);
        }
    }
    return m_errorDialog;
}

bool MainWindow::showErrorDialog(device::nuvi::ShareAppErr code)
{
    ErrorDialog *toast = errorToast();
    if (toast == nullptr || !toast->setErrorCode(code)) {
        return false;
    }
    toast->showOnParent(this, getCurrentRate(this));
    return true;
}

bool MainWindow::showCustomErrorDialog(int code)
{
    ErrorDialog *toast = errorToast();
    if (toast == nullptr || !toast->setErrorCodeCustom(static_cast<CUSTOMERROR>(code))) {
        return false;
    }
    toast->showOnParent(this, getCurrentRate(this));
    return true;
}
