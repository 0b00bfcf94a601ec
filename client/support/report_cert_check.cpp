/*
 * The report CA certificate: a PEM file in the per-user CA folder with its
 * description in the settings. Before the problem-report window opens, the
 * installed file is read and must be currently valid, else the user decides
 * in the certificate dialog. After an upload, the service's last answer may
 * describe a newer certificate with a package address; a described
 * certificate that differs from the stored one is downloaded, unpacked
 * (through the checked zip reader) and installed.
 */
#include "uploading_logs_dialog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>

#include <new>

#include "cert_update_dialog.h"
#include "public_method.h"

namespace {

// Hex digits of text (others skipped) as lower-case byte pairs joined by ":".
QString SerialText(const QString &text)
{
    // Brings serial numbers from the certificate file and from the service into one form, so that
    // they can be compared. "01:AB:cd" becomes "01:ab:cd"; an odd count of digits gets a leading
    // zero, so "1ab" becomes "01:ab".
    QByteArray digits;
    for (const QChar c : text) {
        const char l = c.toLower().toLatin1();
        if ((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f')) {
            digits += l;
        }
    }
    return QString::fromLatin1(QByteArray::fromHex(digits).toHex(':'));
}

// "yyyy-MM-ddThh:mm:ss.zzz+00:00" as a UTC time; null when it does not parse.
QDateTime UtcTime(const QString &text)
{
    // The quoted parts must match literally, so a time with another offset does not parse.
    const QDateTime parsed =
        QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'+00:00'"));
    if (!parsed.isValid()) {
        return QDateTime();
    }
    // The parsed value counts as local time. Its date and clock time are taken over unchanged and
    // labelled UTC, so 12:00 in the text stays 12:00 UTC instead of being shifted by the local
    // offset.
    return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
}

void LogFields(const QCertInfo &info)
{
    qInfo() << " certName " << info.certName;
    qInfo() << " serialNumber " << info.serialNumber;
    qInfo() << " issuerDn " << info.issuerDn;
    qInfo() << " subjectDn " << info.subjectDn;
    qInfo() << " notBefore " << info.notBefore;
    qInfo() << " notAfter " << info.notAfter;
}

// A name that stays inside the CA folder.
bool PlainFileName(const QString &name)
{
    // The name is appended to folder paths that are later removed and written, so separators and
    // the two dot names are refused: "a.pem" passes, "../a.pem" does not.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

// Refreshes the stored description from the installed file and then has checkCertInfoAndDialog()
// judge it. The result is true when the certificate is current or the user accepted the dialog.
bool UploadingLogsDialog::verifyingCertificates()
{
    qInfo() << "verifyingCertificates";
    QCertInfo info = Config::GetInstance()->getCertInfo();
    if (info.certName.isEmpty()) {
        info.certName = QString::fromLatin1(kDefaultCertName);
    }
    QFile file(caFolder() + info.certName);
    if (!file.exists()) {
        qInfo() << "verifyingCertificates tmpInfo.name =" << info.certName;
        info.certName = QString::fromLatin1(kDefaultCertName);
    }
    if (file.open(QIODevice::ReadOnly)) {
        const QSslCertificate cert(&file, QSsl::Pem);
        file.close();
        // A file without a readable PEM certificate gives a null object; the fields then keep the
        // values from the settings, and the dates among them are what gets checked.
        if (!cert.isNull()) {
            info.serialNumber = SerialText(QString::fromLatin1(cert.serialNumber()));
            info.issuerDn = cert.issuerDisplayName();
            info.subjectDn = cert.subjectDisplayName();
            info.notBefore = cert.effectiveDate();
            info.notAfter = cert.expiryDate();
        }
    }
    LogFields(info);
    Config::GetInstance()->setCertInfo(info);
    return checkCertInfoAndDialog(info);
}

// Returns at once, without a window, when the file exists and the present time lies inside its
// validity period. Otherwise the call blocks in the modal dialog and returns the user's choice.
bool UploadingLogsDialog::checkCertInfoAndDialog(QCertInfo &info)
{
    if (!info.certName.isEmpty() && QFileInfo::exists(caFolder() + info.certName)) {
        const QDateTime now = QDateTime::currentDateTime();
        // A missing date counts as distance 0, which fits neither sign test below, so the user is
        // asked. A certificate that began 100 s ago and ends in 500 s gives -100 and 500 and
        // passes; one that ended 10 s ago gives two negative values and brings up the dialog.
        const qint64 toStart = info.notBefore.isValid() ? now.secsTo(info.notBefore) : 0;
        const qint64 toEnd = info.notAfter.isValid() ? now.secsTo(info.notAfter) : 0;
        qInfo() << toStart;
        qInfo() << toEnd;
        // Strictly between the two dates: the distances have opposite signs.
        if ((toStart < 0 && toEnd > 0) || (toStart > 0 && toEnd < 0)) {
            return true;
        }
    }
    // The dialog of an earlier check is kept until the next one, so it is freed here before the
    // pointer is replaced.
    delete m_certUpdateDialog;
    m_certUpdateDialog = new (std::nothrow) CertUpdateDialog(this);
    if (m_certUpdateDialog == nullptr) {
        return false;
    }
    m_certUpdateDialog->setMode(1);
    device::nuvi::CertInfo cert = PublicMethod::toCertInfo(info);
    m_certUpdateDialog->SetCertInfo(&cert);
    m_certUpdateDialog->GetisOverdueLog(&cert);
    CertUpdateDialog *dialog = m_certUpdateDialog;
    // Reads the screen position and box size anew on each call, so the second call, after the
    // resize and show(), places the window by its size at that moment.
    auto centre = [this, dialog]() { dialog->move(getCurrentScreenRect() - dialog->getBoxSize()); };
    centre();
    dialog->resizeWindow();
    dialog->setAttribute(Qt::WA_ShowModal, true);
    dialog->show();
    centre();
    dialog->showDialog();
    return dialog->exec() == QDialog::Accepted;
}

void UploadingLogsDialog::genCertInfo()
{
    // finishReply() sets this flag when a request has ended; before that there is no answer to
    // read.
    if (!m_hasAnswer) {
        return;
    }
    // The answer must be parsed before downloadCertInfo() runs, because that request stores its
    // own body in m_answer. Text that is not a JSON object gives empty fields, and the empty
    // address then ends the method without a download.
    const QJsonObject answer = QJsonDocument::fromJson(m_answer).object();
    QString url = answer.value(QStringLiteral("downloadUrl")).toString();
    QCertInfo described;
    const QJsonArray certs = answer.value(QStringLiteral("certInfo")).toArray();
    // Each entry overwrites all six fields, so with several entries the last one is the
    // certificate described.
    for (const QJsonValue &value : certs) {
        const QJsonObject c = value.toObject();
        described.certName = c.value(QStringLiteral("certName")).toString();
        described.serialNumber = SerialText(c.value(QStringLiteral("serialNumber")).toString());
        described.issuerDn = c.value(QStringLiteral("issuerDn")).toString();
        described.subjectDn = c.value(QStringLiteral("subjectDn")).toString();
        described.notBefore = UtcTime(c.value(QStringLiteral("notBefore")).toString());
        described.notAfter = UtcTime(c.value(QStringLiteral("notAfter")).toString());
    }
    const QCertInfo stored = Config::GetInstance()->getCertInfo();
    qInfo() << "current caName =" << stored.certName;
    if (stored == described) {
        qInfo() << " need not download";
        return;
    }
    if (url.isEmpty()) {
        qInfo() << " url  is null" << url;
        return;
    }
    const QString unpack = caFolder() + QStringLiteral("tmp/");
    QDir().mkpath(unpack);
    QString package = unpack + QStringLiteral("CA.zip");
    downloadCertInfo(url, package);
    unzipAndCheck(package, described);
}

void UploadingLogsDialog::unzipAndCheck(QString &zipPath, QCertInfo &info)
{
    LogFields(info);
    const QString unpack = caFolder() + QStringLiteral("tmp/");
    if (!PublicMethod::zipReader(zipPath, unpack)) {
        qWarning() << "failed to unzip manager ca zip";
        return;
    }
    // The name comes from the service's answer, so it is checked before the target and source
    // paths are built from it. A refusal also clears the unpack folder.
    if (!PlainFileName(info.certName)) {
        qWarning() << "unzipAndCheck, certificate name refused:" << info.certName;
        CommenMethod::deleteFileFiter(unpack);
        return;
    }
    const QString target = caFolder() + info.certName;
    const QString source = unpack + info.certName;
    if (QFileInfo(source).isFile()) {
        // Owner write permission is added first, since some platforms do not remove a read-only
        // file.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
        // QFile::copy() does not overwrite, so an existing target has to be removed before the
        // copy.
        if (QFile::exists(target)) {
            QFile::remove(target);
        }
        QFile::copy(source, target);
        // The installed file ends up writable by its owner and readable by group and others,
        // whatever permissions the unpacked file had.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    CommenMethod::deleteFileFiter(unpack);
    Config::GetInstance()->setCertInfo(info);
}
