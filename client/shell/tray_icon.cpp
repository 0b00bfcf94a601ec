/*
 * TrayIcon: the system-tray icon and its context menu. The item table maps
 * each translated item text to its object name, icon and main window slot;
 * createMenu builds the full menu from it in a fixed order, with log upload
 * and customer service in place of the log entry where the upload is
 * offered (CommenMethod::isUploadingLogsUsable). The menu is styled for the
 * scale rate of the screen it stands on.
 */
#include "tray_icon.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

const char *const kTrayIconPath = ":/image/images/100.png";
const char *const kAboutIconPath = ":/image/images/67.png";
const char *const kAboutRedIconPath = ":/image/images/About_reddot_hover.png";
const char *const kAboutName = "pushButtonAbout";
const char *const kAboutRedName = "pushButtonAboutRed";

// Unscaled menu metrics.
const QSize kItemSize(120, 40);
constexpr int kFontPx = 14;
constexpr int kPaddingPx = 5;
// Unscaled room of an item beside its text: the icon column and the gaps.
constexpr int kIconRoomPx = 36;

}  // namespace

TrayIcon::TrayIcon(QObject *parent) : QSystemTrayIcon(parent)
{
    setToolTip(tr("Pontivar"));
    // Through the pixmap cache: the main window's logo label has just
    // decoded the same 1024-pixel picture, which an icon made from the file
    // name would decode again.
    setIcon(QIcon(QPixmap(QString::fromLatin1(kTrayIconPath))));
    initMenuItems();
    createMenu();
}

TrayIcon::~TrayIcon()
{
    setContextMenu(nullptr);
    delete m_menu;
    m_items.clear();
}

void TrayIcon::initMenuItems()
{
    struct Row {
        const char *text;
        const char *objectName;
        const char *icon;
        const char *slot;
    };
    const Row rows[] = {
        {QT_TR_NOOP("Setting"), "pushButtonSetting", ":/image/images/76.png", SLOT(slotSetting())},
        {QT_TR_NOOP("Logs"), "pushButtonLogInfo", ":/image/images/71.png", SLOT(slotLogInfo())},
        {QT_TR_NOOP("Customer Service"), "pushButtonCustomer", ":/image/images/online_customer_service_on.png",
         SLOT(slotCustomService())},
        {QT_TR_NOOP("Upload Logs"), "pushButtonUpdateLogs", ":/image/images/71.png", SLOT(slotUploadLog())},
        {QT_TR_NOOP("Diagnosis"), "pushButtonDeviceInfo", ":/image/images/DisEnter.png", SLOT(slotCheckDeviceInfo())},
        {QT_TR_NOOP("About"), kAboutName, kAboutIconPath, SLOT(slotAbout())},
        {QT_TR_NOOP("Exit"), "pushButtonMinExit", ":/image/images/130.png", SLOT(slotExit())},
    };
    for (const Row &r : rows) {
        TrayMenuItem item;
        item.objectName = QString::fromLatin1(r.objectName);
        item.icon = QIcon(QString::fromLatin1(r.icon));
        item.slot = r.slot;
        m_items.insert(tr(r.text), item);
    }
}

void TrayIcon::replaceMenu(QMenu *menu)
{
    QMenu *old = m_menu;
    m_menu = menu;
    m_aboutAction = nullptr;
    setContextMenu(m_menu);
    // The old menu may be the one whose action is being handled right now.
    if (old != nullptr) {
        old->deleteLater();
    }
}

void TrayIcon::createMenu()
{
    replaceMenu(new QMenu());
    setMenuStyle();
    createMenuItem(tr("Setting"));
    if (isUploadingLogsUsable()) {
        createMenuItem(tr("Customer Service"));
        createMenuItem(tr("Upload Logs"));
    } else {
        createMenuItem(tr("Logs"));
    }
    createMenuItem(tr("Diagnosis"));
    createMenuItem(tr("About"));
    createMenuItem(tr("Exit"));
    setContextMenu(m_menu);
}

void TrayIcon::createMenuItem(const QString &text)
{
    if (m_menu == nullptr) {
        qWarning() << "create item error, menu is null";
        return;
    }
    const auto it = m_items.constFind(text);
    if (it == m_items.constEnd()) {
        return;
    }
    QAction *action = new QAction(text, m_menu);
    if (text == tr("About")) {
        m_aboutAction = action;
    }
    action->setObjectName(it->objectName);
    action->setIcon(it->icon);
    if (parent() != nullptr && it->slot != nullptr) {
        connect(action, SIGNAL(triggered()), parent(), it->slot);
    }
    m_menu->addAction(action);
}

QSize TrayIcon::scaledSize(const QSize &size, double rate)
{
    return QSize(static_cast<int>(std::floor(size.width() * rate + 0.5)),
                 static_cast<int>(std::floor(size.height() * rate + 0.5)));
}

void TrayIcon::setMenuStyle()
{
    if (m_menu == nullptr) {
        return;
    }
    m_rate = getCurrentRate(m_menu);
    // No screen under the menu before any rate was applied: draw it unscaled
    // rather than with items of no size.
    if (m_rate < 0.001) {
        m_rate = 1.0;
    }
    QSize item = scaledSize(kItemSize, m_rate);
    const int fontPx = static_cast<int>(m_rate * kFontPx);
    const int padding = static_cast<int>(m_rate * kPaddingPx);
    // Wide enough for the longest text of the table ("Customer Service").
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(std::max(1, fontPx));
    const QFontMetrics metrics(font);
    int widest = 0;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        widest = std::max(widest, metrics.horizontalAdvance(it.key()));
    }
    item.setWidth(std::max(item.width(), widest + static_cast<int>(std::lround(m_rate * kIconRoomPx)) + 2 * padding));
    const QString style =
        QStringLiteral("QMenu{background-color:#FFFFFF;margin:0 0 0 0;border-radius: 2px;}") +
        QStringLiteral("QMenu::item{font-family:Noto Sans CJK SC;font-size: %1px; color:#666666;width:%2px;"
                       "height:%3px;padding-left:%4px;margin-left:%5px;}")
            .arg(fontPx)
            .arg(item.width())
            .arg(item.height())
            .arg(padding)
            .arg(padding) +
        QStringLiteral("QMenu::item:selected{color:#0D94FF;background-color: #EEEEEE;}") +
        QStringLiteral("QMenu::item:hover{color:#0D94FF;background-color: #EEEEEE;}") +
        QStringLiteral("QMenu::indicator:unchecked{color:#0D94FF;background-color: #EEEEEE;}");
    m_menu->setStyleSheet(style);
    m_menu->style()->unpolish(m_menu);
    m_menu->style()->polish(m_menu);
    m_menu->update();
}

void TrayIcon::setMenuType(int type)
{
    if (type == 0) {
        replaceMenu(new QMenu());
    } else if (type == 1) {
        createMenu();
    }
}

void TrayIcon::setAboutRedDot(bool show)
{
    if (m_aboutAction.isNull()) {
        return;
    }
    const QString name = QString::fromLatin1(show ? kAboutRedName : kAboutName);
    if (m_aboutAction->objectName() == name) {
        return;
    }
    m_aboutAction->setIcon(QIcon(QString::fromLatin1(show ? kAboutRedIconPath : kAboutIconPath)));
    m_aboutAction->setObjectName(name);
}
