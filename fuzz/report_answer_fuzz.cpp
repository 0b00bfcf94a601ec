// Fuzz target of the problem-report window's handling of the report
// service's answers: a request byte, then the service's answers in the
// order the requests go out, each a 16-bit little-endian HTTP status (0:
// none), an error byte (0: none, otherwise one of a few transfer errors), a
// 16-bit little-endian length and the body. Requests past the last answer
// are refused as the connection would be.
//
// Request byte (its value modulo 4): 0 the verification code, 1 the event
// status, 2 the fault report and, when it succeeds, the upload sequence
// (event status, upload, event status, the CA certificate's description in
// the last answer and its download), 3 an event status whose answer is read
// as the CA certificate's description.
//
// The window (offscreen, never shown) is the program's own; the network
// access manager's requests are answered here: this program's definitions
// of QNetworkAccessManager::post and get take the place of Qt's. No upload
// package is made, so an upload the window lets go ends at opening it (its
// log line says so) before the put.
//
// Checked: the verification code's result is the answer's status; a
// request ends in success exactly when its answer had no error; a download
// goes only to an https address, an upload the window lets go only to an
// https address on the service's host; and the CA folder holds nothing but
// plain files.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <deque>

#include "app_constants.h"
#include "fuzz_common.h"
#include "fuzz_qt.h"
#include "test_home.h"
#include "uploading_logs_dialog.h"

TEST_HOME_PREINIT();

namespace {

const char kServiceHost[] = "127.0.0.1";

struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::ConnectionRefusedError;
    QByteArray body;
};

std::deque<Answer> g_answers;
QNetworkReply::NetworkError g_lastError = QNetworkReply::NoError;
QApplication *g_app = nullptr;
UploadingLogsDialog *g_dialog = nullptr;

bool g_verbose = false;
QStringList g_lines;  // the window's log lines of the current input

void Lines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_lines << text;
    if (g_verbose) {
        qt_message_output(type, context, text);
    }
}

// A reply that has ended when it is handed out, with its body to read.
class CannedReply : public QNetworkReply {
public:
    CannedReply(QObject *parent, const QNetworkRequest &request, QNetworkAccessManager::Operation operation,
                const Answer &answer)
        : QNetworkReply(parent), m_body(answer.body)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (answer.status != 0) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
        }
        if (answer.error != NoError) {
            setError(answer.error, QStringLiteral("canned error"));
        }
        setFinished(true);
    }
    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_body.size() - m_at);
        if (n <= 0) {
            return -1;
        }
        std::memcpy(data, m_body.constData() + m_at, static_cast<size_t>(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_at = 0;
};

QNetworkReply *Next(QNetworkAccessManager *manager, const QNetworkRequest &request,
                    QNetworkAccessManager::Operation operation)
{
    Answer answer;
    if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
    }
    g_lastError = answer.error;
    return new CannedReply(manager, request, operation, answer);
}

bool Https(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void ReadAnswers(nuvi::fuzz::Input &in)
{
    static const QNetworkReply::NetworkError kErrors[] = {
        QNetworkReply::ConnectionRefusedError,
        QNetworkReply::RemoteHostClosedError,
        QNetworkReply::TimeoutError,
        QNetworkReply::SslHandshakeFailedError,
        QNetworkReply::ContentNotFoundError,
        QNetworkReply::AuthenticationRequiredError,
        QNetworkReply::InternalServerError,
        QNetworkReply::UnknownContentError,
        QNetworkReply::ProtocolInvalidOperationError,
    };
    g_answers.clear();
    while (in.Left() > 0) {
        Answer a;
        a.status = static_cast<int>(in.Le16());
        const uint8_t error = in.Byte();
        a.error = error == 0 ? QNetworkReply::NoError : kErrors[error % (sizeof(kErrors) / sizeof(kErrors[0]))];
        const size_t n = std::min<size_t>(in.Le16(), in.Left());
        a.body = QByteArray(reinterpret_cast<const char *>(in.Rest()), static_cast<int>(n));
        in.Skip(n);
        g_answers.push_back(a);
    }
}

void CheckCaFolder()
{
    QDirIterator it(UploadingLogsDialog::caFolder(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || (!info.isFile() && info.fileName() != QLatin1String("tmp"))) {
            __builtin_trap();
        }
    }
}

}  // namespace

// Fontconfig's caches, which Qt's font set-up holds until the process ends,
// are no leak of an input.
extern "C" __attribute__((used, visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// The requests of the window go to the answers of the input.
QNetworkReply *QNetworkAccessManager::post(const QNetworkRequest &request, const QByteArray &)
{
    return Next(this, request, PostOperation);
}

QNetworkReply *QNetworkAccessManager::get(const QNetworkRequest &request)
{
    // An address that does not parse still names its scheme; Qt refuses it.
    if (request.url().scheme() != QLatin1String("https")) {
        __builtin_trap();  // a download not over https
    }
    return Next(this, request, GetOperation);
}

int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    nuvi::fuzz::SetUp();
    g_verbose = nuvi::fuzz::Verbose();
    qInstallMessageHandler(Lines);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The service's address, written before the settings are first read.
    QDir().mkpath(USER_CONFIG_PATH);
    {
        QSettings ini(USER_CONFIG_PATH + AP_CONFIG_FILE_NAME, QSettings::IniFormat);
        ini.setValue(QStringLiteral("SYSTEM/tms-url"), QString::fromLatin1(kServiceHost));
        ini.setValue(QStringLiteral("SYSTEM/tms-port"), QStringLiteral("8443"));
    }
    QDir().mkpath(UploadingLogsDialog::caFolder());
    // Kept to the end: Qt's own clean-up at exit comes after the application's.
    g_app = new QApplication(*argc, *argv);
    g_dialog = new UploadingLogsDialog(nullptr);
    // A page of the log collection window once, so that the font set-up
    // it starts (held until exit) is not taken for an input's leak.
    (void)g_dialog->switchingThePage(3);
    QCoreApplication::processEvents();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    g_lines.clear();
    const uint8_t request = in.Byte() % 4;
    ReadAnswers(in);
    const Answer first = g_answers.empty() ? Answer() : g_answers.front();
    switch (request) {
        case 0: {
            QByteArray body("{}");
            const int status = g_dialog->checkNetWork(body);
            if (status != first.status || g_dialog->lastAnswer() != first.body) {
                __builtin_trap();
            }
            break;
        }
        case 1:
            if (g_dialog->checkEventStates(2) != (first.error == QNetworkReply::NoError)) {
                __builtin_trap();
            }
            break;
        case 2:
            if (g_dialog->genZRPUrl() != (first.error == QNetworkReply::NoError)) {
                __builtin_trap();
            }
            if (g_lastError == QNetworkReply::NoError) {
                g_lines.clear();
                g_dialog->putLogToManager();
                // Let go: the upload address the fault report's answer gave.
                if (!g_lines.filter(QStringLiteral("QFile OPEN Filed")).isEmpty()) {
                    const QUrl url(
                        QJsonDocument::fromJson(first.body).object().value(QStringLiteral("uploadUrl")).toString(),
                        QUrl::TolerantMode);
                    if (!Https(url) || url.host().compare(QLatin1String(kServiceHost), Qt::CaseInsensitive) != 0) {
                        __builtin_trap();  // an upload away from the service
                    }
                }
            }
            break;
        default:
            if (g_dialog->checkEventStates(0)) {
                g_dialog->genCertInfo();
            }
            break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CheckCaFolder();
    return 0;
}
