/*
 * ExitConffirmDialog: the modal yes-or-no question before the client or its
 * mirror-and-control function is left. Accepted means exit; Cancel, the
 * close button and Escape reject.
 */
#ifndef EXIT_CONFIRM_DIALOG_H
#define EXIT_CONFIRM_DIALOG_H

#include "qz_dialog.h"
#include "ui_exit_confirm_dialog.h"


class NUVI_API ExitConffirmDialog : public QZDialog, public Ui::ExitConffirmDialog {
    Q_OBJECT
public:
    explicit ExitConffirmDialog(QWidget *parent = nullptr);
    ~ExitConffirmDialog() override;

    // Replaces the question with one about leaving mirror and control; the
    // host is told that the host role is released.
    void setExitTips(bool isHost);
    // Fixes the dialog's height to its box and shows it.
    void showDialog();

private slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
};

#endif /* EXIT_CONFIRM_DIALOG_H */
