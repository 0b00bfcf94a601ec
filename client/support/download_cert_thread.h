/*
 * DownLoadCertThread: fetches an endpoint's CA package "newCA.tgz" over
 * HTTPS on a thread of its own and stores it in the user certificate
 * folder. The certificate dialog starts one per candidate address.
 *
 * The server is taken only when it presents the certificate the user was
 * shown (its SHA-256 fingerprint, as the trust pins compare it): the package
 * is then known to come from that endpoint. The body is written to a private
 * file and renamed over the package in one step, so several workers never
 * mix their bodies and no half-written package is ever seen. Destroying a
 * worker ends its request (an abort) and joins its thread.
 *
 * A server that stops sending (never answers, or sends the package and keeps
 * the connection open without saying its length) ends the run as failed
 * after DOWNLOAD_CERT_STALL_MS without a byte; a body that says its length
 * must arrive whole.
 */
#ifndef DOWNLOAD_CERT_THREAD_H
#define DOWNLOAD_CERT_THREAD_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <mutex>

#include "nuvi_base.h"

class QNetworkAccessManager;
class QNetworkReply;

/* Largest package taken, in bytes; a body of exactly this size passes. */
#define DOWNLOAD_CERT_MAX_BYTES 104857600LL
/* The package's name in the user certificate folder and on the server. */
#define DOWNLOAD_CERT_PACKAGE_NAME "newCA.tgz"
#define DOWNLOAD_CERT_PORT 443
/* A run ends as failed when the connection, the handshake or the body
 * brings nothing for this long. */
#define DOWNLOAD_CERT_STALL_MS 5000

class NUVI_API DownLoadCertThread : public QThread {
    Q_OBJECT
public:
    DownLoadCertThread();
    ~DownLoadCertThread() override;

    // Server address (host name or IP address); set before start().
    void setHost(const QString &host);
    // SHA-256 fingerprint (hex, either case) of the certificate the server
    // must present; a worker without one refuses to download.
    void setPinnedFingerprint(const QString &sha256Hex);
    // The server's certificate and the chain it sent (DER), once a run has
    // reported success (read them after signalDownloadFinish).
    QByteArray peerCertificate() const;
    QList<QByteArray> peerChain() const;
    // The package path every worker writes.
    static QString targetPath();

signals:
    // Once at the end of every run; true only when the whole package
    // arrived and was stored.
    void signalDownloadFinish(bool result);

protected:
    void run() override;

private:
    bool fetch();
    bool store(const QByteArray &body);

    QNetworkReply *m_reply = nullptr;  // worker thread only
    QString m_host;
    QNetworkAccessManager *m_manager = nullptr;  // made and freed by run
    QByteArray m_pin;                             // lower-case hex
    // Plain bytes cross to the GUI thread, never the TLS library's objects.
    mutable std::mutex m_peerLock;
    QByteArray m_peer;          // guarded by m_peerLock
    QList<QByteArray> m_chain;  // guarded by m_peerLock
};

#endif /* DOWNLOAD_CERT_THREAD_H */
