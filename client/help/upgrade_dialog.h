/*
 * Upgradedialog: the prompt that offers the download of a newer client
 * version. "Download" opens the download address of the installation's
 * settings; every button hides the prompt. The main window creates it on
 * the first announcement of a newer version and keeps it.
 */
#ifndef UPGRADE_DIALOG_H
#define UPGRADE_DIALOG_H

#include "qz_dialog.h"
#include "ui_upgrade_dialog.h"

class QHelpDialog;

class NUVI_API Upgradedialog : public QZDialog, public Ui::Upgradedialog {
    Q_OBJECT
public:
    explicit Upgradedialog(QWidget *parent);
    ~Upgradedialog() override;

    // Fixes the height to the box and shows the prompt.
    void showDialog();
    QHelpDialog *tipDialog() const { return m_tipDialog; }

public slots:
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();

private:
    QHelpDialog *m_tipDialog;
};

// Opens the upgrade download address ("upgrade-url" of the installation's
// settings) when it is an https address; otherwise logs it and shows,
// through *tips (made on first need with owner as parent), that no address
// is configured when the setting is empty and the invalid-address tip
// otherwise. False when nothing was opened.
bool OpenUpgradeAddress(QWidget *owner, QHelpDialog **tips);

#endif /* UPGRADE_DIALOG_H */
