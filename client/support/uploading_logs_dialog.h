/*
 * UploadingLogsDialog: the problem-report window. The user gives a phone
 * number confirmed by a verification code that the report service sends, a
 * problem type and a description, and uploads the client's logs with it.
 * The dialog talks to the report service over HTTPS on the GUI thread, each
 * request waiting in a nested event loop; progress and results are pages
 * of its own log collection dialog.
 *
 * Sources: uploading_logs_dialog.cpp (form, inputs, pages), report_requests.cpp
 * (the service's requests), report_cert_check.cpp (the report CA
 * certificate), upload_sequence.cpp (the upload and its package).
 *
 * The dialog outlives its requests: the main window keeps it until it is
 * destroyed itself, after every event loop has ended.
 *
 * VolumeUpdateEvent, a posted event with the endpoint's speaker volume,
 * lives here too.
 */
#ifndef UPLOADING_LOGS_DIALOG_H
#define UPLOADING_LOGS_DIALOG_H

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include "config.h"
#include "qz_dialog.h"

class CertUpdateDialog;
class CollectLogDialog;
class QNetworkAccessManager;
class QNetworkRequest;
class QPushButton;
class QTimer;
class privacyStatementdialog;

namespace Ui {
class uploadinglogsdialogClass;
}

/* The endpoint's speaker volume, posted to the main window. */
class NUVI_API VolumeUpdateEvent : public QEvent {
public:
    explicit VolumeUpdateEvent(int volume);
    int volume() const { return m_volume; }
    // Registered once per process.
    static QEvent::Type eventType();

private:
    int m_volume;
};

class NUVI_API UploadingLogsDialog : public QZDialog {
    Q_OBJECT
public:
    explicit UploadingLogsDialog(QWidget *parent);
    ~UploadingLogsDialog() override;

    // Consent gate: true asks for consent (remembered for the dialog's
    // life), false only shows the statement.
    bool readPrivacy(bool askConsent);
    void showDialog();
    void initInputAcc();
    // Whether a report service is configured (the setting tms-url); without
    // one, says so in a page of its own, before any request, and is false.
    bool verifyingService();
    // Probes the service; keeps the dialog open or closes it.
    void verifyingNetwork();
    // Whether the dialog may open: the report CA certificate is current,
    // or the user accepted the certificate dialog.
    bool verifyingCertificates();
    // Shows a page of the log collection dialog; false when a modal page
    // ended accepted (the user saved the logs locally from it).
    bool switchingThePage(int tip);

    // Requests to the report service.
    // POST to verifycode; the HTTP status, 0 without an answer in 3000 ms.
    int checkNetWork(QByteArray &body);
    bool checkEventStates(int status);
    // PUT of the upload package to url, an https URL on the service's host.
    bool sendLogsToManger(QString url);
    // GET of url (https only) into the file at path when the body is usable.
    void downloadCertInfo(QString &url, QString &path);

    // The report CA certificate.
    bool checkCertInfoAndDialog(QCertInfo &info);
    void genCertInfo();
    void unzipAndCheck(QString &zipPath, QCertInfo &info);

    // The upload sequence.
    void packageLogs();
    void clearPutFiles();
    void pruneClientLogs(const QString &path, int &kept);
    bool isKeptLogFile(const QString &path);
    bool writeProblem();
    void packageSecondLogs();
    bool genZRPUrl();
    void putLogToManager();

    // Button looks.
    void setUploadButtonState(int state);
    void setVerCodeButtonState(int state);
    QString buttonStyleSheet(QPushButton *button, int state);

    // The report CA folder (the per-user CA folder) and the default name
    // of the installed certificate.
    static QString caFolder();
    static const char *const kDefaultCertName;

    // What the last finished request left: its body and whether it ended
    // without error. The reply itself is freed once read.
    QByteArray lastAnswer() const { return m_answer; }
    bool hasLastAnswer() const { return m_hasAnswer; }

    QString logName() const { return m_logName; }
    QString zipPath() const { return m_zipPath; }
    int countdown() const { return m_countdown; }
    CollectLogDialog *collectLogDialog() const { return m_collectLogDialog; }
    CertUpdateDialog *certUpdateDialog() const { return m_certUpdateDialog; }
    privacyStatementdialog *privacyDialog() const { return m_privacyDialog; }
    Ui::uploadinglogsdialogClass *form() const { return ui; }

private slots:
    void openPrivy();
    void openCusService();
    void resizeWindow() override;
    void on_pushButtonExit_clicked();
    void on_pushbuttonGetVerCode_clicked();
    void on_pushButtonUploadingLogs_clicked();
    void on_lineEditPhone_textEdited(const QString &text);
    void on_lineEditVerCode_textEdited(const QString &text);
    void on_textEditDescriptionData_textChanged();
    void on_comboboxPreFixPhone_currentIndexChanged(int index);
    void slotTimerGetVerCode();

private:
    void RegistrationEvent();
    void initInputRules();
    bool getVerificationCode();

    // Request plumbing (report_requests.cpp).
    QString baseUrl() const;
    QNetworkRequest postRequest(const QString &path) const;
    void applyTls(QNetworkRequest &request) const;
    // Waits for m_reply to finish (limitMs > 0: aborts it at the limit),
    // then keeps its body, error and status and frees it.
    QNetworkReply::NetworkError finishReply(int limitMs);
    bool uploadTargetAllowed(const QString &url) const;

    Ui::uploadinglogsdialogClass *ui;

    QString m_phoneNumber;
    QString m_logName;
    QString m_zipPath;
    CollectLogDialog *m_collectLogDialog = nullptr;
    QList<int> m_phoneMaxLengths;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QString m_authToken;
    QString m_uploadUrl;
    privacyStatementdialog *m_privacyDialog = nullptr;
    CertUpdateDialog *m_certUpdateDialog = nullptr;
    int m_countdown = 60;
    QTimer *m_verCodeTimer = nullptr;
    int m_uploadButtonState = 0;
    int m_verCodeButtonState = 0;
    bool m_verCodeClickGuard = false;

    // The last finished request: body, HTTP status (0 when none), and
    // whether there was one at all.
    QByteArray m_answer;
    int m_answerStatus = 0;
    bool m_hasAnswer = false;
    // Set while a download's body grew over its limit.
    bool m_oversize = false;
};

#endif /* UPLOADING_LOGS_DIALOG_H */
