/*
 * Turns a share-service error code into a message and a fitting set of buttons. The constructor
 * fills the code-to-text map once; setErrorCode() looks the code up through getErrStr(), picks the
 * buttons with showRetryOrOK() and leaves showing to showDialog(). What it displays also depends
 * on m_failedBefore, which remembers that a connection failure was already reported. The buttons
 * close the prompt, and the help button also emits showHelpWin().
 */
#include "failure_prompt_form.h"

#include <QDebug>
#include <QKeyEvent>

#include "config.h"

using device::nuvi::ShareAppErr;

namespace {

// Only codes 0 and 1 count. Code 2 has the same text in the map but is treated as an ordinary
// error, with a single button and no effect on m_failedBefore.
bool IsConnectionFailure(ShareAppErr code)
{
    return static_cast<int>(code) == 0 || static_cast<int>(code) == 1;
}

}  // namespace

FailurePromptForm::FailurePromptForm(QWidget *parent) : QZDialog(parent), m_failedBefore(0)
{
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    fillErrMap();
    initScale();
    if (!Config::isTranslucentSupported() && verticalSpacerMain != nullptr) {
        // The layout gives up the spacer without deleting it, so it is deleted by hand and the
        // form's member cleared.
        gridLayoutMain->removeItem(verticalSpacerMain);
        delete verticalSpacerMain;
        verticalSpacerMain = nullptr;
    }
}

FailurePromptForm::~FailurePromptForm()
{
    m_errMap.clear();
}

// Texts are translated here, when the form is built, so a translator installed later does not
// change them. Codes that share a message share one string.
void FailurePromptForm::fillErrMap()
{
    const QString network =
        tr("The projection code is incorrect, or the computer and endpoint are not on the same network.");
    const QString lockedOut = tr("Too many failed attempts to connect with an incorrect projection code. "
                                 "The client has been locked out. Try again in 5 minutes.");
    // Same words as lockedOut, but QObject::tr() looks them up in the QObject translation context
    // and tr() in this class's own. Swapping the two calls can lose a translation.
    const QString lockedOutG = QObject::tr("Too many failed attempts to connect with an incorrect projection code. "
                                           "The client has been locked out. Try again in 5 minutes.");
    const QString notConfirmed =
        QObject::tr("Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.");
    const QString authFailed =
        QObject::tr("Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.");
    const std::pair<int, QString> entries[] = {
        { 0, network },
        { 1, network },
        { 2, network },
        { 3, tr("Projection failed, reconnecting to the network, please try again later.") },
        { 15, tr("Incorrect projection code. Please try again.") },
        { 16, tr("Connect failed. Projection code is incorrect or expired. Please check it and try again.") },
        { 18, lockedOutG },
        { 19, tr("The number of connections has reached the maximum") },
        { 20, tr("The device is being upgraded. Please try again later.") },
        // The endpoint denied the client or never admitted it; the help's
        // question of this message tells the user what to check.
        { 21, tr("Connection failed or the endpoint rejected the connection request") },
        { 22, tr("The endpoint does not support projection. Check the endpoint projection configuration.") },
        { 23, tr("Projection capability disabled. Check the endpoint projection configuration.") },
        { 24, tr("Poor network conditions. Try again later.") },
        { 25, tr("The current meeting does not support projection.") },
        { 26, tr("The endpoint is busy. Please try again later.") },
        { 27, tr("Connection failed due to an incorrect projection code.") },
        { 28, lockedOut },
        { 37, QObject::tr("The number of projection sources has exceeded the upper limit. "
                          "Stop projection from some devices and try again.") },
        { 38, tr("Screen sharing request rejected.") },
        { 39, tr("The permission to share the screen has been canceled.") },
        { 40, tr("The projection function is disabled.") },
        { 204, notConfirmed },
        { 404, QObject::tr("The number of connected devices has exceeded the upper limit. "
                           "Please disconnect some of them and try again.") },
        { 405, QObject::tr("The screen is being shared. The mirroring & control function is not currently supported.") },
        { 406, authFailed },
        { 407, QObject::tr("Client for screen mirroring does not exist") },
        { 408, QObject::tr("Endpoint is being upgraded") },
        { 409, QObject::tr("The mirroring and control function is not currently supported. To use it, go to "
                           "Settings > Smart Functions on the large screen and enable multi-device collaboration.") },
        { 410, QObject::tr("The mirroring and control request has been rejected.") },
        { 411, notConfirmed },
        { 412, QObject::tr("The endpoint is in sleep mode and screen mirroring has stopped.") },
        { 421, QObject::tr("Screen mirroring disconnected.") },
        { 422, authFailed },
        { 423, QObject::tr("The device does not support mirroring in multicast mode while connected through a "
                           "hotspot. Switch to unicast mode in the projection app on the endpoint.") },
        { 424, QObject::tr("The device does not support mirroring in multicast mode while connected through Wi-Fi "
                           "Direct. Switch to unicast mode in the projection app on the endpoint.") },
        { 429, QObject::tr("The PC system does not support mirroring.") },
        { 431, QObject::tr("The Mirror & Control has been rejected.") },
        { 432, QObject::tr("The Mirror & Control permission has been canceled.") },
        { 434, QObject::tr("The Mirror & Control is disabled.") },
        { 439, QObject::tr("Insufficient computer performance. Reduce the computer's screen resolution or close "
                           "some applications.") },
    };
    for (const auto &entry : entries) {
        // Assignment by key: if a code were listed twice, the later entry would win without
        // notice.
        m_errMap[static_cast<ShareAppErr>(entry.first)] = entry.second;
    }
}

// An empty string means that there is nothing to show for the code; setErrorCode() relies on this
// to refuse it.
QString FailurePromptForm::getErrStr(ShareAppErr code)
{
    qInfo() << "getErrStr errCode " << static_cast<int>(code);
    const auto it = m_errMap.find(code);
    if (it == m_errMap.end()) {
        return QString();
    }
    if (it->second == QObject::tr("It's a surprise.")) {
        qInfo() << "It's a surprise.";
        return QString();
    }
    return it->second;
}

// Prepares the prompt, or closes it and returns false when the code has no text. For example, code
// 0 on a new form shows the network text with OK alone; a following code 1 shows "Connection
// failed" with the help button and Back. Code 19 in between shows its own text with one button and
// leaves the remembered failure as it is.
bool FailurePromptForm::setErrorCode(ShareAppErr code)
{
    qInfo() << "setErrorCode errCode " << static_cast<int>(code);
    QString text = getErrStr(code);
    if (text.isEmpty()) {
        close();
        return false;
    }
    const bool connectionFailure = IsConnectionFailure(code);
    if (connectionFailure && m_failedBefore != 0) {
        text = tr("Connection failed");
    }
    errorText->setText(text);
    if (!connectionFailure) {
        // For other errors the retry button stands in as the OK button, so its label is replaced;
        // its handler just closes, as the OK handler does.
        showRetryOrOK(false, false);
        pushButtonRetry->setText(tr(" OK "));
    } else if (m_failedBefore == 0) {
        showRetryOrOK(false, true);
        pushButtonOK->setText(tr(" OK "));
    } else {
        showRetryOrOK(true, true);
        pushButtonOK->setText(tr("Back"));
    }
    if (connectionFailure) {
        // Set only after the text and buttons are chosen, or the first failure would already look
        // like a repeated one. None of the methods here sets it back, so later connection failures
        // on this form keep the short text.
        m_failedBefore = 1;
    }
    qInfo() << objectName() << size();
    return true;
}

// OK and retry exclude each other: exactly one of them is made visible, while help is switched
// independently.
void FailurePromptForm::showRetryOrOK(bool viewHelp, bool okIsFront)
{
    qInfo() << " View help value " << viewHelp;
    qInfo() << " OK is Front : " << okIsFront;
    pushButtonViewHelp->setVisible(viewHelp);
    pushButtonOK->setVisible(okIsFront);
    pushButtonRetry->setVisible(!okIsFront);
}

void FailurePromptForm::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
}

void FailurePromptForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        close();
    }
    // Every key is accepted and the base handler is not called, so keys do not travel on to a
    // parent and Escape does not reach the dialog's usual reject handling.
    e->accept();
}

void FailurePromptForm::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    close();
}

void FailurePromptForm::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    close();
}

void FailurePromptForm::on_pushButtonRetry_clicked()
{
    qInfo() << "on_pushButtonRetry_clicked";
    close();
}

void FailurePromptForm::on_pushButtonViewHelp_clicked()
{
    qInfo() << "on_pushButtonViewHelp_clicked";
    close();
    // Emitted after close(), so that a directly connected slot which opens the help does not run
    // with the prompt still in front.
    emit showHelpWin();
}
