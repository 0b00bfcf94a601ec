/*
 * The upload of a problem report: clean the staging folders and the client
 * log folder, collect a log package, write the problem description beside
 * it, pack the package folder into the upload archive, file the fault
 * report (upload address and token), announce the upload, put the archive,
 * announce its end, check for a newer report CA certificate, and show the
 * result. The collections run on the log worker's thread; everything else
 * runs here on the GUI thread behind the modal wait page.
 */
#include "uploading_logs_dialog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include "collect_log_dialog.h"
#include "ui_uploading_logs_dialog.h"

namespace {

constexpr int kKeptLogFiles = 50;
const char kReportType[] = "PONTIVAR_REPORT";

QString LogRoot()
{
    return QDir::homePath() + QStringLiteral("/.log/com.varnok.pontivar");
}

}  // namespace

void UploadingLogsDialog::on_pushButtonUploadingLogs_clicked()
{
    qInfo() << "on_pushButtonUploadingLogs_clicked";
    if (m_collectLogDialog == nullptr) {
        return;
    }
    switchingThePage(10);
    packageLogs();
    // A collection that failed shows it in the collection window; nothing is
    // filed or sent.
    if (m_collectLogDialog->logTips() == LOG_TIPS_COLLECT_FAILED) {
        return;
    }
    writeProblem();
    {
        QEventLoop loop;
        connect(m_collectLogDialog, &CollectLogDialog::finishPackage, &loop, &QEventLoop::quit);
        packageSecondLogs();
        loop.exec();
    }
    if (m_collectLogDialog->logTips() == LOG_TIPS_COLLECT_FAILED) {
        return;
    }
    if (genZRPUrl()) {
        putLogToManager();
    }
}

void UploadingLogsDialog::packageLogs()
{
    qInfo() << "packageLogs";
    clearPutFiles();
    int kept = 0;
    pruneClientLogs(LogRoot() + QStringLiteral("/nuvilog"), kept);
    QEventLoop loop;
    connect(m_collectLogDialog, &CollectLogDialog::finishPackage, &loop, &QEventLoop::quit);
    m_collectLogDialog->setLogTips(LOG_TIPS_UPLOAD_COLLECT);
    m_collectLogDialog->collectingLogsFun(0);
    loop.exec();
}

void UploadingLogsDialog::clearPutFiles()
{
    qInfo() << "clearPutFiles";
    QDir package(LogRoot() + QStringLiteral("/PontivarLog"));
    if (package.exists() && !package.removeRecursively()) {
        qInfo() << "  removeRecursively filed";
    }
    QDir upload(LogRoot() + QStringLiteral("/PontivarLog2Upload"));
    if (upload.exists()) {
        upload.removeRecursively();
    }
}

void UploadingLogsDialog::pruneClientLogs(const QString &path, int &kept)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    // A link is removed or kept as a name; the walk never follows one.
    if (!info.isDir() || info.isSymLink()) {
        if (isKeptLogFile(path)) {
            ++kept;
            if (kept > kKeptLogFiles) {
                QFile::remove(path);
            }
        } else {
            QFile::remove(path);
        }
        return;
    }
    QString folder = QDir::toNativeSeparators(path);
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    const QStringList names = QDir(path).entryList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        pruneClientLogs(folder + name, kept);
    }
}

bool UploadingLogsDialog::isKeptLogFile(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    const QString suffix = info.suffix();
    return suffix.contains(QLatin1String("log")) || suffix.contains(QLatin1String("txt")) ||
           suffix.contains(QLatin1String("dmp"));
}

bool UploadingLogsDialog::writeProblem()
{
    qInfo() << "writeProblem";
    const QString path = LogRoot() + QStringLiteral("/PontivarLog/problem.txt");
    if (QFile::exists(path)) {
        QFile::remove(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qInfo() << file.errorString();
        return true;
    }
    const QString description = ui->textEditDescriptionData->toPlainText();
    const QByteArray text = description.toUtf8();
    file.write(QStringLiteral("问题类型").toUtf8());
    file.write(":\n");
    file.write(QStringLiteral("%1.%2\n")
                   .arg(QString::number(ui->comboBoxIssueType->currentIndex()), ui->comboBoxIssueType->currentText())
                   .toUtf8());
    file.write(QStringLiteral("问题描述").toUtf8());
    file.write(":\n");
    file.write(text);
    qInfo() << "problemFile Creation complete! length =" << text.size();
    file.close();
    return true;
}

void UploadingLogsDialog::packageSecondLogs()
{
    qInfo() << "packageSecondLogs";
    m_logName = QStringLiteral("PontivarLog_") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH_mm_ss_zzz"));
    m_zipPath = LogRoot() + QStringLiteral("/PontivarLog2Upload/") + m_logName + QStringLiteral(".zip");
    m_collectLogDialog->setUploadZipPath(m_zipPath);
    m_collectLogDialog->setLogTips(LOG_TIPS_UPLOAD_COLLECT);
    m_collectLogDialog->collectingLogsFun(1);
}

bool UploadingLogsDialog::genZRPUrl()
{
    qInfo() << "genZRPUrl";
    m_authToken.clear();
    m_uploadUrl.clear();
    QNetworkRequest request = postRequest(QStringLiteral("inactivefaultreport"));
    request.setRawHeader("X-Auth-Token", ui->lineEditVerCode->text().toUtf8());
    applyTls(request);
    QJsonObject object;
    object.insert(QStringLiteral("sn"), Config::GetInstance()->getDataConfig().uuid);
    object.insert(QStringLiteral("type"), QString::fromLatin1(kReportType));
    object.insert(QStringLiteral("phoneNumber"), m_phoneNumber);
    object.insert(QStringLiteral("file_name"), m_logName);
    m_reply = m_manager->post(request, QJsonDocument(object).toJson(QJsonDocument::Compact));
    const QNetworkReply::NetworkError error = finishReply(0);
    qInfo() << "genZRPUrl " << error;
    if (error == QNetworkReply::NoError) {
        const QJsonObject answer = QJsonDocument::fromJson(m_answer).object();
        m_uploadUrl = answer.value(QStringLiteral("uploadUrl")).toString();
        m_authToken = answer.value(QStringLiteral("authToken")).toString();
        return true;
    }
    const QString body = QString::fromUtf8(m_answer);
    if (body.contains(QStringLiteral("000002006"))) {
        switchingThePage(LOG_TIPS_CODE_WRONG);
    } else if (body.contains(QStringLiteral("000002008"))) {
        switchingThePage(LOG_TIPS_CODE_TOO_MANY);
    } else if (body.contains(QStringLiteral("000002007"))) {
        switchingThePage(LOG_TIPS_CODE_EXPIRED);
    } else {
        switchingThePage(LOG_TIPS_NETWORK_FAILED);
    }
    return false;
}

void UploadingLogsDialog::putLogToManager()
{
    qInfo() << "putLogToManager";
    if (!checkEventStates(2)) {
        switchingThePage(LOG_TIPS_UPLOAD_FAILED);
        return;
    }
    const bool ok = sendLogsToManger(m_uploadUrl);
    if (!checkEventStates(0)) {
        switchingThePage(LOG_TIPS_UPLOAD_FAILED);
        return;
    }
    genCertInfo();
    switchingThePage(ok ? LOG_TIPS_UPLOAD_OK : LOG_TIPS_UPLOAD_FAILED);
    clearPutFiles();
    initInputAcc();
    if (m_verCodeTimer->isActive()) {
        m_verCodeTimer->stop();
        m_countdown = 60;
    }
    if (ok) {
        close();
    }
}
