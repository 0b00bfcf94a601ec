// The mirror show window: screen layout and picture aspect, the companions
// and their switching, idle hiding, the confirmations and closing.
#include "ui_mirror_show_dialog.h"

#include "mirror_show_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <new>

#include "exit_confirm_dialog.h"
#include "help_windows.h"
#include "main_window.h"
#include "mirror_cast_dialog.h"
#include "mirror_tool_dialog.h"
#include "mirror_tool_home.h"
#include "re_confirmation.h"

namespace {

// Bits of mirrorAuthValue and the request type whose cleared mirror bit
// withdraws mirror & control.
constexpr uint32_t kAuthMirror = 1u;
constexpr uint32_t kAuthHost = 4u;
constexpr uint32_t kAuthRequestWithdraw = 2u;

// Mirror status codes with a notice of their own.
constexpr int kMirrorStatusCanceled = 0;
constexpr int kMirrorStatusDisconnected = 421;
constexpr int kMirrorStatusNetwork = 428;

// Authorisation results.
constexpr int kAuthResultSent = 0;
constexpr int kAuthResultCanceled = 1;

// Distance of the first tool anchor from the window's right edge.
constexpr int kToolAnchorInset = 100;
constexpr double kRateEpsilon = 0.001;

bool IsHost(uint32_t mirrorAuthValue)
{
    return (mirrorAuthValue & (kAuthMirror | kAuthHost)) == (kAuthMirror | kAuthHost);
}

bool IsWithdrawn(const ShareAppCastAuthInfo &info)
{
    return info.requestType == kAuthRequestWithdraw && (info.mirrorAuthValue & kAuthMirror) == 0;
}

}  // namespace

MirrorShowDialog::MirrorShowDialog(device::nuvi::ShareServiceController *controller, QWidget *parent)
    : QZDialog(parent)
{
    setupUi(this);
    m_shareServiceController = controller;
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    connect(this, &MirrorShowDialog::signalShowHelpDialog, this, &MirrorShowDialog::slotShowHelpDialog);
    m_currentRate = getCurrentRate(this);
    resizeWindow();
}

MirrorShowDialog::~MirrorShowDialog()
{
    delete m_mirrorCastDialog;
    m_mirrorCastDialog = nullptr;
    delete m_mirrorToolDialog;
    m_mirrorToolDialog = nullptr;
    delete m_mirrorToolHome;
    m_mirrorToolHome = nullptr;
}

/* ---- companions ---- */

void MirrorShowDialog::createMirrorCastDialog()
{
    if (m_mirrorCastDialog != nullptr) {
        return;
    }
    m_mirrorCastDialog = new (std::nothrow) MirrorCastDialog(m_shareServiceController, this);
    MirrorCastDialog *p = m_mirrorCastDialog;
    if (p == nullptr) {
        return;
    }
    connect(p, &MirrorCastDialog::signalShowHelpDialog, this, &MirrorShowDialog::slotShowHelpDialog);
    connect(p, &MirrorCastDialog::signalShowNormal, this, &MirrorShowDialog::slotShowNormalDialog);
    connect(p, &MirrorCastDialog::signalLeaveMeeting, this, &MirrorShowDialog::slotLeaveMeeting);
    connect(p, &MirrorCastDialog::signalReverseControlClicked, this, &MirrorShowDialog::slotReverseControlButtonStatus);
    connect(p, &MirrorCastDialog::signalMark, this, &MirrorShowDialog::slotMark);
    connect(p, &MirrorCastDialog::signalHome, this, &MirrorShowDialog::slotHome);
    connect(p, &MirrorCastDialog::signalBack, this, &MirrorShowDialog::slotBack);
    connect(p, &MirrorCastDialog::signalReverseControlEnabled, this, &MirrorShowDialog::slotReverseControlEnabled);
    connect(p, &MirrorCastDialog::setReverseControlStyleSheet, this,
            &MirrorShowDialog::slotSetReverseControlStyleSheet);
}

void MirrorShowDialog::createMirrorToolHome()
{
    if (m_mirrorToolHome != nullptr) {
        return;
    }
    m_mirrorToolHome = new (std::nothrow) MirrorToolHome(this);
    MirrorToolHome *h = m_mirrorToolHome;
    if (h == nullptr) {
        return;
    }
    connect(h, &MirrorToolHome::signalHomeButton, this, &MirrorShowDialog::slotShowMoreToolDialog);
    connect(h, &MirrorToolHome::signalPos, this, &MirrorShowDialog::slotChangeToolHomePos);
    connect(h, &MirrorToolHome::signalShowNormal, this, &MirrorShowDialog::slotShowNormalDialog);
    connect(h, &MirrorToolHome::signalStartMirrorTime, this, &MirrorShowDialog::slotStartMirrorTimer);
    connect(h, &MirrorToolHome::signalExitMirror, this, &MirrorShowDialog::slotExitMirror);
}

void MirrorShowDialog::createMirrorToolDialog()
{
    if (m_mirrorToolDialog != nullptr) {
        return;
    }
    m_mirrorToolDialog = new (std::nothrow) MirrorToolDialog(m_shareServiceController, this);
    MirrorToolDialog *t = m_mirrorToolDialog;
    if (t == nullptr) {
        return;
    }
    connect(t, &MirrorToolDialog::signalShrinkButton, this, &MirrorShowDialog::slotShowHomeToolDialog);
    connect(t, &MirrorToolDialog::signalMoreButton, this, &MirrorShowDialog::slotShowRemoteDialog);
    connect(t, &MirrorToolDialog::signalReverseControlButton, this, &MirrorShowDialog::slotReverseControlButton);
    connect(t, &MirrorToolDialog::signalExitMirror, this, &MirrorShowDialog::slotExitMirror);
    connect(t, &MirrorToolDialog::signalPos, this, &MirrorShowDialog::slotChangeToolHomePos);
    connect(t, &MirrorToolDialog::signalShowNormal, this, &MirrorShowDialog::slotShowNormalDialog);
    connect(t, &MirrorToolDialog::signalStartMirrorTime, this, &MirrorShowDialog::slotStartMirrorTimer);
}

void MirrorShowDialog::initToolDialogs()
{
    createMirrorCastDialog();
    createMirrorToolHome();
    createMirrorToolDialog();
    setMainLayoutContentsMargins();
}

unsigned long MirrorShowDialog::getShowWinId()
{
    return static_cast<unsigned long>(widgetMirrorView->winId());
}

/* ---- layout ---- */

void MirrorShowDialog::resizeWindow()
{
    const double rate = getCurrentRate(this);
    if (std::fabs(rate - m_currentRate) > kRateEpsilon) {
        m_currentRate = rate;
        m_rateChanged = true;
    }
    // The main window's monitor.
    const QRect area = anchorMonitor(geometry().center());
    const double wantW = area.width() * m_widthFactor;
    const double wantH = area.height() * m_heightFactor;
    const int w = wantW > minimumWidth() ? static_cast<int>(wantW) : minimumWidth();
    const int h = wantH > minimumHeight() ? static_cast<int>(wantH) : minimumHeight();
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int y = area.y() + std::max((area.height() - h) / 2, titleBar);
    const int x = area.x() + (area.width() - w) / 2;
    m_rectNormal = QRect(x, y, w, h);
    setGeometry(m_rectNormal);
    if (windowState() & Qt::WindowMaximized) {
        showMaximized();
        m_isMaximized = true;
    } else {
        m_isMaximized = false;
    }
    if (isVisible()) {
        repaint();
    }
}

void MirrorShowDialog::setMainLayoutContentsMargins()
{
    const QRect g = geometry();
    const int W = g.width();
    const int H = g.height();
    if (W <= 0) {
        return;
    }
    int side = 0;
    int topBottom = 0;
    if (static_cast<double>(H) / W < m_viewAspect) {
        side = static_cast<int>((W - H / m_viewAspect) / 2);
    } else {
        topBottom = static_cast<int>((H - W * m_viewAspect) / 2);
    }
    qInfo() << "setMainLayoutContentsMargins margin= " << side << topBottom << side << topBottom;
    gridLayoutViewMain->setContentsMargins(side, topBottom, side, topBottom);
}

QPoint MirrorShowDialog::anchorFromRatio() const
{
    return pos() + QPoint(static_cast<int>(std::lround(width() * m_toolRatio.first)),
                          static_cast<int>(std::lround(height() * m_toolRatio.second)));
}

/* ---- showing ---- */

void MirrorShowDialog::initSize()
{
    qInfo() << "initSize showNormal m_rectNormal =" << m_rectNormal << ",sizeStart =" << geometry()
            << ",m_states =" << m_states;
    setWindowState(m_states);
    if (m_rateChanged && (m_states & Qt::WindowMaximized)) {
        showMaximized();
        QCoreApplication::processEvents();
    }
    show();
    m_rateChanged = false;
    repaint();
}

void MirrorShowDialog::startMirrorShow()
{
    m_closeFromTitleBar = false;
    m_isMirrorShowing = true;
    m_initializing = true;
    initSize();
    slotShowRemoteDialog();
    slotShowHomeToolDialog();
    const QRect g = geometry();
    slotChangeToolHomePos(QPoint(g.right() - kToolAnchorInset, g.center().y()), true);
    slotShowMoreToolDialog();
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->m_touchControlOn = true;
        slotReverseControlButtonStatus(true);
    }
    repaint();
    // The media side paints the view.
    widgetMirrorView->setAttribute(Qt::WA_StaticContents, true);
    widgetMirrorView->setUpdatesEnabled(false);
    restartToolTimer();
    m_hiddenTool = HiddenNone;
    m_initializing = false;
}

void MirrorShowDialog::slotShowRemoteDialog()
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->hide();
    }
    if (m_mirrorToolHome != nullptr) {
        m_mirrorToolHome->hide();
    }
    createMirrorCastDialog();
    if (m_mirrorCastDialog == nullptr || !m_isMirrorShowing) {
        return;
    }
    if (!m_initializing) {
        m_mirrorCastDialog->show();
    }
    m_mirrorCastDialog->setCurrentPage(MirrorCastDialog::PageMain);
    m_mirrorCastDialog->dockToWindow(geometry().bottomRight(), height());
    m_hiddenTool = HiddenNone;
}

void MirrorShowDialog::slotShowHomeToolDialog()
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->hide();
        m_mirrorCastDialog->setCurrentPage(MirrorCastDialog::PageMain);
    }
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->hide();
    }
    createMirrorToolHome();
    if (m_mirrorToolHome == nullptr || !m_isMirrorShowing) {
        return;
    }
    m_mirrorToolHome->applyExitMode();
    if (!m_initializing) {
        m_mirrorToolHome->show();
    }
    m_hiddenTool = HiddenNone;
    m_mirrorToolHome->placeAt(geometry(), m_toolAnchor, true);
    m_mirrorToolHome->m_lastPos = m_mirrorToolHome->pos();
}

void MirrorShowDialog::slotShowMoreToolDialog()
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->hide();
        m_mirrorCastDialog->setCurrentPage(MirrorCastDialog::PageMain);
    }
    if (m_mirrorToolHome != nullptr) {
        m_mirrorToolHome->hide();
    }
    createMirrorToolDialog();
    if (m_mirrorToolDialog == nullptr || !m_isMirrorShowing) {
        return;
    }
    m_mirrorToolDialog->placeAt(geometry(), m_toolAnchor, true);
    if (!m_initializing) {
        m_mirrorToolDialog->show();
    }
    m_mirrorToolDialog->m_lastPos = m_mirrorToolDialog->pos();
    m_hiddenTool = HiddenNone;
}

void MirrorShowDialog::slotChangeToolHomePos(QPoint Pos, bool update)
{
    m_toolAnchor = Pos;
    if (!update) {
        return;
    }
    m_toolOffset = Pos - pos();
    const double w = width() > 0 ? width() : 1;
    const double h = height() > 0 ? height() : 1;
    m_toolRatio = std::make_pair(m_toolOffset.x() / w, m_toolOffset.y() / h);
}

void MirrorShowDialog::placeToolWindows()
{
    if (m_isMirrorShowing) {
        if (m_mirrorToolHome != nullptr) {
            m_mirrorToolHome->placeAt(geometry(), m_toolAnchor, true);
            m_mirrorToolHome->m_lastPos = m_mirrorToolHome->pos();
        }
        if (m_mirrorToolDialog != nullptr) {
            m_mirrorToolDialog->placeAt(geometry(), m_toolAnchor, false);
            m_mirrorToolDialog->m_lastPos = m_mirrorToolDialog->pos();
        }
        if (m_mirrorCastDialog != nullptr) {
            m_mirrorCastDialog->dockToWindow(geometry().bottomRight(), height());
        }
    }
    m_hiddenTool = HiddenNone;
}

/* ---- idle hiding ---- */

void MirrorShowDialog::restartToolTimer()
{
    if (m_toolTimer == nullptr) {
        m_toolTimer = new (std::nothrow) QTimer(this);
        if (m_toolTimer == nullptr) {
            return;
        }
        m_toolTimer->setInterval(kToolIdleMs);
        connect(m_toolTimer, &QTimer::timeout, this, &MirrorShowDialog::slotTimerMirrorUpdate);
    }
    if (m_toolTimer->isActive()) {
        m_toolTimer->stop();
    }
    m_toolTimer->start();
}

void MirrorShowDialog::slotTimerMirrorUpdate()
{
    if (m_mirrorToolDialog != nullptr && m_mirrorToolDialog->isVisible()) {
        m_mirrorToolDialog->hide();
        m_hiddenTool = HiddenToolBar;
    }
    if (m_mirrorToolHome != nullptr && m_mirrorToolHome->isVisible()) {
        m_mirrorToolHome->hide();
        m_hiddenTool = HiddenHome;
    }
}

void MirrorShowDialog::slotStartMirrorTimer()
{
    restartToolTimer();
}

/* ---- input and window events ---- */

void MirrorShowDialog::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        return;
    }
    m_leftButtonDown = true;
    restartToolTimer();
    const bool toolShown = (m_mirrorToolDialog != nullptr && m_mirrorToolDialog->isVisible()) ||
                           (m_mirrorToolHome != nullptr && m_mirrorToolHome->isVisible());
    if (toolShown) {
        return;
    }
    if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->isVisible()) {
        slotShowMoreToolDialog();
    }
    if (m_hiddenTool == HiddenHome) {
        slotShowHomeToolDialog();
    } else {
        slotShowMoreToolDialog();
    }
}

void MirrorShowDialog::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_leftButtonDown = false;
    }
}

void MirrorShowDialog::mouseMoveEvent(QMouseEvent *e)
{
    QWidget::mouseMoveEvent(e);
}

void MirrorShowDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        showNormal();
    }
}

void MirrorShowDialog::slotShowNormalDialog(QKeyEvent *event)
{
    if (event != nullptr) {
        keyPressEvent(event);
    }
}

void MirrorShowDialog::moveEvent(QMoveEvent *e)
{
    if (m_leftButtonDown) {
        m_rectNormal.moveTopLeft(e->pos());
    }
    m_toolAnchor = pos() + m_toolOffset;
    if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->isVisible()) {
        slotShowMoreToolDialog();
    }
    if (m_hiddenTool == HiddenHome) {
        slotShowHomeToolDialog();
    } else if (m_hiddenTool == HiddenToolBar) {
        slotShowMoreToolDialog();
    } else {
        placeToolWindows();
    }
    if (m_toolTimer != nullptr) {
        restartToolTimer();
    }
}

void MirrorShowDialog::resizeEvent(QResizeEvent *e)
{
    qInfo() << "resizeEvent Old " << e->oldSize() << e->size() << geometry();
    // Plain dialog handling: the screen layout runs on screen changes only,
    // not on the user's resizes.
    QDialog::resizeEvent(e);
    setMainLayoutContentsMargins();
    m_toolAnchor = anchorFromRatio();
    if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->isVisible()) {
        slotShowMoreToolDialog();
    }
    if (windowState() == Qt::WindowNoState) {
        QScreen *s = screen();
        if (s != nullptr) {
            const QRect avail = s->availableGeometry();
            const QRect g = geometry();
            if (g.width() < avail.width() && g.height() < avail.height()) {
                m_rectNormal = g;
            }
        }
    }
    placeToolWindows();
    restartToolTimer();
}

bool MirrorShowDialog::event(QEvent *e)
{
    const QEvent::Type type = e->type();
    if (type == QEvent::NonClientAreaMouseButtonPress) {
        m_leftButtonDown = true;
    } else if (type == QEvent::NonClientAreaMouseButtonRelease) {
        m_leftButtonDown = false;
    }
    if (type == QEvent::Close) {
        m_closeFromTitleBar = m_lastEventType == QEvent::NonClientAreaMouseButtonPress;
    }
    m_lastEventType = type;
    if (type == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        if (!(windowState() & Qt::WindowMaximized)) {
            m_isMaximized = false;
            setGeometry(m_rectNormal);
        } else {
            m_isMaximized = true;
        }
        if (m_mirrorCastDialog != nullptr) {
            m_mirrorCastDialog->dockToWindow(geometry().bottomRight(), height());
        }
        if (m_mirrorToolHome != nullptr) {
            m_toolAnchor = anchorFromRatio();
            m_mirrorToolHome->placeAt(geometry(), m_toolAnchor, true);
        }
        placeToolWindows();
    }
    if (type == QEvent::NonClientAreaMouseButtonDblClick) {
        if (windowState() == Qt::WindowNoState) {
            setGeometry(m_rectNormal);
            showNormal();
        } else {
            showMaximized();
        }
    }
    if (isVisible()) {
        m_states = windowState() & ~Qt::WindowMinimized;
    }
    return QZDialog::event(e);
}

void MirrorShowDialog::showEvent(QShowEvent *e)
{
    if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->isVisible()) {
        m_mirrorCastDialog->dockToWindow(geometry().bottomRight(), height());
    }
    QZDialog::showEvent(e);
}

void MirrorShowDialog::hideEvent(QHideEvent *e)
{
    if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->isVisible()) {
        m_mirrorCastDialog->hide();
    }
    if (m_mirrorToolDialog != nullptr && m_mirrorToolDialog->isVisible()) {
        m_mirrorToolDialog->hide();
    }
    if (m_mirrorToolHome != nullptr && m_mirrorToolHome->isVisible()) {
        m_mirrorToolHome->hide();
    }
    QWidget::hideEvent(e);
}

/* ---- authorisation and relays ---- */

void MirrorShowDialog::setAuthInfo(ShareAppCastAuthInfo &info)
{
    m_authInfo = info;
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->SetAuthInfo(info);
    }
    const bool withdrawn = IsWithdrawn(info);
    if (m_mirrorToolHome != nullptr) {
        m_mirrorToolHome->setExitMode(withdrawn);
    }
    if (!isVisible() || isMinimized()) {
        qDebug() << "setAuthInfo MirrorShowDialog is invisible!";
        return;
    }
    if (withdrawn) {
        slotShowHomeToolDialog();
    } else if ((info.mirrorAuthValue & kAuthHost) == 0) {
        slotShowMoreToolDialog();
    } else if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->currentPage() == MirrorCastDialog::PagePermissions) {
        qDebug() << "setAuthInfo is PERSSION_SINGLE_HOST";
    } else {
        slotShowMoreToolDialog();
    }
}

void MirrorShowDialog::setRemoteDeviceCapabilitys(RemoteDeviceCapabilitys caps)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->setRemoteDeviceCapabilitys(caps);
    }
}

void MirrorShowDialog::HandleUpdateMicMuteNotify(bool muted)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleUpdateMicMuteNotify(muted);
    }
}

void MirrorShowDialog::HandleUpdateSpeakerMuteNotify(bool speakerOpen)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleUpdateSpeakerMuteNotify(speakerOpen);
    }
}

void MirrorShowDialog::HandleUpdateCameraMuteNotfiy(bool cameraOpen)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleUpdateCameraMuteNotfiy(cameraOpen);
    }
}

void MirrorShowDialog::HandleUpdateSpeakerVolumeNotify(int volume)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleUpdateSpeakerVolumeNotify(volume);
    }
}

void MirrorShowDialog::freshListInfo(QList<ShareAppCastClientInfo> &list)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->freshListInfo(list);
    }
}

void MirrorShowDialog::hideMirrorCastDialog()
{
    if (m_mirrorCastDialog != nullptr && m_mirrorCastDialog->isVisible()) {
        m_mirrorCastDialog->hide();
    }
}

void MirrorShowDialog::slotRemoteBrightnessStatusNotify(int brightness)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleRemoteBrightnessStatusNotify(brightness);
    }
}

void MirrorShowDialog::slotDevConfStatusNotify(int confState)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleDevConfStatusNotify(confState);
    }
}

void MirrorShowDialog::slotUpdateChairManNotify(int confState)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleUpdateChairManNotify(confState);
    }
}

void MirrorShowDialog::slotRemoteAnnotationStatusNotify(int annotationState)
{
    qInfo() << "slotRemoteAnnotationStatusNotify annotationState =" << annotationState;
    if (m_mirrorCastDialog != nullptr && m_mirrorToolDialog != nullptr) {
        m_mirrorCastDialog->HandleRemoteAnnotationStatusNotify(annotationState);
        m_mirrorToolDialog->m_markEnabled = annotationState;
    }
}

void MirrorShowDialog::slotRemoteHomeStatusNotify(int homeState)
{
    qInfo() << "slotRemoteHomeStatusNotify homeState =" << homeState;
    if (m_mirrorCastDialog != nullptr && m_mirrorToolDialog != nullptr) {
        m_mirrorCastDialog->HandleRemoteHomeStatusNotify(homeState);
        m_mirrorToolDialog->m_homeEnabled = homeState;
    }
}

void MirrorShowDialog::slotRemoteBackStatusNotify(int backState)
{
    qInfo() << "slotRemoteBackStatusNotify backState =" << backState;
    if (m_mirrorCastDialog != nullptr && m_mirrorToolDialog != nullptr) {
        m_mirrorCastDialog->HandleRemoteBackStatusNotify(backState);
        m_mirrorToolDialog->m_backEnabled = backState;
    }
}

void MirrorShowDialog::slotRemoteScreenSwitchStatusNotify(int mirrorProjectScreen)
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->HandleRemoteScreenSwitchStatusNotify(mirrorProjectScreen);
    }
}

void MirrorShowDialog::slotSetRemoteSericeStatusResultMirror(RemoteServiceStatus status)
{
    if (m_mirrorCastDialog == nullptr) {
        return;
    }
    m_mirrorCastDialog->SetRemoteSericeStatusResultMirror(status);
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->m_markEnabled = status.annotationState;
    }
}

void MirrorShowDialog::slotShowHelpDialog(int id)
{
    if (!m_isMirrorShowing) {
        return;
    }
    qInfo() << "slotShowHelpDialog " << id;
    if (m_helpDialog == nullptr) {
        m_helpDialog = new (std::nothrow) QHelpDialog(this);
    }
    if (m_helpDialog != nullptr) {
        m_helpDialog->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(id));
    }
}

void MirrorShowDialog::slotReverseControlButton()
{
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->ReverseControlClicked();
    }
}

void MirrorShowDialog::slotReverseControlButtonStatus(bool Status)
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->setReverseControlStyle(Status);
    }
}

void MirrorShowDialog::slotMark(bool Status)
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->SetMarkStatus(Status);
    }
}

void MirrorShowDialog::slotHome(bool Status)
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->SetHomeStatus(Status);
    }
}

void MirrorShowDialog::slotBack(bool Status)
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->SetBackStatus(Status);
    }
}

void MirrorShowDialog::slotReverseControlEnabled(bool Status)
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->setReverseControlEnabled(Status);
    }
}

void MirrorShowDialog::slotSetReverseControlStyleSheet()
{
    if (m_mirrorToolDialog != nullptr) {
        m_mirrorToolDialog->setReverseControlUnavailableStyle();
    }
}

/* ---- confirmations and the end of mirroring ---- */

void MirrorShowDialog::stopSequence(MainWindow *mainWindow)
{
    if (m_shareServiceController == nullptr || mainWindow == nullptr) {
        return;
    }
    m_shareServiceController->StopReverseShareing();
    mainWindow->slotStopReverseSharingResult(0);
    m_isMirrorShowing = false;
}

void MirrorShowDialog::noticeAndStop(MainWindow *mainWindow, int type)
{
    ReConfirmation notice(this, static_cast<TIPTYPE_E>(type));
    if (mainWindow != nullptr) {
        connect(mainWindow, &MainWindow::signalCloseWndows, &notice, &QWidget::close);
    }
    auto place = [this, &notice]() { notice.move(pos() + getBoxSize() - notice.getBoxSize()); };
    place();
    notice.resizeWindow();
    notice.showDialog();
    place();
    notice.hide();
    notice.exec();
    stopSequence(mainWindow);
}

void MirrorShowDialog::HandleOnMirrorControlAuthResult(int result, QWidget *mainWindow)
{
    qInfo() << "HandleOnMirrorControlAuthResult Result " << result;
    if (result == kAuthResultSent) {
        emit signalShowHelpDialog(HELP_TIP_AUTHORIZATION_SENT);
    } else if (result == kAuthResultCanceled) {
        noticeAndStop(qobject_cast<MainWindow *>(mainWindow), TIP_AUTHORIZATION_CANCELED);
    }
}

void MirrorShowDialog::HandleOnMirrorStatusChanged(MainWindow *mainWindow, int code)
{
    int type = TIP_ENDPOINT_SLEEP;
    if (code == kMirrorStatusCanceled) {
        type = TIP_MIRROR_CONTROL_CANCELED;
    } else if (code == kMirrorStatusDisconnected) {
        type = TIP_MIRROR_DISCONNECTED;
    } else if (code == kMirrorStatusNetwork) {
        type = TIP_MIRROR_NETWORK_EXCEPTION;
    }
    noticeAndStop(mainWindow, type);
}

void MirrorShowDialog::HandleControlStatusCloseMirror(MainWindow *mainWindow)
{
    noticeAndStop(mainWindow, TIP_COLLABORATION_DISABLED);
}

void MirrorShowDialog::slotLeaveMeeting(int status)
{
    if (m_shareServiceController == nullptr) {
        return;
    }
    const TIPTYPE_E type = status != 0 ? TIP_LEAVE_MEETING_HOST : TIP_LEAVE_MEETING;
    ReConfirmation question(this, type);
    connect(this, &MirrorShowDialog::signalCloseWndows, &question, &QWidget::close);
    auto place = [this, &question]() { question.move(pos() + getBoxSize() - question.getBoxSize()); };
    place();
    question.resizeWindow();
    question.showDialog();
    place();
    question.hide();
    if (question.exec() != QDialog::Accepted) {
        return;
    }
    if (type == TIP_LEAVE_MEETING_HOST && question.isLeaveAndEndChecked()) {
        m_shareServiceController->EndConference();
    } else {
        m_shareServiceController->LeaveConference();
    }
}

bool MirrorShowDialog::ExitMirrorWindow()
{
    if (m_exitDialogShowing) {
        return true;
    }
    m_exitDialogShowing = true;
    ExitConffirmDialog dialog(this);
    const QPoint centre = monitorAreaAt(pos() + getBoxSize()).center();
    auto place = [&dialog, centre]() { dialog.move(centre - dialog.getBoxSize()); };
    place();
    dialog.resizeWindow();
    dialog.setExitTips(IsHost(m_authInfo.mirrorAuthValue));
    dialog.showDialog();
    place();
    dialog.hide();
    qInfo() << "exitdialog size = " << dialog.geometry();
    const int result = dialog.exec();
    m_exitDialogShowing = false;
    return result == QDialog::Rejected;
}

void MirrorShowDialog::slotExitMirror()
{
    if (ExitMirrorWindow()) {
        qDebug() << "Cancel Exit ";
        return;
    }
    close();
}

void MirrorShowDialog::closeEvent(QCloseEvent *e)
{
    if (isCloseFromTitleBar() || e->spontaneous()) {
        if (ExitMirrorWindow()) {
            qDebug() << "Cancel Exit ";
            e->ignore();
            return;
        }
    }
    if (m_shareServiceController != nullptr && m_isMirrorShowing) {
        m_shareServiceController->StopReverseShareing();
        m_isMirrorShowing = false;
    }
    if (windowState() == Qt::WindowNoState) {
        m_rectNormal = normalGeometry();
    }
    m_states = windowState() & ~Qt::WindowMinimized;
    qInfo() << "closeEvent m_states =" << m_states << "m_rectNormal =" << m_rectNormal;
    if (m_mirrorCastDialog != nullptr) {
        m_mirrorCastDialog->close();
    }
    widgetMirrorView->setAttribute(Qt::WA_StaticContents, false);
    widgetMirrorView->setUpdatesEnabled(true);
    QZDialog::closeEvent(e);
}
