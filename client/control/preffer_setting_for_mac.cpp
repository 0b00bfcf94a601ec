// The permission guide page: its rows, the poll and the centring.
#include "preffer_setting_for_mac.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <new>

namespace {

// One tick lasts 100 ms, so the page asks for the permission state ten times a second.
constexpr int kPollMs = 100;

// Qt does not match a style sheet's name selectors again when a widget is renamed. Unpolishing and
// polishing forces that match, and the update repaints the result.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

PrefferSettingForMac::PrefferSettingForMac(QObject *, QWidget *parent) : QZDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral(" "));
    raise();
    // A failed allocation gives null instead of an exception, and the page then works without the
    // poll.
    m_pollTimer = new (std::nothrow) QTimer(this);
    if (m_pollTimer != nullptr) {
        m_pollTimer->setInterval(kPollMs);
        connect(m_pollTimer, &QTimer::timeout, this, &PrefferSettingForMac::slotQueryPermission);
        m_pollTimer->start();
    }
    initScale();
    widgetCamera->hide();
    resizeWindow();
}

PrefferSettingForMac::~PrefferSettingForMac()
{
    // The timer is also a child of this page. Deleting it here takes it off the child list, so Qt
    // does not delete it a second time.
    if (m_pollTimer != nullptr) {
        m_pollTimer->stop();
        delete m_pollTimer;
        m_pollTimer = nullptr;
    }
}

void PrefferSettingForMac::setPermissionState(QLabel *icon, QPushButton *button)
{
    if (icon == nullptr || button == nullptr) {
        return;
    }
    // The button's enabled flag is the only input. A disabled button gives "Enabled" and the two
    // NoToCheck names; an enabled one gives "unopened" and the YesToCheck names.
    const bool granted = !button->isEnabled();
    icon->setObjectName(granted ? QStringLiteral("labelNoToCheckPic") : QStringLiteral("labelYesToCheckPic"));
    Repolish(icon);
    button->setText(granted ? tr("Enabled") : tr("unopened"));
    button->setObjectName(granted ? QStringLiteral("pushButtonNoToCheck") : QStringLiteral("pushButtonYesToCheck"));
    Repolish(button);
}

bool PrefferSettingForMac::isAllPermissionGranted()
{
    return false;
}

void PrefferSettingForMac::on_pushButtonAssitant_clicked()
{
    qInfo() << "on_pushButtonAssitant_clicked";
}

void PrefferSettingForMac::on_pushButtonECave_clicked()
{
    qInfo() << "on_pushButtonECave_clicked";
}

void PrefferSettingForMac::on_pushButtonSetAudio_clicked()
{
    qInfo() << "on_pushButtonSetAudio_clicked";
}

void PrefferSettingForMac::slotQueryPermission()
{
    if (isAllPermissionGranted()) {
        accept();
    }
}

void PrefferSettingForMac::resizeWindow()
{
    QZDialog::resizeWindow();
    // While the mouse button is held the page stays where it is, so centring does not work against
    // a drag.
    if (m_mousePressed) {
        return;
    }
    // No screen is found when the page's centre lies outside them all; the whole desktop's area is
    // used then.
    QScreen *screen = QGuiApplication::screenAt(geometry().center());
    const QRect area = screen != nullptr ? screen->geometry() : QApplication::desktop()->geometry();
    // On a 1920x1080 screen at the origin, a 400x300 page goes to (959-199, 539-149), which is
    // (760, 390).
    move(area.center() - rect().center());
}

void PrefferSettingForMac::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
}
