// The generated form, named here so that the build generates it.
#include "ui_mirror_tool_dialog.h"

#include "mirror_tool_dialog.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

const char kMarkOnStyle[] =
    "QPushButton{border-image:url(:/image/images/141_3x.png);border-radius:30px;}"
    "QPushButton:hover{border-image:url(:/image/images/141_3x.png);border-radius:30px;}"
    "QPushButton:pressed{border-image:url(:/image/images/141_2_4x.png);border-radius:30px;}";
const char kMarkOffStyle[] = "border-image:url(:/image/images/141_2_4x.png);border-radius:30px;";
const char kHomeOnStyle[] =
    "QPushButton{border-image:url(:/image/images/139_3x.png);border-radius:30px;}"
    "QPushButton:hover{border-image:url(:/image/images/139_3x.png);border-radius:30px;}"
    "QPushButton:pressed{border-image:url(:/image/images/139_Click.png);border-radius:30px;}";
const char kHomeOffStyle[] = "border-image:url(:/image/images/139_Click.png);border-radius:30px;";
const char kBackOnStyle[] =
    "QPushButton{border-image:url(:/image/images/140_3x.png);border-radius:30px;}"
    "QPushButton:hover{border-image:url(:/image/images/140_3x.png);border-radius:30px;}"
    "QPushButton:pressed{border-image:url(:/image/images/140_Click.png);border-radius:30px;}";
const char kBackOffStyle[] = "border-image:url(:/image/images/140_Click.png);border-radius:30px;";
const char kReverseOnStyle[] =
    "QPushButton{border-image:url(:/image/images/143_3x.png);background-color:transparent;}"
    "QPushButton:hover{border-image:url(:/image/images/143_3x.png);background-color:transparent;}"
    "QPushButton:pressed{border-image:url(:/image/images/143_Click.png);background-color:transparent;}";
const char kReverseOffStyle[] =
    "QPushButton{border-image:url(:/image/images/143_2_3x.png);background-color:transparent;}"
    "QPushButton:hover{border-image:url(:/image/images/143_2_3x.png);background-color:transparent;}"
    "QPushButton:pressed{border-image:url(:/image/images/143_2_Click.png);background-color:transparent;}";
const char kReverseUnavailableStyle[] =
    "QPushButton{border-image:url(:/image/images/143_3_4x.png);background-color:transparent;}"
    "QPushButton:hover{border-image:url(:/image/images/143_3_4x.png);background-color:transparent;}"
    "QPushButton:pressed{border-image:url(:/image/images/143_Click.png);background-color:transparent;}";
const char kShrinkAreaStyle[] = "QWidget { background-color:rgba(255,255,255,0);border-radius:0px;}";
const char kPanelStyle[] = "QWidget { background-color:#E54D4D4D;border-radius:46px;}";

}  // namespace

MirrorToolDialog::MirrorToolDialog(device::nuvi::ShareServiceController *controller, QWidget *parent)
    : QZDialog(parent)
{
    setupUi(this);
    m_controller = controller;
    m_placesItself = true;  // placeAt keeps it over the mirrored monitor
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_TranslucentBackground);
    applyPanelStyle();
    MirrorToolDrag::installOnDescendants(this);
}

MirrorToolDialog::~MirrorToolDialog() = default;

void MirrorToolDialog::placeAt(const QRect &bounds, const QPoint &anchor, bool flag)
{
    const QPoint centre = m_drag.placeAt(this, bounds, anchor);
    emit signalPos(centre, flag);
}

void MirrorToolDialog::SetMarkStatus(bool on)
{
    qInfo() << " SetMarkStatus Status =" << on;
    pushButtonMirrorMark->setStyleSheet(QLatin1String(on ? kMarkOnStyle : kMarkOffStyle));
}

void MirrorToolDialog::SetHomeStatus(bool on)
{
    qInfo() << " SetHomeStatus Status =" << on;
    pushButtonMirrorHome->setStyleSheet(QLatin1String(on ? kHomeOnStyle : kHomeOffStyle));
}

void MirrorToolDialog::SetBackStatus(bool on)
{
    qInfo() << " SetBackStatus Status =" << on;
    pushButtonMirrorBack->setStyleSheet(QLatin1String(on ? kBackOnStyle : kBackOffStyle));
}

void MirrorToolDialog::setReverseControlStyle(bool on)
{
    pushButtonReverseControl->setStyleSheet(QLatin1String(on ? kReverseOnStyle : kReverseOffStyle));
}

void MirrorToolDialog::setReverseControlUnavailableStyle()
{
    pushButtonReverseControl->setStyleSheet(QLatin1String(kReverseUnavailableStyle));
}

void MirrorToolDialog::setReverseControlEnabled(bool on)
{
    pushButtonReverseControl->setEnabled(on);
}

void MirrorToolDialog::applyPanelStyle()
{
    widgetMirrorShrinking->setStyleSheet(QLatin1String(kShrinkAreaStyle));
    widgetMirrorToolChoose->setStyleSheet(QLatin1String(kPanelStyle));
}

void MirrorToolDialog::on_pushButtonMirrorShrinking_clicked()
{
    if (m_drag.takeClick()) {
        emit signalShrinkButton();
    }
}

void MirrorToolDialog::on_pushButtonMirrorMore_clicked()
{
    if (m_drag.takeClick()) {
        emit signalMoreButton();
    }
}

void MirrorToolDialog::on_pushButtonMirrorMark_clicked()
{
    if (m_markEnabled == 0 || !m_drag.takeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorMark_clicked ";
    if (m_controller != nullptr) {
        m_controller->OpenPontivarMirrorAnnotation();
    }
}

void MirrorToolDialog::on_pushButtonMirrorBack_clicked()
{
    if (m_backEnabled == 0 || !m_drag.takeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorBack_clicked ";
    if (m_controller != nullptr) {
        m_controller->MirrorRollback();
    }
}

void MirrorToolDialog::on_pushButtonMirrorHome_clicked()
{
    if (m_homeEnabled == 0 || !m_drag.takeClick()) {
        return;
    }
    qInfo() << " on_pushButtonMirrorHome_clicked ";
    if (m_controller != nullptr) {
        m_controller->MirrorBackHomePage();
    }
}

void MirrorToolDialog::on_pushButtonReverseControl_clicked()
{
    if (m_drag.takeClick()) {
        emit signalReverseControlButton();
    }
}

void MirrorToolDialog::on_pushButtonMirrorExit_clicked()
{
    if (m_drag.takeClick()) {
        qInfo() << " on_pushButtonMirrorExit_clicked ";
        emit signalExitMirror();
    }
}

void MirrorToolDialog::resizeWindow()
{
}

void MirrorToolDialog::keyPressEvent(QKeyEvent *e)
{
    MirrorToolDrag::keyPress(this, e);
}

void MirrorToolDialog::mouseMoveEvent(QMouseEvent *e)
{
    m_drag.dragMove(this, e);
}

bool MirrorToolDialog::eventFilter(QObject *watched, QEvent *e)
{
    return m_drag.filterEvent(this, watched, e);
}

void MirrorToolDialog::showEvent(QShowEvent *e)
{
    QZDialog::showEvent(e);
}
