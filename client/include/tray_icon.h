/*
 * TrayIcon: the program's system-tray entry. An icon with a tool tip and a
 * context menu whose items call slots of the main window (settings, logs or
 * log upload and customer service, diagnosis, about, exit). The main window
 * switches the menu between an empty one and the full one, sets the red dot
 * on About, and connects QSystemTrayIcon::activated itself. GUI thread only.
 */
#ifndef TRAY_ICON_H
#define TRAY_ICON_H

#include <QAction>
#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QSystemTrayIcon>

#include "commen_method.h"
#include "nuvi_base.h"

class QMenu;

// One entry of the item table: the action's object name, its icon and the
// main window slot (a SLOT() signature) its triggered() signal reaches.
struct TrayMenuItem {
    QString objectName;
    QIcon icon;
    const char *slot = nullptr;
};

class NUVI_API TrayIcon : public QSystemTrayIcon, public CommenMethod {
    Q_OBJECT
public:
    // The parent is the main window; it also receives the menu's actions
    // through the slots named in the item table.
    explicit TrayIcon(QObject *parent);
    ~TrayIcon() override;

    TrayIcon(const TrayIcon &) = delete;
    TrayIcon &operator=(const TrayIcon &) = delete;

    // 0: an empty context menu; 1: the full menu, built again; other values
    // do nothing.
    void setMenuType(int type);
    void setAboutRedDot(bool show);

    void createMenu();
    void createMenuItem(const QString &text);
    void setMenuStyle();

    // Each side multiplied by rate, rounded to the nearest integer.
    static QSize scaledSize(const QSize &size, double rate);

    // What the menu shows now (the installed context menu, maybe empty).
    QMenu *menu() const { return m_menu; }
    QAction *aboutAction() const { return m_aboutAction; }
    const QMap<QString, TrayMenuItem> &itemTable() const { return m_items; }
    double rate() const { return m_rate; }

private:
    void initMenuItems();
    void replaceMenu(QMenu *menu);

    double m_rate = 0.0;
    QMenu *m_menu = nullptr;          // owned
    QPointer<QAction> m_aboutAction;  // owned by m_menu
    QMap<QString, TrayMenuItem> m_items;
};

#endif /* TRAY_ICON_H */
