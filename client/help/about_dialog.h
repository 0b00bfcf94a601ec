/*
 * AboutDialog: the program's about box. It shows the last eight characters
 * of the application id, the client version and, when a newer version is
 * known, that version and an "Update" button that opens the download
 * address; three link buttons open the legal documents in the viewer. The
 * main window creates it once and shows it again on every request.
 */
#ifndef ABOUT_DIALOG_H
#define ABOUT_DIALOG_H

#include "qz_dialog.h"
#include "ui_about_dialog.h"

class QHelpDialog;
class privacyStatementdialog;

class NUVI_API AboutDialog : public QZDialog, public Ui::AboutDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent);
    ~AboutDialog() override;

    // Fills the info lines; newer: the "New version:" line and "Update".
    void setUpgradeInfo(bool newer);
    // Fixes the height to the box and shows the dialog.
    void showDialog();
    // The document viewer, null until a link button was first used.
    privacyStatementdialog *viewer() const { return m_privacyDialog; }
    QHelpDialog *tipDialog() const { return m_tipDialog; }

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushbuttonPrivacy_clicked();
    void on_pushButtonOpenSource_clicked();
    void on_pushButtonAgreement_clicked();
    void on_pushButtonDataList_clicked();

private:
    void showDocument(int pageType);

    privacyStatementdialog *m_privacyDialog;
    QHelpDialog *m_tipDialog;
};

#endif /* ABOUT_DIALOG_H */
