/*
 * The report service's requests: the verification code (also the service's
 * reachability probe), the event status, the upload of the package and the
 * download of a CA package. The fault report is sent by the upload
 * sequence with the same plumbing.
 *
 * Each request waits on the GUI thread in a nested event loop. When it has
 * ended, its body, HTTP status and error are kept in the dialog and the
 * reply is freed; a verification-code request still open after 3000 ms is
 * aborted, so a late answer is never taken for the outcome.
 *
 * TLS: the peer's chain and host name are verified against the system's
 * CA certificates and the installed report CA certificate.
 */
#include "uploading_logs_dialog.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>


namespace {

constexpr int kVerifyCodeLimitMs = 3000;
constexpr qint64 kCaPackageMax = 104857600;
const char kReportType[] = "PONTIVAR_REPORT";

const char *ErrorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name != nullptr ? name : "UnknownError";
}

// The system's CA certificates, read once (GUI thread).
const QList<QSslCertificate> &SystemCaCertificates()
{
    static const QList<QSslCertificate> certs = QSslConfiguration::systemCaCertificates();
    return certs;
}

}  // namespace

const char *const UploadingLogsDialog::kDefaultCertName = "GlobalSign_zrp_certificate.pem";

QString UploadingLogsDialog::baseUrl() const
{
    const ConfigData d = Config::GetInstance()->getDataConfig();
    // Both placeholders at once, so a "%" in the host cannot reach the port's.
    return QStringLiteral("https://%1:%2/v1/cts/device/hardterm/").arg(d.tmsUrl, d.tmsPort);
}

void UploadingLogsDialog::applyTls(QNetworkRequest &request) const
{
    QSslConfiguration conf = request.sslConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    conf.setProtocol(QSsl::SecureProtocols);
    QList<QSslCipher> ciphers;
    for (const char *name : {"ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES128-GCM-SHA256", "DHE-RSA-AES256-GCM-SHA384",
                             "DHE-RSA-AES128-GCM-SHA256"}) {
        const QSslCipher cipher(QString::fromLatin1(name));
        if (!cipher.isNull()) {
            ciphers << cipher;
        }
    }
    conf.setCiphers(ciphers);
    QList<QSslCertificate> cas = SystemCaCertificates();
    QString name = Config::GetInstance()->getCertInfo().certName;
    if (name.isEmpty()) {
        name = QString::fromLatin1(kDefaultCertName);
    }
    cas << QSslCertificate::fromPath(caFolder() + name, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    conf.setCaCertificates(cas);
    request.setSslConfiguration(conf);
}

QNetworkRequest UploadingLogsDialog::postRequest(const QString &path) const
{
    QNetworkRequest request(QUrl(baseUrl() + path, QUrl::TolerantMode));
    // An empty, not a missing, request id.
    request.setRawHeader("X-Request-ID", QByteArray(""));
    request.setRawHeader("Accept-Language", "en-US");
    request.setRawHeader("Content-Type", "application/json");
    return request;
}

QNetworkReply::NetworkError UploadingLogsDialog::finishReply(int limitMs)
{
    QPointer<UploadingLogsDialog> self(this);
    QPointer<QNetworkReply> reply(m_reply);
    if (reply.isNull()) {
        return QNetworkReply::UnknownNetworkError;
    }
    bool timedOut = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer limit;
        if (limitMs > 0) {
            limit.setSingleShot(true);
            connect(&limit, &QTimer::timeout, &loop, [&loop, &timedOut]() {
                timedOut = true;
                loop.quit();
            });
            limit.start(limitMs);
        }
        loop.exec();
    }
    if (self.isNull() || reply.isNull()) {
        // The dialog (and with it the manager and its replies) went away
        // while the request waited.
        return QNetworkReply::OperationCanceledError;
    }
    if (timedOut) {
        if (reply->isFinished()) {
            timedOut = false;
        } else {
            reply->abort();
        }
    }
    const QNetworkReply::NetworkError error = reply->error();
    qInfo() << ErrorName(error);
    m_hasAnswer = true;
    if (timedOut) {
        m_answer.clear();
        m_answerStatus = 0;
    } else {
        m_answer = reply->readAll();
        m_answerStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    if (m_reply == reply.data()) {
        m_reply = nullptr;
    }
    reply->deleteLater();
    return error;
}

int UploadingLogsDialog::checkNetWork(QByteArray &body)
{
    qInfo() << "checkNetWork start";
    QNetworkRequest request = postRequest(QStringLiteral("verifycode"));
    applyTls(request);
    m_reply = m_manager->post(request, body);
    const QNetworkReply::NetworkError error = finishReply(kVerifyCodeLimitMs);
    qInfo() << " ERROR NO :" << ErrorName(error);
    return m_answerStatus;
}

bool UploadingLogsDialog::checkEventStates(int status)
{
    qInfo() << "checkEventStates" << status;
    const QString sn = Config::GetInstance()->getDataConfig().uuid;
    QNetworkRequest request = postRequest(QStringLiteral("event/status"));
    request.setRawHeader("X-Access-Token", (sn + QLatin1Char(':') + m_authToken).toUtf8());
    applyTls(request);
    QJsonObject object;
    object.insert(QStringLiteral("sn"), sn);
    object.insert(QStringLiteral("eventType"), QString::fromLatin1(kReportType));
    object.insert(QStringLiteral("status"), status);
    object.insert(QStringLiteral("desc"), QString());
    m_reply = m_manager->post(request, QJsonDocument(object).toJson(QJsonDocument::Compact));
    const QNetworkReply::NetworkError error = finishReply(0);
    qInfo() << "checkEventStates " << ErrorName(error);
    return error == QNetworkReply::NoError;
}

bool UploadingLogsDialog::uploadTargetAllowed(const QString &url) const
{
    const QUrl target(url, QUrl::TolerantMode);
    const QUrl service(baseUrl(), QUrl::TolerantMode);
    return target.isValid() && target.scheme() == QLatin1String("https") && !target.host().isEmpty() &&
           target.host().compare(service.host(), Qt::CaseInsensitive) == 0;
}

bool UploadingLogsDialog::sendLogsToManger(QString url)
{
    qInfo() << "sendLogsToManger";
    if (!uploadTargetAllowed(url)) {
        qWarning() << "sendLogsToManger, upload address refused: not https on the report service's host";
        return false;
    }
    QFile file(m_zipPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo() << "QFile OPEN Filed " << file.errorString();
        return false;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Content-Type", "text/plain");
    applyTls(request);
    m_reply = m_manager->put(request, &file);
    const QNetworkReply::NetworkError error = finishReply(0);
    file.close();
    qInfo() << "sendLogsToManger " << ErrorName(error);
    return error == QNetworkReply::NoError;
}

void UploadingLogsDialog::downloadCertInfo(QString &url, QString &path)
{
    const QUrl source(url, QUrl::TolerantMode);
    if (source.scheme() != QLatin1String("https")) {
        qWarning() << " download Filed " << "not an https address";
        return;
    }
    QNetworkRequest request(source);
    request.setRawHeader("Content-Type", "text/plain");
    applyTls(request);
    m_oversize = false;
    m_reply = m_manager->get(request);
    // A body over the limit is refused as it arrives, not once held whole.
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > kCaPackageMax && !reply->isFinished()) {
            m_oversize = true;
            reply->abort();
        }
    });
    const QNetworkReply::NetworkError error = finishReply(0);
    qInfo() << " download " << ErrorName(error);
    QByteArray body;
    body.swap(m_answer);
    if (m_oversize) {
        qInfo() << "m_reply is bad";
        return;
    }
    if (error != QNetworkReply::NoError) {
        qInfo() << " download Filed " << ErrorName(error);
        return;
    }
    if (body.isEmpty() || body.size() > kCaPackageMax) {
        qInfo() << "m_reply is bad";
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qInfo() << "OPEN FILE Filed";
        return;
    }
    file.write(body);
    file.close();
}
