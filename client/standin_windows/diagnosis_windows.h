/*
 * Stand-ins for the log collection and certificate windows that the main
 * window opens, until those windows are built: exactly the operations the
 * main window uses. None of them reports work it did not do: log
 * collection and the problem-report upload say that they are not available
 * in this build.
 */
#ifndef DIAGNOSIS_WINDOWS_H
#define DIAGNOSIS_WINDOWS_H

#include <QString>
#include <QStringList>

#include "qz_dialog.h"
#include "share_app_types.h"
#include "share_service_controller.h"

class QLabel;
class QPushButton;

/* A titled box with a message and an OK button, the shape of every
 * stand-in window here. */
class NUVI_API StandinMessageDialog : public QZDialog {
    Q_OBJECT
public:
    StandinMessageDialog(QWidget *parent, const QString &title);
    ~StandinMessageDialog() override;

    void setMessage(const QString &text);
    QString message() const;
    void showDialog();

protected:
    QWidget *m_box;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_ok;
};

/* The certificate prompt: shows the endpoint certificate that failed
 * verification. Trust records it in the user's "Cert.txt" by subject,
 * issuer, endpoint address and SHA-256 fingerprint, then asks the main
 * window to reconnect trusting it; a later connection whose certificate has
 * the same address and fingerprint skips the prompt. */
class NUVI_API CertUpdateDialog : public QZDialog {
    Q_OBJECT
public:
    explicit CertUpdateDialog(QWidget *parent);
    ~CertUpdateDialog() override;

    // 0 the main window's connection check.
    void setMode(unsigned mode);
    // Appends to the endpoint addresses the prompt was given.
    void addHosts(const QStringList &addresses);
    void SetCertInfo(device::nuvi::CertInfo *cert);
    // Prepares the texts for a certificate outside its validity period.
    bool GetisOverdue(device::nuvi::CertInfo *cert);
    bool CheckCertInfoExists(device::nuvi::CertInfo *cert);
    void showDialog();

    QString issuedTo() const;
    QString issuedBy() const;
    QString validity() const;
    QString headline() const;
    // The trusted and the new fingerprint when the certificate of an
    // endpoint trusted before has changed; empty otherwise.
    QString fingerprints() const;

    // The fingerprint the trust list holds for the certificate's address
    // when it is not the certificate's own; empty otherwise.
    static QString pinnedFingerprint(const device::nuvi::CertInfo &cert);
    // The trust list: the user certificate folder's "Cert.txt".
    static QString trustListPath();

public slots:
    void on_pushButtonTrust_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();

private:
    unsigned m_mode = 0;
    QStringList m_hosts;
    device::nuvi::CertInfo m_cert;
    bool m_hasCert = false;
    QWidget *m_box;
    QLabel *m_headline;
    QLabel *m_issuedTo;
    QLabel *m_issuedBy;
    QLabel *m_validity;
    QLabel *m_fingerprints;
    // The fingerprint trusted before for the shown certificate's address.
    QString m_pinned;
    QPushButton *m_trust;
    QPushButton *m_cancel;
};

#endif /* DIAGNOSIS_WINDOWS_H */
