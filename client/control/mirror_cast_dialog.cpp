// The mirror cast panel: requests to the controller, the status copy and the
// states it hands to the mirror show window.
#include "ui_mirror_cast_dialog.h"

#include "mirror_cast_dialog.h"

#include <QDebug>
#include <QKeyEvent>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QSlider>
#include <QString>

#include <algorithm>
#include <new>
#include <vector>

#include "help_windows.h"
#include "perssion_menu_item_dialog.h"
#include "re_confirmation.h"

namespace {

// Bits of mirrorAuthValue.
constexpr uint32_t kAuthMirror = 1u;
// Host needs both bits, 1 | 4 = 5.
constexpr uint32_t kAuthHost = 4u;
constexpr uint32_t kAuthMirrorHost = kAuthMirror | kAuthHost;

// Kinds of a screen entry.
constexpr int32_t kScreenPrimary = 0;
// Where the current screen is displayed, any kind other than primary counts as secondary;
// requestScreen alone compares with this exact value.
constexpr int32_t kScreenSecondary = 1;

const char kPanelBody[] = "QWidget { background-color:rgba(0,0,0,0.9);border-radius:0px;}";
// During a press both the hover and the pressed rule match, and the later one wins. Pressed must
// therefore stay last in this and the three following styles.
const char kMicLive[] =
    "QPushButton{border-image:url(:/image/images/146_4x.png);}QPushButton:hover{border-image:url(:/image/images/"
    "146_4x.png);}QPushButton:pressed{border-image:url(:/image/images/146_Click.png);}";
const char kMicMuted[] =
    "QPushButton{border-image:url(:/image/images/146_2_4x.png);}QPushButton:hover{border-image:url(:/image/images/"
    "146_2_4x.png);}QPushButton:pressed{border-image:url(:/image/images/146_2_Click.png);}";
const char kCameraOn[] =
    "QPushButton{border-image:url(:/image/images/147_4x.png);}QPushButton:hover{border-image:url(:/image/images/"
    "147_4x.png);}QPushButton:pressed{border-image:url(:/image/images/147_Click.png);}";
const char kCameraOff[] =
    "QPushButton{border-image:url(:/image/images/147_2_4x.png);}QPushButton:hover{border-image:url(:/image/images/"
    "147_2_4x.png);}QPushButton:pressed{border-image:url(:/image/images/147_2_Click.png);}";
const char kHostEndStyle[] =
    "background-color:#4D4D4D;color:#FFFFFF;font-family: 'Microsoft YaHei UI';font-size:16px;border-radius:20px;";

// Tests that both bits are set and ignores others: 5 and 7 are host, while 1 or 4 alone is not.
bool IsHost(uint32_t mirrorAuthValue)
{
    return (mirrorAuthValue & kAuthMirrorHost) == kAuthMirrorHost;
}

}  // namespace

// controller may be null; each call made on it in this class follows a null check, and new calls
// need one too.
MirrorCastDialog::MirrorCastDialog(device::nuvi::ShareServiceController *controller, QWidget *parent)
    : QZDialog(parent)
{
    setupUi(this);
    m_shareServiceController = controller;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // On Windows, translucency takes effect only for a frameless window, so it depends on the
    // flags set just above.
    setAttribute(Qt::WA_TranslucentBackground, true);
    // The sliders' mouse releases reach the device through eventFilter, so without these two lines
    // dragging would only move the handles.
    horizontalSliderVolumes->installEventFilter(this);
    horizontalSliderMirrorLuma->installEventFilter(this);
    setCurrentPage(PageMain);
}

MirrorCastDialog::~MirrorCastDialog() = default;

// Does nothing, so the general resize call leaves this panel alone; its height comes from
// dockToWindow.
void MirrorCastDialog::resizeWindow()
{
}

void MirrorCastDialog::setCurrentPage(int page)
{
    stackedWidgetMirror->setCurrentIndex(page);
}

int MirrorCastDialog::currentPage() const
{
    return stackedWidgetMirror->currentIndex();
}

void MirrorCastDialog::setPanelBackground()
{
    widgetMirrorMain->setStyleSheet(QLatin1String(kPanelBody));
}

// Places the panel so that its bottom right corner meets the given point. For bottomRight (1920,
// 1080), a width of 360 and a height of 1080 it moves to (1560, 0). The height is pinned through
// equal limits before the move.
void MirrorCastDialog::dockToWindow(const QPoint &bottomRight, int height)
{
    setMinimumHeight(height);
    setMaximumHeight(height);
    setPanelBackground();
    repaint();
    move(bottomRight - QPoint(width(), height));
    repaint();
}

bool MirrorCastDialog::event(QEvent *e)
{
    return QZDialog::event(e);
}

// Maps a horizontal position to a slider value. With range 0 to 100 and width 200, x = 50 gives
// 25. The mouse stays grabbed during a drag, so a release may lie outside the slider: x = 250
// gives 125 and is clamped to 100, and a negative x ends at the minimum.
int MirrorCastDialog::sliderValueAt(const QSlider *slider, int x)
{
    const int lo = slider->minimum();
    const int hi = slider->maximum();
    // A slider without width has no positions to map, and the division below would fail.
    if (slider->width() <= 0) {
        return lo;
    }
    const int value = lo + qRound(static_cast<double>(x) / slider->width() * (hi - lo));
    return std::min(std::max(value, lo), hi);
}

// Sends volume or brightness once, when the left button is released, not while dragging. Values
// set from device notifications go through setValue and produce no mouse release, so they are not
// echoed back to the device.
bool MirrorCastDialog::eventFilter(QObject *watched, QEvent *e)
{
    const bool volume = watched == horizontalSliderVolumes;
    const bool brightness = watched == horizontalSliderMirrorLuma;
    if ((volume || brightness) && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        const QSlider *slider = volume ? horizontalSliderVolumes : horizontalSliderMirrorLuma;
        // The filter runs before the slider handles the release, so the value is computed from the
        // mouse position instead of being read from the slider.
        const int value = sliderValueAt(slider, static_cast<QMouseEvent *>(e)->pos().x());
        if (m_shareServiceController != nullptr) {
            if (volume) {
                qInfo() << "set volume value = " << value;
                m_shareServiceController->SetRemoteSpeakerVolume(value);
            } else {
                qInfo() << "set Brightness value = " << value;
                m_shareServiceController->SetRemoteBrightness(value);
            }
        }
    }
    // The event is passed on rather than consumed, so that the slider can finish its own drag.
    return QZDialog::eventFilter(watched, e);
}

void MirrorCastDialog::mouseMoveEvent(QMouseEvent *e)
{
    // Calls QWidget directly, so any handling of moves in QZDialog is skipped.
    QWidget::mouseMoveEvent(e);
}

// The base class is not called, so its own reaction to Escape and other keys does not happen;
// receivers of signalShowNormal decide what Escape does. The event pointer is valid only during
// this call, so they must be connected directly, not queued.
void MirrorCastDialog::keyPressEvent(QKeyEvent *e)
{
    qInfo() << " keyPressEvent " << e->key();
    if (e->key() == Qt::Key_Escape) {
        emit signalShowNormal(e);
    }
}

// Draws from m_remoteStatus, so callers update the status first. Any nonzero isMute counts as
// muted.
void MirrorCastDialog::applyMicLook()
{
    pushButtonMirrorMic->setStyleSheet(QLatin1String(m_remoteStatus.isMute != 0 ? kMicMuted : kMicLive));
}

void MirrorCastDialog::applyCameraLook()
{
    pushButtonMirrorCamera->setStyleSheet(QLatin1String(m_remoteStatus.isCameraMute != 0 ? kCameraOff : kCameraOn));
}

// Takes over a complete status from the device and then brings the widgets in line with it. The
// single-value notifications below update the same m_remoteStatus one field at a time.
void MirrorCastDialog::SetRemoteSericeStatusResultMirror(RemoteServiceStatus status)
{
    RemoteServiceStatus &s = m_remoteStatus;
    CopyServiceStatusWords(s, status);
    // On this return m_remoteStatus keeps the large screenNum. Each loop over screenProperty in
    // this class therefore checks the bound again, and a new loop must do so too.
    if (s.screenNum > kMaxScreens) {
        qDebug() << "SetRemoteSericeStatusResultMirror error: " << s.screenNum;
        return;
    }
    // Entries from screenNum upwards keep their old contents, so screenNum is the only valid end
    // for reading the array.
    for (int i = 0; i < s.screenNum; ++i) {
        s.screenProperty[i] = status.screenProperty[i];
        qInfo() << "screenProperty : " << i << "index" << s.screenProperty[i].index << "screenProperty"
                << s.screenProperty[i].screenProperty;
    }
    qInfo() << "SetRemoteSericeStatusResultMirror isMute" << s.isMute << "isCameraMute" << s.isCameraMute << "volume"
            << s.volume << "isSpeakerMute" << s.isSpeakerMute << "isChairman" << s.isChairman << "isBase" << s.isBase
            << "brightness" << s.brightness << "screenNum" << s.screenNum << "mirrorProjectScreen"
            << s.mirrorProjectScreen << "annotationState" << s.annotationState << "homePageState"
            << s.homePageState << "rollBackState" << s.rollBackState << "screenshotState" << status.screenshotState;
    syncRemoteSericeStatus();
}

// Pushes m_remoteStatus into the widgets. The touch control step comes last because it reads the
// radio buttons set here.
void MirrorCastDialog::syncRemoteSericeStatus()
{
    const RemoteServiceStatus &s = m_remoteStatus;
    applyMicLook();
    horizontalSliderVolumes->setValue(s.volume);
    horizontalSliderMirrorLuma->setValue(s.brightness);
    applyCameraLook();
    pushButtonMirrorCamera->repaint();
    // A choice of screens makes sense only from two screens up.
    widgetMirrorTool3Screens->setVisible(s.screenNum >= 2);
    if (s.screenNum > kMaxScreens) {
        qDebug() << "syncRemoteSericeStatus error: " << s.screenNum;
        return;
    }
    for (int i = 0; i < s.screenNum; ++i) {
        // mirrorProjectScreen is matched against the entry's index field, not its array position.
        // With entries of index 3 (primary) and 7 (secondary), the value 7 checks the secondary
        // radio. If no entry matches, the radios stay as they were.
        if (s.screenProperty[i].index != s.mirrorProjectScreen) {
            continue;
        }
        // Check one first: an exclusive radio cannot be unchecked directly.
        if (s.screenProperty[i].screenProperty != kScreenPrimary) {
            // setChecked does not emit clicked, so updating the radios from the device does not
            // start another screen request.
            radioButtonAuxinliaryScreen->setChecked(true);
            radioButtonMianScreen->setChecked(false);
        } else {
            radioButtonMianScreen->setChecked(true);
            radioButtonAuxinliaryScreen->setChecked(false);
        }
    }
    syncTouchControlState();
}

// Touch control works on the primary screen only. On the secondary one it is switched off at the
// device, but m_touchControlOn keeps the user's choice, so that it can be restored later. The
// radios must be up to date before this runs.
void MirrorCastDialog::syncTouchControlState()
{
    if (radioButtonAuxinliaryScreen->isChecked()) {
        emit signalReverseControlEnabled(false);
        if (m_shareServiceController != nullptr) {
            m_shareServiceController->PontivarMirrorTouchSwitch(false);
        }
        emit setReverseControlStyleSheet();
    } else {
        if (m_shareServiceController != nullptr) {
            m_shareServiceController->PontivarMirrorTouchSwitch(m_touchControlOn);
        }
        emit signalReverseControlEnabled(true);
        emit signalReverseControlClicked(m_touchControlOn);
    }
    // Repeats the three tool states with each full status, so listeners also get them without a
    // separate notification.
    emit signalMark(m_remoteStatus.annotationState != 0);
    emit signalHome(m_remoteStatus.homePageState != 0);
    emit signalBack(m_remoteStatus.rollBackState != 0);
}

void MirrorCastDialog::setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys caps)
{
    qInfo() << "setRemoteDeviceCapabilitys hasCamera" << caps.hasCam << "hasMic" << caps.hasMic << "maxVolume"
            << caps.maxVolume << "isSupportMirrorControl" << caps.isSupportMirrorControl << "mirrorControlStatus"
            << caps.mirrorControlStatus << "maxBrightness" << caps.maxBrightness << "mirrorSupportAnnotate"
            << caps.mirrorSupportAnnotate;
}

void MirrorCastDialog::HandleUpdateMicMuteNotify(bool muted)
{
    qInfo() << "UpdateMicMuteNotify  " << muted;
    // The stored value matters beyond the look, because on_pushButtonMirrorMic_clicked derives its
    // next request from it.
    m_remoteStatus.isMute = muted ? 1 : 0;
    applyMicLook();
    repaint();
}

void MirrorCastDialog::HandleUpdateCameraMuteNotfiy(bool cameraOpen)
{
    qInfo() << "Update Camera Mute Notfiy  " << cameraOpen;
    // The argument says open while the field says muted, hence the inversion: true stores 0.
    m_remoteStatus.isCameraMute = cameraOpen ? 0 : 1;
    applyCameraLook();
    repaint();
}

// Muting moves only the handle to 0 and leaves m_remoteStatus.volume untouched. With a volume of
// 40 the slider goes to 0 on mute and back to 40 when the speaker opens again.
void MirrorCastDialog::HandleUpdateSpeakerMuteNotify(bool speakerOpen)
{
    qInfo() << "UpdateSpeakerMuteNotify  " << speakerOpen;
    horizontalSliderVolumes->setValue(speakerOpen ? m_remoteStatus.volume : 0);
}

void MirrorCastDialog::HandleUpdateSpeakerVolumeNotify(int volume)
{
    qInfo() << "Handler speaker volume :" << volume;
    // Stored as well as shown, because HandleUpdateSpeakerMuteNotify returns to this value after a
    // mute.
    m_remoteStatus.volume = volume;
    horizontalSliderVolumes->setValue(volume);
}

void MirrorCastDialog::HandleRemoteBrightnessStatusNotify(int brightness)
{
    m_remoteStatus.brightness = brightness;
    horizontalSliderMirrorLuma->setValue(brightness);
}

void MirrorCastDialog::HandleDevConfStatusNotify(int confState)
{
    qInfo() << "Handle DevConf Status Notify :" << confState;
    // Only the value 1 shows the leave button; every other state hides it.
    pushButtonLeaveMeeting->setVisible(confState == 1);
}

void MirrorCastDialog::HandleUpdateChairManNotify(int isChairman)
{
    qInfo() << "Handle Update ChairMan Notify :" << isChairman;
    m_remoteStatus.isChairman = isChairman;
    // Becoming chairman shows the button, but losing the role does not hide it; hiding is left to
    // HandleDevConfStatusNotify.
    if (isChairman != 0) {
        pushButtonLeaveMeeting->setVisible(true);
    }
}

void MirrorCastDialog::HandleRemoteAnnotationStatusNotify(int annotationState)
{
    qInfo() << "HandleRemoteAnnotationStatusNotify annotationState:" << annotationState;
    // Kept so that the next syncTouchControlState sends the current state; the home and back
    // handlers below do the same.
    m_remoteStatus.annotationState = annotationState;
    emit signalMark(annotationState != 0);
}

void MirrorCastDialog::HandleRemoteHomeStatusNotify(int homeState)
{
    qInfo() << "HandleRemoteHomeStatusNotify homeStatus:" << homeState;
    m_remoteStatus.homePageState = homeState;
    emit signalHome(homeState != 0);
}

void MirrorCastDialog::HandleRemoteBackStatusNotify(int backState)
{
    qInfo() << "HandleRemoteBackStatusNotify backStatus:" << backState;
    m_remoteStatus.rollBackState = backState;
    emit signalBack(backState != 0);
}

// Completes a screen change, whether it was requested here or came from the device: stores the new
// id, moves the radios, shows a tip and adjusts touch control.
void MirrorCastDialog::HandleRemoteScreenSwitchStatusNotify(int screen)
{
    qDebug() << "mirrorProjectScreen" << screen;
    RemoteServiceStatus &s = m_remoteStatus;
    if (s.screenNum > kMaxScreens) {
        qDebug() << "HandleRemoteScreenSwitchStatusNotify error: " << s.screenNum;
        return;
    }
    // A repeated notification for the current screen ends here, so it neither shows the tip again
    // nor resends the touch switch.
    if (screen == s.mirrorProjectScreen) {
        return;
    }
    s.mirrorProjectScreen = screen;
    for (int i = 0; i < s.screenNum; ++i) {
        if (s.screenProperty[i].index != screen) {
            continue;
        }
        if (s.screenProperty[i].screenProperty != kScreenPrimary) {
            radioButtonAuxinliaryScreen->setChecked(true);
            radioButtonMianScreen->setChecked(false);
            showScreenSwitchTip(false);
        } else {
            radioButtonMianScreen->setChecked(true);
            radioButtonAuxinliaryScreen->setChecked(false);
            showScreenSwitchTip(true);
        }
    }
    // Follows the radio state just set. If the user has touch control on, a change to the
    // secondary screen sends false and the change back sends true, without another click.
    if (radioButtonMianScreen->isChecked()) {
        emit signalReverseControlEnabled(true);
        if (m_shareServiceController != nullptr) {
            m_shareServiceController->PontivarMirrorTouchSwitch(m_touchControlOn);
        }
        emit signalReverseControlClicked(m_touchControlOn);
    } else {
        emit signalReverseControlEnabled(false);
        if (m_shareServiceController != nullptr) {
            m_shareServiceController->PontivarMirrorTouchSwitch(false);
        }
        emit signalReverseControlClicked(m_touchControlOn);
        // Emitted after the state signal, so directly connected receivers of this one run last.
        emit setReverseControlStyleSheet();
    }
}

// The tip depends on the screen and on the user's touch choice. Going to the secondary screen with
// touch on gives HELP_TIP_SECONDARY_TOUCH_OFF, since touch is suspended there. A hidden panel
// gives no tip.
void MirrorCastDialog::showScreenSwitchTip(bool primary)
{
    if (!isVisible()) {
        return;
    }
    HELPDIALOGBYOMTIPS tip;
    if (primary) {
        tip = m_touchControlOn ? HELP_TIP_PRIMARY_TOUCH_ON : HELP_TIP_PRIMARY_SHOWN;
    } else {
        tip = m_touchControlOn ? HELP_TIP_SECONDARY_TOUCH_OFF : HELP_TIP_SECONDARY_SHOWN;
    }
    emit signalShowHelpDialog(tip);
}

// Looks up the id of the wanted kind of screen and asks the device to switch to it. m_remoteStatus
// is not changed here; the new screen is recorded when HandleRemoteScreenSwitchStatusNotify
// reports it. The two log texts only name the calling slot.
void MirrorCastDialog::requestScreen(bool primary, const char *errorLog, const char *log)
{
    const RemoteServiceStatus &s = m_remoteStatus;
    if (s.screenNum > kMaxScreens) {
        qDebug() << errorLog << s.screenNum;
        return;
    }
    for (int i = 0; i < s.screenNum; ++i) {
        const int32_t kind = s.screenProperty[i].screenProperty;
        if (primary ? kind != kScreenPrimary : kind != kScreenSecondary) {
            continue;
        }
        const int32_t id = s.screenProperty[i].index;
        qInfo() << log << id;
        // The wanted screen is already shown, so the user gets a tip and no request is sent.
        if (id == s.mirrorProjectScreen) {
            emit signalShowHelpDialog(HELP_TIP_TOO_MANY_ATTEMPTS);
            return;
        }
        if (m_shareServiceController != nullptr) {
            m_shareServiceController->MirrorSwitchScreen(id);
        }
    }
}

void MirrorCastDialog::on_radioButtonMianScreen_clicked()
{
    requestScreen(true, "on_radioButtonMianScreen_clicked error: ", "on_radioButtonMianScreen_clicked");
}

void MirrorCastDialog::on_radioButtonAuxinliaryScreen_clicked()
{
    requestScreen(false, "on_radioButtonAuxinliaryScreen_clicked error: ", "on_radioButtonAuxinliaryScreen_clicked");
}

// Flips the user's touch choice, sends it to the device and reports it to the listeners.
void MirrorCastDialog::ReverseControlClicked()
{
    qInfo() << "on_pushButtonReverseControl_clicked";
    // Returning before the flip keeps the stored choice intact while the secondary screen is
    // shown. With a single screen the radio state is ignored.
    if (m_remoteStatus.screenNum > 1 && radioButtonAuxinliaryScreen->isChecked()) {
        qInfo() << "The secondary screen status cannot be controlled reversely.";
        return;
    }
    m_touchControlOn = !m_touchControlOn;
    if (m_shareServiceController != nullptr) {
        m_shareServiceController->PontivarMirrorTouchSwitch(m_touchControlOn);
    }
    emit signalReverseControlClicked(m_touchControlOn);
    emit signalShowHelpDialog(m_touchControlOn ? HELP_TIP_TOUCH_ENABLED : HELP_TIP_TOUCH_DISABLED);
}

// Sends the opposite of the stored mute state: 1 becomes 0 and false is sent. The picture on the
// button is not changed here; HandleUpdateCameraMuteNotfiy redraws it. The microphone slot below
// works the same way with HandleUpdateMicMuteNotify.
void MirrorCastDialog::on_pushButtonMirrorCamera_clicked()
{
    m_remoteStatus.isCameraMute = m_remoteStatus.isCameraMute == 1 ? 0 : 1;
    if (m_shareServiceController != nullptr) {
        qInfo() << " value " << m_remoteStatus.isCameraMute;
        m_shareServiceController->SetRemoteCameraMute(m_remoteStatus.isCameraMute != 0);
    }
}

void MirrorCastDialog::on_pushButtonMirrorMic_clicked()
{
    m_remoteStatus.isMute = m_remoteStatus.isMute == 1 ? 0 : 1;
    if (m_shareServiceController != nullptr) {
        qInfo() << " value " << m_remoteStatus.isMute;
        m_shareServiceController->SetRemoteMicMute(m_remoteStatus.isMute != 0);
    }
}

void MirrorCastDialog::on_pushButtonLeaveMeeting_clicked()
{
    qInfo() << "TheMeeting_clicked:hoststatus:" << m_remoteStatus.isChairman;
    // The panel does not leave by itself; it passes the chairman state along so that the receiver
    // can tell the cases apart.
    emit signalLeaveMeeting(m_remoteStatus.isChairman);
}

// Fetches the client list anew on each click, so the page does not show rows from an earlier
// visit. Without a controller the current page stays.
void MirrorCastDialog::on_pushButtonPermission_clicked()
{
    if (m_shareServiceController == nullptr) {
        return;
    }
    std::vector<ShareAppCastClientInfo> clients;
    m_shareServiceController->GetCastClientAuthList(clients);
    QList<ShareAppCastClientInfo> list;
    for (const ShareAppCastClientInfo &c : clients) {
        list.append(c);
    }
    setCurrentPage(PagePermissions);
    freshListInfo(list);
}

void MirrorCastDialog::on_pushButtonBack_clicked()
{
    setCurrentPage(PageMain);
}

void MirrorCastDialog::SetAuthInfo(ShareAppCastAuthInfo &info)
{
    // Kept for on_pushButtonHostEnd_clicked, which reads this client's host bit from it.
    m_authInfo = info;
    const bool host = IsHost(info.mirrorAuthValue);
    widgetPermission->setVisible(host);
    pushButtonHostEnd->setVisible(host);
    qInfo() << " SetAuthInfo " << info.mirrorAuthValue;
    // The permission page belongs to the host, so losing the role leads back to the main page.
    // Gaining it does not change the page.
    if (!host) {
        setCurrentPage(PageMain);
    }
}

void MirrorCastDialog::freshListInfo(QList<ShareAppCastClientInfo> &list)
{
    qInfo() << " freshListInfo size " << list.size();
    // Repainting is held back while the rows are rebuilt. It has to be switched on again at the
    // end, so a return added in between would leave the list frozen.
    listWidgetInfoList->setUpdatesEnabled(false);
    listWidgetInfoList->clear();
    for (ShareAppCastClientInfo &client : list) {
        auto *row = new (std::nothrow) PerssionMenuItemDialog(listWidgetInfoList, m_shareServiceController);
        if (row == nullptr) {
            continue;
        }
        // The item adds itself to the list through its parent argument. On failure the row is
        // deleted, because it would otherwise remain as a child of the list without an item.
        auto *item = new (std::nothrow) QListWidgetItem(listWidgetInfoList);
        if (item == nullptr) {
            delete row;
            continue;
        }
        row->setConfirmParent(parentWidget());
        row->SetItemData(client);
        // The visible content is the row widget, so the item carries the client's name for
        // assistive tools such as screen readers.
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(client.clientName));
        item->setSizeHint(QSize(listWidgetInfoList->width(), row->maximumHeight()));
        listWidgetInfoList->setItemWidget(item, row);
        // Remembers whom on_pushButtonHostEnd_clicked has to address. If several clients are
        // hosts, the last one in the list wins.
        if (IsHost(client.mirrorAuthValue)) {
            m_hostClientId = client.clientID;
        }
    }
    pushButtonHostEnd->setStyleSheet(QLatin1String(kHostEndStyle));
    pushButtonHostEnd->repaint();
    // Counts the clients received, not the rows built, so a row skipped above is still included.
    labelToolInfo->setText(tr("Connected Device (%1)").arg(list.size()));
    listWidgetInfoList->setUpdatesEnabled(true);
    listWidgetInfoList->viewport()->update();
}

void MirrorCastDialog::on_pushButtonHostEnd_clicked()
{
    ReConfirmation question(parentWidget(), TIP_RELEASE_HOST_EXIT_PERMISSIONS);
    // exec blocks in its own event loop, so notifications can still arrive while the question is
    // open. The authorisation value is therefore read only after it closes.
    if (question.exec() != QDialog::Accepted || m_shareServiceController == nullptr) {
        return;
    }
    const uint32_t value = m_authInfo.mirrorAuthValue;
    qInfo().noquote() << QStringLiteral("SetCastAuth clientID:%1; mirrorAuthValue :%2").arg(m_hostClientId).arg(value);
    // The last argument is the opposite of the current host bit: a value of 5 contains bit 4 and
    // gives 0, while a value of 1 gives 1.
    m_shareServiceController->SetCastAuth(m_hostClientId, 1, (value & kAuthHost) == 0 ? 1 : 0);
}
