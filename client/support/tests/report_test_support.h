// The problem-report tests' peer: a local HTTPS report service
// (tests/report_service.py) with a CA of the test's own, on 127.0.0.1 and a
// port chosen by binding, that records every request. The client finds it
// through the tms-url and tms-port settings, written before the settings
// store is first read, and trusts it through the report CA certificate
// installed in the user's CA folder.
#ifndef REPORT_TEST_SUPPORT_H
#define REPORT_TEST_SUPPORT_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <string>
#include <vector>

namespace report_test {

// A certificate and its key, PEM.
struct Pem {
    std::string cert;
    std::string key;
};

// A certificate for cn valid from now + fromSec to now + toSec, signed by
// issuer (self-signed without one); a CA with ca, a server certificate
// for the IP address ip otherwise.
Pem MakeCert(const std::string &cn, long fromSec, long toSec, bool ca, long serial, const Pem *issuer = nullptr,
             const std::string &ip = std::string());

// One request the service received.
struct Request {
    QString method;
    QString path;
    QList<QPair<QString, QString>> headers;  // in the order sent
    QByteArray body;

    // The value of the first header named name (case-insensitive); null
    // when there is none.
    QString header(const QString &name) const;
    bool hasHeader(const QString &name) const;
    QJsonObject json() const;
};

// The service of the whole test program, started by Start().
class Service {
public:
    static Service &Get();
    ~Service() { Stop(); }

    // Makes the CA and the service's certificate, starts the service,
    // writes tms-url and tms-port into the user's APConfig.ini and installs
    // the CA as the report CA certificate. False when it did not come up.
    bool Start();
    void Stop();

    const std::string &host() const { return m_host; }
    int port() const { return m_port; }
    const Pem &ca() const { return m_ca; }
    // "https://host:port" + path.
    QString url(const QString &path) const;

    // Answers for paths (see report_service.py); replaces every earlier one.
    void Answer(const QJsonObject &control);
    // Requests from the mark on; Mark() sets the mark after the last one.
    std::vector<Request> Since() const;
    void Mark();

private:
    std::vector<Request> All() const;

    std::string m_dir;
    std::string m_host = "127.0.0.1";
    int m_port = 0;
    int m_pid = -1;
    size_t m_mark = 0;
    Pem m_ca;
};

// An answer entry: status and body text.
QJsonObject Reply(int status, const QString &body = QString(), int delayMs = 0);

// Path of the service's API below the base URL.
QString ApiPath(const char *name);

}  // namespace report_test

#endif  // REPORT_TEST_SUPPORT_H
