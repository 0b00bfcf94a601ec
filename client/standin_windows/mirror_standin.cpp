// Stand-in of the mirror and control window.
#include "standin_box.h"
#include "mirror_standin.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app_constants.h"
#include "config.h"
#include "main_window.h"
#include "re_confirmation.h"

namespace {

// Snapshot size the settings window asks for: 4 bytes per pixel.
constexpr int kSnapshotFormat = 3;
constexpr unsigned kSnapshotWidth = 512;
constexpr unsigned kSnapshotHeight = 288;


[[maybe_unused]] void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

MirrorShowDialog::MirrorShowDialog(device::nuvi::ShareServiceController *controller, QWidget *parent)
    : QZDialog(parent), m_controller(controller)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWidget(this);
    m_view->setObjectName(QStringLiteral("widgetMirrorView"));
    m_view->setAttribute(Qt::WA_NativeWindow);
    m_view->setMinimumSize(640, 360);
    m_view->setStyleSheet(QStringLiteral("background-color:#000000;"));
    layout->addWidget(m_view, 0, 0);
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Mirror & Control"));
}

MirrorShowDialog::~MirrorShowDialog() = default;

void MirrorShowDialog::initToolDialogs()
{
}

void MirrorShowDialog::startMirrorShow()
{
    m_isMaximized = (windowState() & Qt::WindowMaximized) != 0;
    show();
    repaint();
}

unsigned long MirrorShowDialog::getShowWinId()
{
    return static_cast<unsigned long>(m_view->winId());
}

void MirrorShowDialog::setAuthInfo(ShareAppCastAuthInfo *info)
{
    if (info != nullptr) {
        m_authInfo = *info;
    }
}

void MirrorShowDialog::setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys caps)
{
    m_caps = caps;
}

void MirrorShowDialog::HandleUpdateMicMuteNotify(bool)
{
}

void MirrorShowDialog::HandleUpdateSpeakerMuteNotify(bool)
{
}

void MirrorShowDialog::HandleUpdateCameraMuteNotfiy(bool)
{
}

void MirrorShowDialog::HandleUpdateSpeakerVolumeNotify(int)
{
}

void MirrorShowDialog::freshListInfo(QList<ShareAppCastClientInfo>)
{
}

void MirrorShowDialog::hideMirrorCastDialog()
{
}

void MirrorShowDialog::stopMirror(MainWindow *mainWindow)
{
    if (m_controller == nullptr || mainWindow == nullptr) {
        return;
    }
    m_controller->StopReverseShareing();
    mainWindow->slotStopReverseSharingResult(0);
}

void MirrorShowDialog::HandleOnMirrorControlAuthResult(int result, QWidget *mainWindow)
{
    qInfo() << "HandleOnMirrorControlAuthResult" << result;
    if (result != 1) {
        return;
    }
    ReConfirmation notice(this, TIP_AUTHORIZATION_CANCELED);
    notice.exec();
    stopMirror(qobject_cast<MainWindow *>(mainWindow));
}

void MirrorShowDialog::HandleOnMirrorStatusChanged(MainWindow *mainWindow, int code)
{
    TIPTYPE_E tip = TIP_ENDPOINT_SLEEP;
    if (code == 0) {
        tip = TIP_MIRROR_CONTROL_CANCELED;
    } else if (code == 421) {
        tip = TIP_MIRROR_DISCONNECTED;
    } else if (code == 428) {
        tip = TIP_MIRROR_NETWORK_EXCEPTION;
    }
    ReConfirmation notice(this, tip);
    if (mainWindow != nullptr) {
        connect(mainWindow, &MainWindow::signalCloseWndows, &notice, &QWidget::close);
    }
    notice.exec();
    stopMirror(mainWindow);
}

void MirrorShowDialog::HandleControlStatusCloseMirror(MainWindow *mainWindow)
{
    ReConfirmation notice(this, TIP_COLLABORATION_DISABLED);
    notice.exec();
    stopMirror(mainWindow);
}

void MirrorShowDialog::slotUpdateChairManNotify(int isChairMan)
{
    m_isChairMan = isChairMan;
}

void MirrorShowDialog::slotDevConfStatusNotify(int confState)
{
    m_confState = confState;
}

void MirrorShowDialog::slotSetRemoteSericeStatusResultMirror(RemoteServiceStatus status)
{
    m_status = status;
}

void MirrorShowDialog::slotRemoteBrightnessStatusNotify(int brightness)
{
    m_status.brightness = brightness;
}

void MirrorShowDialog::slotRemoteAnnotationStatusNotify(int state)
{
    m_status.annotationState = state;
}

void MirrorShowDialog::slotRemoteScreenSwitchStatusNotify(int screen)
{
    m_status.mirrorProjectScreen = screen;
}

void MirrorShowDialog::slotRemoteHomeStatusNotify(int state)
{
    m_status.homePageState = state;
}

void MirrorShowDialog::slotRemoteBackStatusNotify(int state)
{
    m_status.rollBackState = state;
}
