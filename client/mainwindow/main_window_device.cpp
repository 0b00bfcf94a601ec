/*
 * The endpoint's devices on the remote-control page: the reports that keep
 * the microphone, camera and loudspeaker buttons and the volume slider in
 * the endpoint's state, the clicks and slider releases that ask the
 * endpoint for a change, the conversion between volume levels and slider
 * positions, the conference and chair state, and the capability report
 * that decides which controls are offered.
 *
 * A button never changes its look on a click: the look follows the
 * endpoint's report of the new state.
 */
#include "main_window.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>

#include <cmath>

#include "config.h"
#include "control_windows.h"

namespace {

// Radius of the disc of the microphone and camera buttons, unscaled.
constexpr double kDiscRadius = 36.0;

}  // namespace

void MainWindow::on_pushButtonOpenRemoteControl_clicked()
{
    m_openRemotePending = true;
    qInfo() << "query micstatus camstatus voicestatus volume...";
    if (mShareServiceController != nullptr) {
        mShareServiceController->GetRemoteServiceStatus();
    }
}

void MainWindow::on_pushButtonremotoControl_clicked()
{
    qInfo() << "on_pushButtonremotoControl_clicked";
    on_pushButtonOpenRemoteControl_clicked();
}

void MainWindow::on_pushButtonremotoControlLabel_clicked()
{
    qInfo() << "on_pushButtonremotoControlLabel_clicked";
    on_pushButtonOpenRemoteControl_clicked();
}

void MainWindow::on_pushButtonRemote_clicked()
{
    qInfo() << "on_pushButtonRemote_clicked";
    on_pushButtonOpenRemoteControl_clicked();
}

void MainWindow::HandleGetRemoteSericeStatusResult(device::nuvi::RemoteServiceStatus *status)
{
    if (exiting()) {
        return;
    }
    qInfo() << "Handler get remote serivceStatusResult";
    if (status == nullptr) {
        qInfo() << "remoteServiceStatus is null,so return";
        return;
    }
    emit signalSetVolume(status->volume);
    emit signalVoiceIsOpen(status->isSpeakerMute == 0);
    emit signalVideoIsOpen(status->isCameraMute == 0);
    emit signalMuteIsOpen(status->isMute == 0);
    const bool chair = status->isChairman != 0;
    const int chairValue = status->isChairman;
    runOnGui([this, chair, chairValue]() {
        qInfo() << "set confstatus :" << m_confState;
        m_isChairMan = chair;
        emit signalOnMirrorControlSetRemoteConfStateResult(chairValue);
    });
    emit signalRemoteControlWindow();
}

void MainWindow::slotShowRemoteControlWindow()
{
    qInfo() << "slotShowRemoteControlWindow";
    pushButtonLeaveTheMeeting->setVisible(m_confState == 1);
    if (m_openRemotePending) {
        showRemotePage();
    }
}

void MainWindow::showRemotePage()
{
    stackedWidget->setCurrentIndex(2);
    m_openRemotePending = false;
}

void MainWindow::HandleUpdateMicMuteNotify(bool isMute)
{
    if (exiting()) {
        return;
    }
    emit signalMuteIsOpen(!isMute);
}

void MainWindow::HandleUpdateCameraMuteNotfiy(bool isCameraMute)
{
    if (exiting()) {
        return;
    }
    qInfo() << "Handler update camera mute notify";
    emit signalVideoIsOpen(!isCameraMute);
}

void MainWindow::HandleUpdateSpeakerVolumeNotify(int volume)
{
    if (exiting()) {
        return;
    }
    emit signalSetVolume(volume);
}

void MainWindow::HandleUpdateSpeakerMuteNotify(bool isSpeakerMute)
{
    if (exiting()) {
        return;
    }
    emit signalVoiceIsOpen(!isSpeakerMute);
}

void MainWindow::slotShowMuteWindow(bool isOpen)
{
    qInfo() << "showMuteWindow  " << isOpen;
    setLookState(pushButtonMute, isOpen ? "pushButtonMute" : "pushButtonUnMute");
    pushButtonMute->repaint();
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->HandleUpdateMicMuteNotify(!isOpen);
    }
}

void MainWindow::slotShowVideoWindow(bool isOpen)
{
    qInfo() << "showVideoWindow  " << isOpen;
    setLookState(pushButtonOpenVideo, isOpen ? "pushButtonVideo" : "pushButtonOpenVideo");
    pushButtonOpenVideo->repaint();
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->HandleUpdateCameraMuteNotfiy(isOpen);
    }
}

void MainWindow::slotSetValumeValue(int value)
{
    qInfo() << "Handler speaker volume";
    m_speakerVolume = static_cast<uint32_t>(value);
    slotShowMuteVoiceWindow(valueRangeConversion(static_cast<uint32_t>(value), 0) != 0);
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->HandleUpdateSpeakerVolumeNotify(value);
    }
}

void MainWindow::slotShowMuteVoiceWindow(bool on)
{
    qInfo() << "showMuteVoiceWindow  " << on;
    uint32_t position = 0;
    bool keep = false;
    if (on) {
        position = valueRangeConversion(m_speakerVolume, 0);
        const uint32_t level = valueRangeConversion(static_cast<uint32_t>(horizontalSliderVolume->value()), 1);
        keep = position != 0 && level == m_speakerVolume;
    }
    if (!keep) {
        horizontalSliderVolume->setValue(static_cast<int>(position));
        qInfo() << "end the value";
        horizontalSliderVolume->repaint();
    }
    setLookState(pushButtonMuter, on ? "pushButtonMuter" : "pushButtonUnMuter");
    pushButtonMuter->repaint();
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->HandleUpdateSpeakerMuteNotify(on);
    }
}

bool MainWindow::isPointInCircle(const QPoint &a, const QPoint &b, double radius)
{
    const float dx = static_cast<float>(a.x() - b.x());
    const float dy = static_cast<float>(a.y() - b.y());
    return std::sqrt(dx * dx + dy * dy) < radius;
}

bool MainWindow::clickInsideDisc(QWidget *button)
{
    QPoint centre = button->geometry().center();
    for (QWidget *w = button->parentWidget(); w != nullptr && w != this; w = w->parentWidget()) {
        centre = w->mapToParent(centre);
    }
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    return isPointInCircle(cursor, centre, kDiscRadius * getCurrentRate(this));
}

void MainWindow::on_pushButtonMute_clicked()
{
    qInfo() << "mute the mic....";
    if (!clickInsideDisc(pushButtonMute) || mShareServiceController == nullptr) {
        return;
    }
    const bool muted = pushButtonMute->objectName() == QLatin1String("pushButtonUnMute");
    qInfo() << pushButtonMute->objectName() << " value " << (1 - static_cast<int>(muted));
    mShareServiceController->SetRemoteMicMute(!muted);
}

void MainWindow::on_pushButtonOpenVideo_clicked()
{
    if (!clickInsideDisc(pushButtonOpenVideo)) {
        return;
    }
    qInfo() << "open camera...";
    if (mShareServiceController == nullptr) {
        return;
    }
    const bool closed = pushButtonOpenVideo->objectName() == QLatin1String("pushButtonOpenVideo");
    qInfo() << pushButtonOpenVideo->objectName() << " value " << (1 - static_cast<int>(closed));
    mShareServiceController->SetRemoteCameraMute(!closed);
}

void MainWindow::on_pushButtonMuter_clicked()
{
    qInfo() << "mute the speaker....";
    if (m_speakerVolume == 0) {
        qInfo() << "volume is zero, so mute return";
        return;
    }
    if (mShareServiceController == nullptr) {
        return;
    }
    const bool muted = pushButtonMuter->objectName() == QLatin1String("pushButtonUnMuter");
    qInfo() << pushButtonMuter->objectName() << " value " << (1 - static_cast<int>(muted));
    mShareServiceController->SetRemoteSpeakerMute(!muted);
}

void MainWindow::restyleSlider(double rateFactor)
{
    if (horizontalSliderVolume->orientation() != Qt::Horizontal) {
        return;
    }
    const double r = getCurrentRate(this);
    styleHorizontalSlider(horizontalSliderVolume, r, rateFactor * r);
}

void MainWindow::on_horizontalSliderVolume_sliderPressed()
{
    qInfo() << "on_horizontalSliderVolume_sliderPressed";
    restyleSlider(1.1);
}

void MainWindow::on_horizontalSliderVolume_sliderMoved()
{
    qInfo() << "on_horizontalSliderVolume_sliderMoved";
    restyleSlider(1.1);
}

void MainWindow::on_horizontalSliderVolume_sliderReleased()
{
    qInfo() << "on_horizontalSliderVolume_sliderReleased";
    restyleSlider(1.0);
}

void MainWindow::setSliderToClickPos(QSlider *slider, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    int handle = 0;
    int length = 0;
    int pos = 0;
    if (slider->orientation() == Qt::Horizontal) {
        handle = slider->minimumSizeHint().width();
        length = slider->width();
        pos = slider->invertedAppearance() ? length - event->x() : event->x();
    } else {
        handle = slider->minimumSizeHint().height();
        length = slider->height();
        pos = slider->invertedAppearance() ? event->y() : length - event->y();
    }
    if (handle >= length) {
        return;
    }
    const int value = static_cast<int>((pos - 0.5 * handle) / (length - handle) *
                                       (slider->maximum() - slider->minimum())) +
                      slider->minimum();
    const int half = handle / 2;
    if (value > slider->sliderPosition() + half || value < slider->sliderPosition() - half) {
        slider->setSliderPosition(value);
    }
}

uint32_t MainWindow::valueRangeConversion(uint32_t value, uint32_t direction)
{
    const uint32_t max = static_cast<uint32_t>(horizontalSliderVolume->maximum());
    const double step = max / (m_maxRangeValue - 1.0);
    qInfo() << " m_maxRangeValue " << m_maxRangeValue << "  maxRange   " << max << "  value  " << value;
    if (direction == 0) {
        if (value >= m_maxRangeValue) {
            return max;
        }
        if (value == 0) {
            return 0;
        }
        return static_cast<uint32_t>((value - 1) * step + 0.5 * step);
    }
    if (value == 0) {
        return 0;
    }
    if (value >= max) {
        return m_maxRangeValue;
    }
    return static_cast<uint32_t>(value / step + 1.0);
}

void MainWindow::HandRemoteDeviceCapability(device::nuvi::RemoteDeviceCapabilitys *caps)
{
    if (caps == nullptr) {
        qInfo() << "capabilitys = nullptr";
        return;
    }
    const RemoteDeviceCapabilitys copy = *caps;
    runOnGui([this, copy]() { applyRemoteDeviceCapability(copy); });
}

void MainWindow::applyRemoteDeviceCapability(const RemoteDeviceCapabilitys &caps)
{
    m_remoteDevCap.hasCam = caps.hasCam;
    m_remoteDevCap.hasMic = caps.hasMic;
    m_remoteDevCap.isSupportDOVI = caps.isSupportDOVI;
    m_remoteDevCap.maxVolume = caps.maxVolume;
    m_remoteDevCap.isSupportTranscode = caps.isSupportTranscode;
    m_remoteDevCap.DOVISwitchStatus = caps.DOVISwitchStatus;
    m_remoteDevCap.DOVIDriverStatus = caps.DOVIDriverStatus;
    m_remoteDevCap.isSupportMirrorControl = caps.isSupportMirrorControl;
    m_remoteDevCap.isDOVIDriverError = caps.isDOVIDriverError;
    if (caps.mirrorControlStatus == 0 && m_remoteDevCap.mirrorControlStatus != 0) {
        emit signalRemoteMirrorControlStatusChange();
    }
    m_remoteDevCap.mirrorControlStatus = caps.mirrorControlStatus;
    qInfo() << "remote dev cap : hasCam : " << caps.hasCam << " hasMic: " << caps.hasMic
            << " maxVolume: " << caps.maxVolume << " isSupportTranscode: " << caps.isSupportTranscode
            << " isSupportDOVI: " << caps.isSupportDOVI << " DOVISwitchStatus : " << caps.DOVISwitchStatus
            << " DOVIDriverStatus : " << caps.DOVIDriverStatus
            << " isSupportMirrorControl : " << caps.isSupportMirrorControl
            << " mirrorControlStatus : " << caps.mirrorControlStatus << " maxBrightness : " << caps.maxBrightness
            << " mirrorSupportAnnotate : " << caps.mirrorSupportAnnotate
            << " isDOVIDriverError : " << caps.isDOVIDriverError;
    emit signalRemoteDeviceCapabilitys();
}

void MainWindow::slotRemoteDeviceCapabilitys()
{
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->setRemoteDeviceCapabilitys(m_remoteDevCap);
    }
    pushButtonOpenVideo->setVisible(m_remoteDevCap.hasCam == 1);
    labelCamera->setVisible(m_remoteDevCap.hasCam == 1);
    pushButtonMute->setVisible(m_remoteDevCap.hasMic == 1);
    labelMicrophone->setVisible(m_remoteDevCap.hasMic == 1);
    if (m_remoteDevCap.maxVolume != 0) {
        m_maxRangeValue = m_remoteDevCap.maxVolume;
        widgetOpenRemotoControl->show();
    } else {
        m_maxRangeValue = 21;
        widgetOpenRemotoControl->setVisible(m_remoteDevCap.hasCam != 0 || m_remoteDevCap.hasMic != 0);
    }
    Config *config = Config::GetInstance();
    config->setSupportDOVI(m_remoteDevCap.isSupportDOVI != 0);
    config->setDOVISwitchStatus(m_remoteDevCap.DOVISwitchStatus != 0);
    stackedWidget_2->setCurrentIndex(m_remoteDevCap.isSupportMirrorControl != 0 ? 1 : 0);
}

void MainWindow::HandleUpdateChairManNotify(bool isChairMan)
{
    if (exiting()) {
        return;
    }
    qInfo() << "handle update chairman notify isChairMan" << isChairMan;
    runOnGui([this, isChairMan]() { applyChairMan(isChairMan); });
}

void MainWindow::applyChairMan(bool isChairMan)
{
    m_isChairMan = isChairMan;
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->slotUpdateChairManNotify(isChairMan ? 1 : 0);
    }
}

void MainWindow::HandleDevConfStatusNotify(device::nuvi::ConfSate confState, device::nuvi::AuxState auxState)
{
    (void)auxState;
    if (exiting()) {
        return;
    }
    qInfo() << "handle dev conf status notify";
    const int32_t state = static_cast<int32_t>(confState);
    runOnGui([this, state]() { applyConfState(state); });
}

void MainWindow::applyConfState(int32_t confState)
{
    m_isInConference = confState != 0;
    m_confState = confState;
    if (confState == 0) {
        qInfo() << "Set chair man false";
        m_isChairMan = false;
    }
    pushButtonLeaveTheMeeting->setVisible(m_confState == 1);
    if (m_mirrorShowDialog != nullptr) {
        m_mirrorShowDialog->slotDevConfStatusNotify(m_confState);
        m_mirrorShowDialog->slotUpdateChairManNotify(m_isChairMan ? 1 : 0);
    }
}
