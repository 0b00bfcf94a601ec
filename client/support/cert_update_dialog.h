/*
 * CertUpdateDialog: shown when an endpoint's TLS certificate failed
 * verification. A certificate outside its validity period may be trusted:
 * it goes into the trust list "Cert.txt" by endpoint address and SHA-256
 * fingerprint, and the main window reconnects with it pinned; a later
 * connection whose certificate has that address and fingerprint skips the
 * dialog. For a certificate within its validity period the client's CA
 * certificates are taken to be old: Update downloads the endpoint's CA
 * package from the candidate addresses (only from a server presenting the
 * very certificate shown), installs the package's CA certificates that make
 * that certificate verify, and the main window reconnects.
 *
 * Mode 1 (the problem-report check) only asks: the buttons close the dialog
 * and the caller reads whether it was accepted.
 *
 * The dialog reaches its parent (the main window) by slot name only:
 * slotReconnect(bool), on_pushButtonClear_clicked(), hasShareServiceController()
 * and the signal signalCloseWndows().
 */
#ifndef CERT_UPDATE_DIALOG_H
#define CERT_UPDATE_DIALOG_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "qz_dialog.h"
#include "share_app_types.h"

/* An update attempt that has no package after this long fails; its
 * downloads are ended. Each one alone gives up sooner when its server
 * stops sending (DOWNLOAD_CERT_STALL_MS). */
#define CERT_UPDATE_ATTEMPT_MS 30000

class QEventLoop;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

class NUVI_API CertUpdateDialog : public QZDialog {
    Q_OBJECT
public:
    explicit CertUpdateDialog(QWidget *parent);
    ~CertUpdateDialog() override;

    // 0 the main window's connection check, 1 the problem-report check.
    void setMode(int mode);
    // Appends to the candidate addresses of the CA package.
    void addHosts(const QStringList &addresses);
    void SetCertInfo(device::nuvi::CertInfo *cert);
    // Validity test and page set-up (Trust or Update); true unless no record.
    bool GetisOverdue(device::nuvi::CertInfo *cert);
    bool GetisOverdueLog(device::nuvi::CertInfo *cert);
    // Whether the trust list holds the certificate for its address.
    bool CheckCertInfoExists(device::nuvi::CertInfo *cert);
    void showDialog();

    // The update path's steps.
    bool downLoadCertFile();
    bool Unzipcertificate();
    bool CheckCertInfo(QString folder);
    bool printCertInfo(QString path);
    void collectFileNames(QStringList &names, QString folder, QString filter);
    qint64 folderSize(QString folder);
    void showUpdateFailed();

    QString issuedTo() const;
    QString issuedBy() const;
    QString validity() const;
    QString headline() const;
    QString body() const;
    // The trusted and the new fingerprint as shown (without their break
    // points) when the certificate of an endpoint trusted before has
    // changed; empty otherwise.
    QString fingerprints() const;

    // The fingerprint the trust list holds for the certificate's address
    // when it is not the certificate's own; empty otherwise.
    static QString pinnedFingerprint(const device::nuvi::CertInfo &cert);
    // The trust list: the user certificate folder's "Cert.txt".
    static QString trustListPath();

public slots:
    void resizeWindow() override;
    void on_pushButtonTrust_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();
    void slotHandleDownLoadCertFile(bool result);

protected:
    // Closing the dialog during a download ends the attempt.
    void closeEvent(QCloseEvent *e) override;

private:
    void setupForm();
    // Sets the headline as large as its designed size allows while all its
    // lines fit the headline's fixed row at the box's width.
    void fitHeadline();
    bool withinValidity() const;
    // Validity test and page: Update with the two texts given within the
    // validity period, Trust with the body given outside it.
    bool setUpPage(device::nuvi::CertInfo *cert, const QString &withinHeadline, const QString &withinBody,
                   const QString &outsideBody);
    bool callParent(const char *member, bool *answer = nullptr);
    bool callParent(const char *member, bool argument);

    int m_mode = 0;
    QStringList m_hosts;
    device::nuvi::CertInfo m_cert;
    bool m_hasCert = false;
    bool m_downloadResult = false;  // GUI thread only
    int m_downloadCount = 0;        // running workers of the attempt; GUI thread only
    unsigned m_attempt = 0;         // numbers the attempts, so late results are told apart
    QEventLoop *m_attemptLoop = nullptr;
    bool m_cancelled = false;
    // What the winning server presented: the certificate shown, and its chain.
    QByteArray m_presented;
    QList<QByteArray> m_presentedChain;
    // The fingerprint trusted before for the shown certificate's address.
    QString m_pinned;

    QGridLayout *gridLayoutMain;
    QWidget *widgetWindow;
    QLabel *labelCertLogo;
    QLabel *labelCertTips;
    QLabel *labelTips1;
    QLabel *labelTips2;
    QLabel *labelUser;
    QLabel *labelIssued;
    QLabel *labelValidity;
    QLabel *labelFingerprints;
    QPushButton *pushButtonExit;
    QPushButton *pushButtonTrust;
    QPushButton *pushButtonOK;
    QPushButton *pushButtonCancel;
};

#endif /* CERT_UPDATE_DIALOG_H */
