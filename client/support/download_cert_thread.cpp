/*
 * The CA package download: one GET on the worker thread's own event loop,
 * the server held to the pinned certificate, the body stored atomically.
 */
#include "download_cert_thread.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include "app_constants.h"

namespace {

// A SHA-256 digest is 32 bytes, so this gives 64 lower-case hex characters, the same form as
// m_pin. The two can therefore be compared byte by byte.
QByteArray Fingerprint(const QSslCertificate &cert)
{
    return cert.digest(QCryptographicHash::Sha256).toHex();
}

}  // namespace

DownLoadCertThread::DownLoadCertThread() = default;

DownLoadCertThread::~DownLoadCertThread()
{
    // The interruption flag stops a run that has not sent its request yet, and quit() ends one
    // that waits in its event loop. The join has to happen here, while the members that run() uses
    // still exist.
    if (isRunning()) {
        // quit() ends the run's event loop; the run then aborts its request.
        requestInterruption();
        quit();
        wait();
    }
}

void DownLoadCertThread::setHost(const QString &host)
{
    m_host = host;
}

void DownLoadCertThread::setPinnedFingerprint(const QString &sha256Hex)
{
    // Lower-cased because toHex() yields lower-case digits and the comparison with Fingerprint()
    // is exact.
    m_pin = sha256Hex.toLower().toLatin1();
}

QByteArray DownLoadCertThread::peerCertificate() const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    return m_peer;
}

QList<QByteArray> DownLoadCertThread::peerChain() const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    return m_chain;
}

QString DownLoadCertThread::targetPath()
{
    return USER_CA_PATH + QStringLiteral(DOWNLOAD_CERT_PACKAGE_NAME);
}

void DownLoadCertThread::run()
{
    const bool ok = fetch();
    emit signalDownloadFinish(ok);
}

bool DownLoadCertThread::fetch()
{
    // Only the length is tested: 64 characters for 32 bytes. A text of that length that is not hex
    // gets past this line but matches no certificate, so the handshake check ends the run.
    if (m_pin.size() != 64) {
        qWarning() << " download Filed " << "no certificate to hold the server to";
        return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_host);
    url.setPort(DOWNLOAD_CERT_PORT);
    url.setPath(QStringLiteral("/" DOWNLOAD_CERT_PACKAGE_NAME));
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // The chain is checked against the pin below, not against the system's CAs.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    // The manager is a local of the worker thread, so its replies deliver their signals through
    // the loop that runs below on the same thread.
    QNetworkAccessManager manager;
    m_manager = &manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QEventLoop loop;
    bool pinned = false;
    bool tooBig = false;
    bool stalled = false;
    // Catches a destructor call that came before the request was sent; the member pointer is
    // cleared because the manager goes away on return.
    if (isInterruptionRequested()) {
        m_manager = nullptr;
        return false;
    }
    m_reply = manager.get(request);
    QNetworkReply *reply = m_reply;
    // Each sign of progress (handshake, headers, body bytes) starts the
    // stall limit again.
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(DOWNLOAD_CERT_STALL_MS);
    // The flag is set before the abort, because an aborted reply reports an error of its own and
    // the cause could not be told apart afterwards.
    connect(&stall, &QTimer::timeout, reply, [&]() {
        stalled = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, &stall, qOverload<>(&QTimer::start));
    stall.start();
    // The exact certificate the user was shown passes, whatever its chain;
    // any other is refused before a byte of the body is read.
    connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError> &errors) {
        if (Fingerprint(reply->sslConfiguration().peerCertificate()) == m_pin) {
            reply->ignoreSslErrors(errors);
        }
    });
    // sslErrors is raised only when the chain fails to verify. A chain the system accepts raises
    // none, so this check is the one that holds every connection to the pin, and pinned stays
    // false until it has passed.
    connect(reply, &QNetworkReply::encrypted, reply, [&]() {
        stall.start();
        pinned = Fingerprint(reply->sslConfiguration().peerCertificate()) == m_pin;
        if (!pinned) {
            qWarning() << " download Filed " << "the server's certificate is not the one shown";
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        stall.start();
        // A count of 104857600 passes and 104857601 aborts. The flag keeps later progress signals
        // from aborting again.
        if (received > DOWNLOAD_CERT_MAX_BYTES && !tooBig) {
            tooBig = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not signal again, so entering the loop for it would
    // wait without end.
    if (!reply->isFinished()) {
        loop.exec();
    }
    stall.stop();
    bool ok = false;
    if (!reply->isFinished()) {
        // The worker is being destroyed: the request ends here.
        qWarning() << " download Filed " << "stopped";
        reply->abort();
    } else if (tooBig) {
        qWarning() << "m_reply is too big ";
    } else if (stalled) {
        qWarning() << " download Filed " << "nothing arrived for" << DOWNLOAD_CERT_STALL_MS << "ms";
    } else if (reply->error() != QNetworkReply::NoError || !pinned) {
        qWarning() << " download Filed " << reply->errorString();
    } else {
        const QByteArray body = reply->readAll();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (body.isEmpty()) {
            qWarning() << "m_reply is empty";
        } else if (length.isValid() && length.toLongLong() != body.size()) {
            qWarning() << " download Filed " << "the body is" << body.size() << "bytes, its length says"
                       << length.toLongLong();
        } else if (body.size() > DOWNLOAD_CERT_MAX_BYTES) {
            qWarning() << "m_reply is too big ";
        } else {
            const QSslConfiguration presented = reply->sslConfiguration();
            QList<QByteArray> chain;
            for (const QSslCertificate &c : presented.peerCertificateChain()) {
                chain << c.toDer();
            }
            // The lock is held through store(), so a reader on another thread waits until the
            // package has been written or has failed.
            std::lock_guard<std::mutex> lock(m_peerLock);
            m_peer = presented.peerCertificate().toDer();
            m_chain = chain;
            ok = store(body);
        }
    }
    m_reply = nullptr;
    // The reply goes before its manager and before the locals its connected lambdas refer to.
    delete reply;
    m_manager = nullptr;
    return ok;
}

bool DownLoadCertThread::store(const QByteArray &body)
{
    QSaveFile file(targetPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "OPEN FILE Filed" << file.errorString();
        return false;
    }
    // A short write skips commit(). Without a commit QSaveFile drops its temporary file, and a
    // package stored earlier stays as it was.
    if (file.write(body) != body.size() || !file.commit()) {
        qWarning() << "OPEN FILE Filed" << file.errorString();
        return false;
    }
    return true;
}
