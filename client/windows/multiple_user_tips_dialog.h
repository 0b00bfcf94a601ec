/*
 * MultipleUserProtectionTipsDialog: one-button modal notice that the client
 * is already in use by another user.
 */
#ifndef MULTIPLE_USER_TIPS_DIALOG_H
#define MULTIPLE_USER_TIPS_DIALOG_H

#include "qz_dialog.h"

namespace Ui {
class MultipleUserProtectionTipsDialogClass;
}

class NUVI_API MultipleUserProtectionTipsDialog : public QZDialog {
    Q_OBJECT
public:
    explicit MultipleUserProtectionTipsDialog(QWidget *parent = nullptr);
    ~MultipleUserProtectionTipsDialog() override;

    // Fixes the height to the box and shows the dialog.
    void showDialog();

public slots:
    void on_pushButtonOK_clicked();

private:
    Ui::MultipleUserProtectionTipsDialogClass *ui;
};

#endif /* MULTIPLE_USER_TIPS_DIALOG_H */
