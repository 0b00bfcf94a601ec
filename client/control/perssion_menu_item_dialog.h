/*
 * PerssionMenuItemDialog: one row of the cast panel's permission list: a
 * cast client's icon, name and status, and two buttons that ask the
 * controller to switch its mirror & control and screen-sharing permissions.
 * The row shows the last client record only; a click does not change it.
 */
#ifndef PERSSION_MENU_ITEM_DIALOG_H
#define PERSSION_MENU_ITEM_DIALOG_H

#include "qz_dialog.h"
#include "share_event_types.h"
#include "share_service_controller.h"
#include "ui_perssion_menu_item_dialog.h"

class QPushButton;
class QTimer;

class NUVI_API PerssionMenuItemDialog : public QZDialog {
    Q_OBJECT
public:
    PerssionMenuItemDialog(QWidget *parent, device::nuvi::ShareServiceController *controller);
    ~PerssionMenuItemDialog() override;

    // Parent of the confirmation asked before the host gives up mirroring.
    void setConfirmParent(QWidget *parent);
    // Takes a new client record and refreshes the row.
    void SetItemData(ShareAppCastClientInfo &info);

public slots:
    void on_itemPushButtonMirror_clicked();
    void on_pushButtonProjection_clicked();

protected:
    // The row is a list entry: it is not dragged and not rescaled again.
    void mouseMoveEvent(QMouseEvent *e) override;
    void resizeWindow() override;

private:
    void updateItemView();
    void updateStatusText();
    // Disables button for one second with timer, made on first use.
    void holdButton(QTimer *&timer, QPushButton *button);

    Ui::PerssionMenuItemDialogClass ui;
    device::nuvi::ShareServiceController *m_shareServiceController = nullptr;
    ShareAppCastClientInfo m_clientInfo;
    QWidget *m_confirmParent = nullptr;
    QTimer *m_mirrorTimer = nullptr;
    QTimer *m_projectionTimer = nullptr;
};

#endif /* PERSSION_MENU_ITEM_DIALOG_H */
