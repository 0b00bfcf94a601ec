#include "report_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <memory>

#include "app_constants.h"
#include "nuvi_testing.h"

namespace report_test {

namespace {

std::string Script()
{
    return NUVI_SOURCE_DIR "/client/support/tests/report_service.py";
}

std::string BioText(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

void AddExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext != nullptr) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

}  // namespace

Pem MakeCert(const std::string &cn, long fromSec, long toSec, bool ca, long serial, const Pem *issuer,
             const std::string &ip)
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), fromSec);
    X509_gmtime_adj(X509_getm_notAfter(cert), toSec);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn.c_str()), -1,
                               -1, 0);
    X509 *issuerCert = cert;
    EVP_PKEY *issuerKey = key;
    if (issuer != nullptr) {
        BIO *cb = BIO_new_mem_buf(issuer->cert.data(), static_cast<int>(issuer->cert.size()));
        BIO *kb = BIO_new_mem_buf(issuer->key.data(), static_cast<int>(issuer->key.size()));
        issuerCert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        issuerKey = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO_free(kb);
    }
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    if (ca) {
        AddExt(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExt(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        if (!ip.empty()) {
            AddExt(cert, issuerCert, NID_subject_alt_name, ("IP:" + ip).c_str());
        }
    }
    AddExt(cert, issuerCert, NID_subject_key_identifier, "hash");
    X509_sign(cert, issuerKey, EVP_sha256());
    Pem pem;
    BIO *out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, cert);
    pem.cert = BioText(out);
    BIO_free(out);
    out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    pem.key = BioText(out);
    BIO_free(out);
    if (issuer != nullptr) {
        X509_free(issuerCert);
        EVP_PKEY_free(issuerKey);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return pem;
}

QString Request::header(const QString &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return QString();
}

bool Request::hasHeader(const QString &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QJsonObject Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

Service &Service::Get()
{
    static Service service;
    return service;
}

bool Service::Start()
{
    if (m_pid > 0) {
        return true;
    }
    char dir[] = "/tmp/report-service-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    m_dir = dir;
    m_ca = MakeCert("Report Test CA", -3600, 86400 * 365, true, 0x1a2b3c4d5eL);
    const Pem server = MakeCert(m_host, -3600, 86400 * 30, false, 7, &m_ca, m_host);
    nuvi::testing::WriteFile(m_dir + "/server.pem", server.cert);
    nuvi::testing::WriteFile(m_dir + "/server.key", server.key);
    nuvi::testing::WriteFile(m_dir + "/control.json", "{}");

    int out[2];
    if (pipe(out) != 0) {
        return false;
    }
    const std::string cert = m_dir + "/server.pem";
    const std::string key = m_dir + "/server.key";
    const std::string record = m_dir + "/req";
    const std::string control = m_dir + "/control.json";
    const std::string script = Script();
    m_pid = fork();
    if (m_pid == 0) {
        // The service ends with the test, also when the test dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("python3", "python3", script.c_str(), "--addr", m_host.c_str(), "--cert", cert.c_str(), "--key",
               key.c_str(), "--record", record.c_str(), "--control", control.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    m_port = atoi(line.c_str());
    if (m_port <= 0) {
        Stop();
        return false;
    }
    // The settings the client reads for the service, and its CA.
    QDir().mkpath(USER_CONFIG_PATH);
    {
        QSettings ini(USER_CONFIG_PATH + AP_CONFIG_FILE_NAME, QSettings::IniFormat);
        ini.setValue(QStringLiteral("SYSTEM/tms-url"), QString::fromStdString(m_host));
        ini.setValue(QStringLiteral("SYSTEM/tms-port"), QString::number(m_port));
    }
    QDir().mkpath(USER_CA_PATH);
    nuvi::testing::WriteFile((USER_CA_PATH + QStringLiteral("GlobalSign_zrp_certificate.pem")).toStdString(),
                             m_ca.cert);
    return true;
}

void Service::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (!m_dir.empty()) {
        QDir(QString::fromStdString(m_dir)).removeRecursively();
        m_dir.clear();
    }
}

QString Service::url(const QString &path) const
{
    return QStringLiteral("https://%1:%2%3").arg(QString::fromStdString(m_host)).arg(m_port).arg(path);
}

void Service::Answer(const QJsonObject &control)
{
    const std::string path = m_dir + "/control.json";
    nuvi::testing::WriteFile(path + ".tmp", QJsonDocument(control).toJson().toStdString());
    rename((path + ".tmp").c_str(), path.c_str());
}

std::vector<Request> Service::All() const
{
    std::vector<Request> all;
    for (int n = 1;; ++n) {
        const std::string base = m_dir + "/req." + std::to_string(n);
        if (!nuvi::testing::FileExists(base + ".json")) {
            break;
        }
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(nuvi::testing::ReadFile(base + ".json"))).object();
        Request r;
        r.method = o.value(QStringLiteral("method")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        for (const QJsonValue &h : o.value(QStringLiteral("headers")).toArray()) {
            r.headers << qMakePair(h.toArray().at(0).toString(), h.toArray().at(1).toString());
        }
        r.body = QByteArray::fromStdString(nuvi::testing::ReadFile(base + ".body"));
        all.push_back(r);
    }
    return all;
}

std::vector<Request> Service::Since() const
{
    std::vector<Request> all = All();
    all.erase(all.begin(), all.begin() + static_cast<long>(std::min(m_mark, all.size())));
    return all;
}

void Service::Mark()
{
    m_mark = All().size();
}

QJsonObject Reply(int status, const QString &body, int delayMs)
{
    QJsonObject o;
    o.insert(QStringLiteral("status"), status);
    o.insert(QStringLiteral("body"), body);
    if (delayMs > 0) {
        o.insert(QStringLiteral("delay_ms"), delayMs);
    }
    return o;
}

QString ApiPath(const char *name)
{
    return QStringLiteral("/v1/cts/device/hardterm/") + QString::fromLatin1(name);
}

}  // namespace report_test
