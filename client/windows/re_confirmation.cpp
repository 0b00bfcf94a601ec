// The generated form, named here so that the build generates it.
#include "ui_re_confirmation.h"

#include "re_confirmation.h"

#include <QDebug>
#include <QLayout>
#include <QPixmap>

#include "config.h"

namespace {

// One row of the table below: a tip type and its untranslated text. The pointer refers to a string
// literal, so a row owns nothing and can be copied freely.
struct TipMessage {
    int type;
    const char *text;
};

// Source texts, translated in this class's context when a dialog is built.
const TipMessage kTipMessages[] = {
    { TIP_LEAVE_MEETING_HOST, QT_TRANSLATE_NOOP("ReConfirmation", "Are you sure you want to leave the meeting? ") },
    { TIP_LEAVE_MEETING, QT_TRANSLATE_NOOP("ReConfirmation", "Are you sure you want to leave the meeting? ") },
    { TIP_RESTART_FOR_LANGUAGE,
      QT_TRANSLATE_NOOP("ReConfirmation",
                        "To switch languages, Pontivar needs to be restarted to take effect. Should you restart it now?") },
    { TIP_SMART_PROJECTOR,
      QT_TRANSLATE_NOOP("ReConfirmation",
                        "The smart projector will take effect when it is inserted into the computer next time.") },
    { TIP_DISCONNECT, QT_TRANSLATE_NOOP("ReConfirmation", "Disconnect?") },
    { TIP_CERT_DOWNLOAD_FAILED,
      QT_TRANSLATE_NOOP("ReConfirmation", "Failed to download the security certificate. The computer is on a "
                                          "different network from the endpoint.") },
    { TIP_AUTHORIZATION_CANCELED, QT_TRANSLATE_NOOP("ReConfirmation", "Authorization canceled") },
    { TIP_COLLABORATION_DISABLED,
      QT_TRANSLATE_NOOP("ReConfirmation",
                        "Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped.") },
    { TIP_ENDPOINT_SLEEP,
      QT_TRANSLATE_NOOP("ReConfirmation", "The endpoint is in sleep mode and screen mirroring has stopped.") },
    { TIP_MIRROR_DISCONNECTED, QT_TRANSLATE_NOOP("ReConfirmation", "Screen mirroring disconnected") },
    { TIP_MIRROR_CONTROL_CANCELED, QT_TRANSLATE_NOOP("ReConfirmation", "Mirroring control has been canceled.") },
    { TIP_CERT_CHECK_FAILED, QT_TRANSLATE_NOOP("ReConfirmation", "Failed to check the certificate.") },
    { TIP_CERT_UPDATE_FAILED, QT_TRANSLATE_NOOP("ReConfirmation", "Certificate update failed.") },
    { TIP_CERT_UPDATE_NEEDS_LAN,
      QT_TRANSLATE_NOOP("ReConfirmation", "Failed to update the certificate. Switch to the LAN and try again.") },
    { TIP_DOVI_SWITCH_TO_MIRROR,
      QT_TRANSLATE_NOOP("ReConfirmation", "DOVI is in use. Switch to the mirror & control function?") },
    { TIP_MIRROR_NETWORK_EXCEPTION,
      QT_TRANSLATE_NOOP("ReConfirmation", "The mirror & control service is disconnected due to a network exception.") },
    { TIP_MIRROR_PERMISSION_CANCELED,
      QT_TRANSLATE_NOOP("ReConfirmation", "The Mirror & Control permission has been canceled.") },
    { TIP_SHARE_PERMISSION_CANCELED,
      QT_TRANSLATE_NOOP("ReConfirmation", "The permission to share the screen has been canceled.") },
    { TIP_RELEASE_HOST_EXIT_PERMISSIONS,
      QT_TRANSLATE_NOOP("ReConfirmation",
                        "After the host role is released, you will automatically exit Permissions. Continue?") },
    { TIP_DISABLE_MIRROR_RELEASE_HOST,
      QT_TRANSLATE_NOOP("ReConfirmation",
                        "Disabling Mirror & Control will automatically release the host role. Continue?") },
    { TIP_MULTICAST_ABNORMAL,
      QT_TRANSLATE_NOOP("ReConfirmation", "The mirror & control service is abnormal. You are advised to diagnose the "
                                          "multicast environment.") },
};

// The two leave-meeting types share one picture; InitPara tests this before the orange set.
bool HasRedPicture(int type)
{
    return type == TIP_LEAVE_MEETING_HOST || type == TIP_LEAVE_MEETING;
}

// Types missing here and from HasRedPicture show no picture, for example TIP_SMART_PROJECTOR (4)
// or TIP_CERT_CHECK_FAILED (12). A new tip type therefore has to be added here to get the orange
// one.
bool HasOrangePicture(int type)
{
    switch (type) {
    case TIP_DISCONNECT:
    case TIP_AUTHORIZATION_CANCELED:
    case TIP_COLLABORATION_DISABLED:
    case TIP_ENDPOINT_SLEEP:
    case TIP_MIRROR_DISCONNECTED:
    case TIP_MIRROR_CONTROL_CANCELED:
    case TIP_CERT_UPDATE_FAILED:
    case TIP_CERT_UPDATE_NEEDS_LAN:
    case TIP_DOVI_SWITCH_TO_MIRROR:
    case TIP_MIRROR_NETWORK_EXCEPTION:
    case TIP_MIRROR_PERMISSION_CANCELED:
    case TIP_SHARE_PERMISSION_CANCELED:
    case TIP_RELEASE_HOST_EXIT_PERMISSIONS:
    case TIP_DISABLE_MIRROR_RELEASE_HOST:
        return true;
    default:
        return false;
    }
}

// Notices: one acknowledging button.
bool IsNotice(int type)
{
    // Each type listed here is also in HasOrangePicture, but not the reverse: TIP_DISCONNECT (5)
    // and TIP_MIRROR_DISCONNECTED (10) have the picture and still keep both buttons.
    switch (type) {
    case TIP_AUTHORIZATION_CANCELED:
    case TIP_COLLABORATION_DISABLED:
    case TIP_ENDPOINT_SLEEP:
    case TIP_MIRROR_CONTROL_CANCELED:
    case TIP_CERT_UPDATE_FAILED:
    case TIP_CERT_UPDATE_NEEDS_LAN:
    case TIP_MIRROR_NETWORK_EXCEPTION:
    case TIP_MIRROR_PERMISSION_CANCELED:
    case TIP_SHARE_PERMISSION_CANCELED:
        return true;
    default:
        return false;
    }
}

}  // namespace

ReConfirmation::ReConfirmation(QWidget *parent, TIPTYPE_E type) : QZDialog(parent)
{
    // Must come first, since it creates the widgets used below. The generated code also connects
    // the on_<object>_clicked slots by name, so renaming a button or its slot on one side only
    // silently breaks the click.
    setupUi(this);
    // Has to precede InitPara, which looks its text up in m_messages; with the map still empty the
    // title would be blank.
    fillMessages();
    InitPara(type);
    initWindowStyle(widgetWindow, gridLayoutMain);
    initScale();
}

ReConfirmation::~ReConfirmation()
{
    m_messages.clear();
}

void ReConfirmation::fillMessages()
{
    // The translation is taken once, here, so an open box keeps its language if the translator
    // changes later. insert replaces an existing key, so of two rows with the same type the later
    // one would win.
    for (const TipMessage &m : kTipMessages) {
        m_messages.insert(m.type, tr(m.text));
    }
}

// Expects the widgets as setupUi left them: it changes button texts and hides the left button for
// certain types but never restores either.
void ReConfirmation::InitPara(TIPTYPE_E type)
{
    const int t = static_cast<int>(type);
    qInfo().nospace() << " InitPara " << t;
    // value() gives an empty string for a type without a row, such as TIP_NONE (0), and adds
    // nothing to the map.
    labelTitle->setText(m_messages.value(t));
    widgetIsChair->setVisible(t == TIP_LEAVE_MEETING_HOST);
    // Scales the picture to the label's size instead of drawing it at its own.
    labelConLoge->setScaledContents(true);
    if (HasRedPicture(t)) {
        widgetLogo->show();
        labelConLoge->setPixmap(QPixmap(QStringLiteral(":/image/images/124.png")));
    } else if (HasOrangePicture(t)) {
        widgetLogo->show();
        labelConLoge->setPixmap(QPixmap(QStringLiteral(":/image/images/96.png")));
    } else {
        widgetLogo->hide();
    }
    // Types matching no branch keep the button texts from the form. For example, 5 falls through
    // all three tests and stays a two-button question, while 9 reaches IsNotice and is left with
    // one button.
    if (t == TIP_RESTART_FOR_LANGUAGE) {
        pushButtonReCancel->setText(QObject::tr("Restart later"));
        pushButtonReOK->setText(QObject::tr("Restart now"));
    } else if (t == TIP_MULTICAST_ABNORMAL) {
        pushButtonReCancel->setText(QObject::tr("Cancel"));
        pushButtonReOK->setText(QObject::tr("Go"));
    } else if (IsNotice(t)) {
        // Only the left button goes; on_pushButtonExit_clicked can still end a notice as rejected.
        pushButtonReCancel->hide();
        pushButtonReOK->setText(QObject::tr(" OK "));
    }
}

void ReConfirmation::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
}

// Reads the widget directly, so the dialog must still exist when this is called. The answer does
// not depend on how the box was closed: a box that was checked and then cancelled still gives
// true, so look at the modal result first.
bool ReConfirmation::isLeaveAndEndChecked() const
{
    return leavecheckBox->isChecked();
}

void ReConfirmation::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked : hide ReConfirmation";
    // Same result as the cancel button, so the caller cannot tell the two apart.
    reject();
}

void ReConfirmation::on_pushButtonReOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked : accept ReConfirmation";
    // The only one of the three slots that gives the accepted result.
    accept();
}

void ReConfirmation::on_pushButtonReCancel_clicked()
{
    qInfo() << "on_pushButtonReCancel_clicked : retject ReConfirmation";
    reject();
}
