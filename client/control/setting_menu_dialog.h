/*
 * SettingMenuDialog: the pop-up of the main window's "more" button. Each
 * entry calls a slot of the main window, which owns the windows they open
 * (settings, logs, customer service, log upload, diagnosis, about); the menu
 * opens nothing itself. "About" carries a red dot while a newer client
 * version is known. The menu hides (through leaveOut) when it stops being
 * the active window, on any key, which then goes on to the main window, and
 * after "Setting", "Logs" and "About". It cannot be dragged.
 */
#ifndef SETTING_MENU_DIALOG_H
#define SETTING_MENU_DIALOG_H

#include "qz_dialog.h"
#include "ui_setting_menu_dialog.h"

class MainWindow;

class NUVI_API SettingMenuDialog : public QZDialog, public Ui::SettingMenuDialog {
    Q_OBJECT
public:
    // parent: the main window, whose slots the entries call.
    explicit SettingMenuDialog(QWidget *parent);
    ~SettingMenuDialog() override;
    SettingMenuDialog(const SettingMenuDialog &) = delete;
    SettingMenuDialog &operator=(const SettingMenuDialog &) = delete;

    // Fits the menu to its entries and shows it.
    void showDialog();
    // "About" becomes pushButtonAboutRed (on) or pushButtonAbout, restyled
    // either way.
    void setAboutRedDot(bool on);

signals:
    void leaveOut();

public slots:
    void on_pushButtonAbout_clicked();
    void on_pushButtonLogInfo_clicked();
    void on_pushButtonSetting_clicked();
    void on_pushButtonCustomer_clicked();
    void on_pushButtonUpdateLogs_clicked();
    void on_pushButtonDeviceInfo_clicked();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    // The main window; null when the parent is none, and then no entry
    // calls anything. Not owned.
    MainWindow *m_mainWindow = nullptr;
};

#endif /* SETTING_MENU_DIALOG_H */
