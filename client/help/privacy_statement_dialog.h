/*
 * privacyStatementdialog: the one viewer of the four legal documents (the
 * personal data collection list, the privacy statement, the user agreement
 * and the open-source licence), installed as files in the installation's
 * configuration folder. In viewer mode it shows the document with the head's
 * close button only; in agreement mode a check box and Cancel / OK stand
 * below it, and OK with the box ticked on the user agreement records the
 * agreement in the user's settings. Font sizes in the documents follow the
 * screen's scale rate.
 */
#ifndef PRIVACY_STATEMENT_DIALOG_H
#define PRIVACY_STATEMENT_DIALOG_H

#include <QMargins>
#include <QString>

#include "qz_dialog.h"
#include "ui_privacy_statement_dialog.h"

class QHelpDialog;
class QPlainTextEdit;
class QTextBrowser;
class QTextEdit;
class QUrl;

class NUVI_API privacyStatementdialog : public QZDialog, public Ui::privacyStatementdialog {
    Q_OBJECT
public:
    // Page types; kNoPage until one is chosen.
    enum PageType : int {
        kDataCollectionList = 0,
        kPrivacyStatement = 1,
        kUserAgreement = 2,
        kOpenSourceLicense = 3,
        kNoPage = 4,
    };

    explicit privacyStatementdialog(QWidget *parent);
    ~privacyStatementdialog() override;

    // Agreement mode (check box and Cancel / OK) on true, viewer mode on false.
    void setAgreeButtonsVisible(bool on);
    void showDataCollectionList();
    void showPrivacyStatement();
    void showUserAgreement();
    void showOpenSourceLicense();
    void showPage(int type);
    bool isAgreed() const { return m_agreed; }
    int pageType() const { return m_pageType; }
    // The tip pop-up of the viewer, null until OK first needed it.
    QHelpDialog *tipDialog() const { return m_tipDialog; }

    void setLabelTextFromFile(const QString &path, QTextBrowser *browser);
    void setPlainTextEditFromFile(const QString &path, QPlainTextEdit *edit);
    // html with every CSS font size in px or pt multiplied by the scale rate.
    QString adaptFontSize(const QString &html);
    static void setDocumentMargins(QTextEdit *edit, const QMargins &m);

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonReOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonReCancel_clicked();
    void resizeWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    // Reads a document whole; false (logged under caller) when it cannot.
    bool readDocument(const QString &path, const char *caller, QString *text);
    void showTip(int id);
    void onDocumentLink(const QUrl &url);

    int m_pageType;
    bool m_agreed;
    QHelpDialog *m_tipDialog;
};

#endif /* PRIVACY_STATEMENT_DIALOG_H */
