// The generated form, named here so that the build generates it.
#include "ui_perssion_menu_item_dialog.h"

#include "perssion_menu_item_dialog.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHash>
#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "re_confirmation.h"

namespace {

constexpr int kHoldMs = 1000;
constexpr uint32_t kMirrorGranted = 0x1;
constexpr uint32_t kShareGranted = 0x2;
constexpr uint32_t kHostRole = 0x1 | 0x4;
constexpr uint32_t kStatusProjecting = 0x1;
constexpr uint32_t kStatusDovi = 0x2;
constexpr uint32_t kStatusMirroring = 0x4;
// Controller permission types.
constexpr int kAuthMirror = 0;
constexpr int kAuthShare = 2;

const char kPcIcon[] = "border-image:url(:/image/images/icon_pc.png);";

// Style sheet of the device icon by client type, built once.
const QHash<uint32_t, QString> &clientTypeIcons()
{
    static const QHash<uint32_t, QString> icons = [] {
        QHash<uint32_t, QString> h;
        const QString key = QStringLiteral("border-image:url(:/image/images/Key.png);");
        const QString phone = QStringLiteral("border-image:url(:/image/images/icon_phone.png);");
        const QString touch = QStringLiteral("border-image:url(:/image/images/TOUCH_icon.png);");
        const QString pc = QLatin1String(kPcIcon);
        for (uint32_t t : { 50u, 51u }) {
            h.insert(t, key);
        }
        for (uint32_t t : { 1u, 2u, 4u, 5u }) {
            h.insert(t, phone);
        }
        h.insert(7u, touch);
        for (uint32_t t : { 0u, 3u, 6u, 102u }) {
            h.insert(t, pc);
        }
        return h;
    }();
    return icons;
}

bool HasAll(uint32_t value, uint32_t bits)
{
    return (value & bits) == bits;
}

// Applies the widget's style again so that a new sheet shows at once.
void Restyle(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// Lays out the containers of w from the row down, so that w has the width
// the row gives it also before the row was ever shown.
void LayOutDownTo(QWidget *row, QWidget *w)
{
    QList<QWidget *> chain;
    for (QWidget *p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        chain.prepend(p);
        if (p == row) {
            break;
        }
    }
    for (QWidget *p : chain) {
        if (p->layout() != nullptr) {
            p->layout()->activate();
        }
    }
}

}  // namespace

PerssionMenuItemDialog::PerssionMenuItemDialog(QWidget *parent, device::nuvi::ShareServiceController *controller)
    : QZDialog(parent)
{
    ui.setupUi(this);
    initScale();
    setStyleSheet(QStringLiteral("border-radius:0px;background-color: #FF000000;"));
    resizeWindow();
    m_shareServiceController = controller;
}

PerssionMenuItemDialog::~PerssionMenuItemDialog() = default;

void PerssionMenuItemDialog::setConfirmParent(QWidget *parent)
{
    m_confirmParent = parent;
}

void PerssionMenuItemDialog::SetItemData(ShareAppCastClientInfo &info)
{
    m_clientInfo = info;
    qInfo().noquote() << QStringLiteral("clientID:%1; clientName:%2;clientType:%3;mirrorAuthValue:%4;"
                                        "projectionAuthValue:%5; serviceStatus: %6")
                             .arg(m_clientInfo.clientID)
                             .arg(QString::fromStdString(m_clientInfo.clientName))
                             .arg(m_clientInfo.clientType)
                             .arg(m_clientInfo.mirrorAuthValue)
                             .arg(m_clientInfo.projectionAuthValue)
                             .arg(m_clientInfo.serviceStatus);
    ui.itemPushButtonMirror->setEnabled(true);
    ui.pushButtonProjection->setEnabled(true);
    updateItemView();
}

void PerssionMenuItemDialog::updateItemView()
{
    const uint32_t auth = m_clientInfo.mirrorAuthValue;
    const QString base = QStringLiteral("background-color: #FF000000;");
    ui.itemPushButtonMirror->setStyleSheet(
        base + ((auth & kMirrorGranted) != 0 ? QStringLiteral("border-image:url(:/image/images/Mirror_Perssion_OFF.png);")
                                             : QStringLiteral("border-image:url(:/image/images/Mirror_Perssion_ON.png);")));
    Restyle(ui.itemPushButtonMirror);
    ui.pushButtonProjection->setStyleSheet(
        base + ((auth & kShareGranted) != 0
                    ? QStringLiteral("border-image:url(:/image/images/Projection_Perssion_OFF.png);")
                    : QStringLiteral("border-image:url(:/image/images/Projection_Perssion_ON.png);")));
    Restyle(ui.pushButtonProjection);
    ui.labelIcon->setStyleSheet(clientTypeIcons().value(m_clientInfo.clientType, QLatin1String(kPcIcon)));
    Restyle(ui.labelIcon);
    LayOutDownTo(this, ui.labelName);
    const QString name = QString::fromStdString(m_clientInfo.clientName);
    ui.labelName->setText(
        QFontMetrics(ui.labelName->font()).elidedText(name, Qt::ElideRight, ui.labelName->width()));
    updateStatusText();
    repaint();
}

void PerssionMenuItemDialog::updateStatusText()
{
    QString text;
    if (HasAll(m_clientInfo.mirrorAuthValue, kHostRole)) {
        text += tr("Moderator | ");
    }
    const uint32_t status = m_clientInfo.serviceStatus;
    if ((status & kStatusProjecting) != 0) {
        text += tr("Projecting");
    }
    if ((status & kStatusDovi) != 0) {
        if (text.contains(tr("Projecting"))) {
            text += tr(" | ");
        }
        text += tr("DOVI");
    }
    if ((status & kStatusMirroring) != 0) {
        text += tr("Mirroring");
    }
    if ((status & (kStatusProjecting | kStatusDovi | kStatusMirroring)) == 0) {
        text += tr("Connected");
    }
    ui.labelStatus->setText(text);
}

void PerssionMenuItemDialog::holdButton(QTimer *&timer, QPushButton *button)
{
    if (timer == nullptr) {
        timer = new QTimer(this);
        QTimer *made = timer;
        connect(made, &QTimer::timeout, this, [made, button] {
            made->stop();
            button->setEnabled(true);
        });
    }
    timer->setInterval(kHoldMs);
    timer->start();
    button->setEnabled(false);
}

void PerssionMenuItemDialog::on_itemPushButtonMirror_clicked()
{
    if (m_shareServiceController == nullptr) {
        return;
    }
    holdButton(m_mirrorTimer, ui.itemPushButtonMirror);
    if (HasAll(m_clientInfo.mirrorAuthValue, kHostRole)) {
        ReConfirmation question(m_confirmParent, TIP_DISABLE_MIRROR_RELEASE_HOST);
        question.showDialog();
        if (question.exec() != QDialog::Accepted) {
            return;
        }
    }
    qInfo().noquote() << QStringLiteral("SetCastAuth clientID:%1; mirrorAuthValue :%2")
                             .arg(m_clientInfo.clientID)
                             .arg(m_clientInfo.mirrorAuthValue);
    const int value = (m_clientInfo.mirrorAuthValue & kMirrorGranted) == 0 ? 1 : 0;
    m_shareServiceController->SetCastAuth(m_clientInfo.clientID, kAuthMirror, value);
}

void PerssionMenuItemDialog::on_pushButtonProjection_clicked()
{
    if (m_shareServiceController == nullptr) {
        return;
    }
    holdButton(m_projectionTimer, ui.pushButtonProjection);
    qInfo().noquote() << QStringLiteral("SetCastAuth clientID:%1; mirrorAuthValue :%2")
                             .arg(m_clientInfo.clientID)
                             .arg(m_clientInfo.mirrorAuthValue);
    const int value = (m_clientInfo.mirrorAuthValue & kShareGranted) == 0 ? 1 : 0;
    m_shareServiceController->SetCastAuth(m_clientInfo.clientID, kAuthShare, value);
}

void PerssionMenuItemDialog::mouseMoveEvent(QMouseEvent *)
{
}

void PerssionMenuItemDialog::resizeWindow()
{
}
