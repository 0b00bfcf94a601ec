/*
 * The certificate dialog: page set-up by the certificate's validity, the
 * trust list, and the update path (download, unpack, check, install).
 */
#include "cert_update_dialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSslCertificate>
#include <QTextStream>
#include <QTimer>

#include <new>
#include <vector>

#include "app_constants.h"
#include "ca_package.h"
#include "download_cert_thread.h"
#include "re_confirmation.h"

namespace {

// Tick of the download wait.
const int kDownloadTickMs = 300;
// Refusal limits of an unpacked package.
const qint64 kMaxUnpackedBytes = 104857600;
// This limit is on distinct file names, since collectFileNames leaves out repeated ones: 255 names
// pass CheckCertInfo, 256 are refused.
const int kMaxFileNames = 255;
// Folder levels of the unpacked tree that are read.
const int kUnpackLevels = 10;

// Fills with zeros on the left: Padded(7, 2) gives "07". A value wider than width keeps all its
// digits.
QString Padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// An invisible break point: a fingerprint wraps in halves where it does not fit.
const QChar kBreak(0x200B);

// Works on its own copy, so the caller's fingerprint stays free of the break. 64 digits get it
// after digit 32. This form is for display only: fingerprints() takes the break out again.
QString Breakable(QString fingerprint)
{
    return fingerprint.insert(fingerprint.size() / 2, kBreak);
}

// An impossible date, such as month 13, gives an invalid QDateTime; withinValidity tests for that.
QDateTime MidnightOf(const device::nuvi::CertTime &t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0, 0), Qt::LocalTime);
}

// A trust list line: subject, issuer, endpoint address and fingerprint, the
// last two as its last two words.
bool LineNames(const QString &line, QString *address, QString *fingerprint)
{
    const QStringList words = line.split(QLatin1Char(' '));
    // An empty line splits into one empty word and ends here. The outputs then keep the values of
    // an earlier line, so callers must test the result before they read them.
    if (words.size() < 2) {
        return false;
    }
    *address = words.at(words.size() - 2);
    *fingerprint = words.last();
    return true;
}

// Lies below the CA folder itself, so whatever stays in it also turns up in scans of USER_CA_PATH.
QString UnpackFolder()
{
    return USER_CA_PATH + QStringLiteral("TmpCA/");
}

// Removes what is at path, following no link.
void RemovePath(const QString &path)
{
    // The link test has to come first: isFile() and isDir() answer for a link's target, while
    // QFile::remove takes away the link itself. When nothing is at path, nothing is done.
    QFileInfo info(path);
    if (info.isSymLink() || info.isFile()) {
        QFile::remove(path);
    } else if (info.isDir()) {
        (void)CommenMethod::deleteFileFiter(path);
    }
}

}  // namespace

CertUpdateDialog::CertUpdateDialog(QWidget *parent) : QZDialog(parent)
{
    // Has to run first: it creates widgetWindow and gridLayoutMain, which the calls below use. Its
    // layout margins of 10 are replaced by 1 further down.
    setupForm();
    setWindowTitle(QStringLiteral("CertUpdateDialog"));
    initWindowStyle(widgetWindow, gridLayoutMain);
    initScale();
    setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
    gridLayoutMain->setContentsMargins(1, 1, 1, 1);
    removeFirstSpacer(gridLayoutMain);
}

CertUpdateDialog::~CertUpdateDialog() = default;

void CertUpdateDialog::setMode(int mode)
{
    m_mode = mode;
}

void CertUpdateDialog::addHosts(const QStringList &addresses)
{
    // Repeated addresses are not filtered, and downLoadCertFile starts one worker for each entry.
    m_hosts << addresses;
}

// Fills in the certificate's facts and looks up the fingerprint pinned for its address. Call it
// before GetisOverdue or GetisOverdueLog: setUpPage reads m_pinned for the headline but does not
// look it up. A null record leaves the earlier one in place.
void CertUpdateDialog::SetCertInfo(device::nuvi::CertInfo *cert)
{
    if (cert == nullptr) {
        qInfo() << "INFO is NULL ";
        return;
    }
    labelIssued->setText(QString::fromStdString(cert->issuer));
    labelUser->setText(QString::fromStdString(cert->subject));
    // The eight values go in with one arg() call, so a percent sign in a translated word is not
    // taken for a place marker. Example: "From 2024/03/05 to 2025/03/05".
    const QString text = QStringLiteral("%1 %2/%3/%4 %5 %6/%7/%8")
                             .arg(tr("From"), Padded(cert->validFrom.year, 4), Padded(cert->validFrom.month, 2),
                                  Padded(cert->validFrom.day, 2), tr("to"), Padded(cert->validTo.year, 4),
                                  Padded(cert->validTo.month, 2), Padded(cert->validTo.day, 2));
    labelValidity->setText(text);
    m_cert = *cert;
    m_hasCert = true;
    // An endpoint trusted before with another certificate: both are shown.
    m_pinned = pinnedFingerprint(*cert);
    if (!m_pinned.isEmpty()) {
        labelFingerprints->setText(tr("Trusted fingerprint:") + QLatin1Char('\n') + Breakable(m_pinned) +
                                   QLatin1Char('\n') + tr("New fingerprint:") + QLatin1Char('\n') +
                                   Breakable(QString::fromStdString(cert->fingerprint)));
        qInfo() << "the certificate of a trusted endpoint has changed";
    }
    // Set on both outcomes, so a dialog used again for an unchanged certificate hides the
    // fingerprints of the one before.
    labelFingerprints->setVisible(!m_pinned.isEmpty());
    qInfo() << "SetCertInfo" << text;
    qInfo() << "SetCertInfo, issuer:" << QString::fromStdString(cert->issuer);
}

bool CertUpdateDialog::withinValidity() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = MidnightOf(m_cert.validFrom);
    const QDateTime end = MidnightOf(m_cert.validTo);
    // Both ends count as inside. A date that cannot be built makes the answer false, which leads
    // to the Trust page.
    return now.isValid() && start.isValid() && end.isValid() && now >= start && now <= end;
}

// Shared by both GetisOverdue methods. The result only tells that there was a record; whether the
// certificate is within its period shows in which of the two buttons is visible.
bool CertUpdateDialog::setUpPage(device::nuvi::CertInfo *cert, const QString &withinHeadline,
                                 const QString &withinBody, const QString &outsideBody)
{
    if (cert == nullptr) {
        qWarning() << "cert is null";
        return false;
    }
    // Stored before the test, because withinValidity reads m_cert and not the argument.
    m_cert = *cert;
    m_hasCert = true;
    const bool within = withinValidity();
    qDebug() << (within ? "Current date is within the range" : "Current date is not within the range");
    pushButtonTrust->setVisible(!within);
    pushButtonOK->setVisible(within);
    labelCertTips->setText(within ? withinHeadline : tr("Certificate Trust Authorization"));
    labelCertTips->setAlignment(Qt::AlignCenter);
    labelTips1->setText(within ? withinBody : outsideBody);
    labelTips1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Overrides either headline, while the body and the choice of button still follow the validity
    // period.
    if (!m_pinned.isEmpty()) {
        labelCertTips->setText(tr("The certificate of this endpoint has changed."));
    }
    return true;
}

bool CertUpdateDialog::GetisOverdue(device::nuvi::CertInfo *cert)
{
    return setUpPage(
        cert, tr("The security certificate of the connected server has expired.Are you sure you want to continue?"),
        tr("Failed to verify the security certificate of the Pontivar client.Update the certificate from the server."),
        tr("The initial certificate has expired. Trust it anyway?"));
}

// Differs from GetisOverdue in its texts alone. Even a single space between two source texts makes
// them separate entries for tr(), so merging them touches the translations.
bool CertUpdateDialog::GetisOverdueLog(device::nuvi::CertInfo *cert)
{
    return setUpPage(
        cert, tr("The security certificate of the connected server has expired. Are you sure you want to continue?"),
        tr("Failed to verify the security certificate of the Pontivar client. Update the certificate from the server."),
        tr("The initial certificate for this operation has expired. You can update the certificate to the latest "
           "version by downloading it from the server. Trust this operation anyway?"));
}

QString CertUpdateDialog::trustListPath()
{
    return USER_CA_PATH + QStringLiteral("Cert.txt");
}

// Returns the first fingerprint listed for the address that differs from the certificate's own. An
// empty result has several meanings: no address or fingerprint, no readable list, an address not
// listed, or the same certificate as before.
QString CertUpdateDialog::pinnedFingerprint(const device::nuvi::CertInfo &cert)
{
    if (cert.address.empty() || cert.fingerprint.empty()) {
        return QString();
    }
    QFile file(trustListPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    const QString address = QString::fromStdString(cert.address);
    const QString fingerprint = QString::fromStdString(cert.fingerprint);
    QTextStream in(&file);
    QString lineAddress;
    QString lineFingerprint;
    while (!in.atEnd()) {
        // The order of the tests matters: LineNames fills both variables before they are compared.
        if (LineNames(in.readLine(), &lineAddress, &lineFingerprint) && lineAddress == address &&
            lineFingerprint != fingerprint) {
            return lineFingerprint;
        }
    }
    return QString();
}

bool CertUpdateDialog::CheckCertInfoExists(device::nuvi::CertInfo *cert)
{
    if (cert == nullptr) {
        qWarning() << "cert is null";
        return false;
    }
    // Only the exact certificate counts: without its fingerprint and the
    // address that presented it nothing is trusted.
    if (cert->fingerprint.empty() || cert->address.empty()) {
        return false;
    }
    // A list that cannot be opened, such as before the first Trust, means not trusted.
    QFile file(trustListPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qInfo() << "open CertInfo Faild";
        return false;
    }
    const QString subject = QString::fromStdString(cert->subject);
    const QString issuer = QString::fromStdString(cert->issuer);
    const QString address = QString::fromStdString(cert->address);
    const QString fingerprint = QString::fromStdString(cert->fingerprint);
    QTextStream in(&file);
    QString lineAddress;
    QString lineFingerprint;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Address and fingerprint must be equal as whole words. Subject and issuer are only looked
        // for within the line, because their spaces leave no fixed word position to compare.
        if (LineNames(line, &lineAddress, &lineFingerprint) && lineAddress == address &&
            lineFingerprint == fingerprint && line.contains(subject) && line.contains(issuer)) {
            return true;
        }
    }
    return false;
}

void CertUpdateDialog::showDialog()
{
    qInfo() << "showDialog before" << width() << height();
    // The texts change from one prompt to the next: the box takes the
    // height they need (the dialog follows its box).
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // A wrapped text claims the height of all its lines at the box's width.
    fitHeadline();
    // Applies the style sheet's font before heightForWidth measures with it.
    labelFingerprints->ensurePolished();
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the dialog is not yet on screen, and the fingerprints would get no height.
    labelFingerprints->setMinimumHeight(
        labelFingerprints->isHidden() ? 0 : labelFingerprints->heightForWidth(widgetWindow->minimumWidth()));
    if (widgetWindow->layout() != nullptr) {
        // Makes the layout take in the new minimum heights before sizeHint() is read.
        widgetWindow->layout()->activate();
    }
    widgetWindow->resize(widgetWindow->sizeHint());
    showFixedToBox(widgetWindow, gridLayoutMain);
    qInfo() << "showDialog after" << width() << height();
}

void CertUpdateDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    // Runs after the base class, since the fit depends on the scale rate, the row's height and the
    // box's minimum width.
    fitHeadline();
}

QString CertUpdateDialog::issuedTo() const
{
    return labelUser->text();
}

QString CertUpdateDialog::issuedBy() const
{
    return labelIssued->text();
}

QString CertUpdateDialog::validity() const
{
    return labelValidity->text();
}

QString CertUpdateDialog::headline() const
{
    return labelCertTips->text();
}

QString CertUpdateDialog::body() const
{
    return labelTips1->text();
}

QString CertUpdateDialog::fingerprints() const
{
    // The label keeps its old text when a later certificate has no pinned predecessor, so m_pinned
    // decides and not the text.
    return m_pinned.isEmpty() ? QString() : labelFingerprints->text().remove(kBreak);
}

// The result tells whether the parent has such a method and it was called; what the method
// answered is in *answer. The direct connection runs it within this call, so *answer is filled on
// return.
bool CertUpdateDialog::callParent(const char *member, bool *answer)
{
    QWidget *parent = parentWidget();
    if (parent == nullptr) {
        return false;
    }
    if (answer != nullptr) {
        return QMetaObject::invokeMethod(parent, member, Qt::DirectConnection, Q_RETURN_ARG(bool, *answer));
    }
    return QMetaObject::invokeMethod(parent, member, Qt::DirectConnection);
}

bool CertUpdateDialog::callParent(const char *member, bool argument)
{
    QWidget *parent = parentWidget();
    return parent != nullptr && QMetaObject::invokeMethod(parent, member, Qt::DirectConnection, Q_ARG(bool, argument));
}

void CertUpdateDialog::on_pushButtonTrust_clicked()
{
    qInfo() << "on_pushButtonTrust_clicked";
    // Comes before the mode test, because in mode 1 the accepted result is all the caller needs.
    accept();
    if (m_mode == 1) {
        return;
    }
    // Without both values the written line could never match in CheckCertInfoExists.
    if (!m_hasCert || m_cert.fingerprint.empty() || m_cert.address.empty()) {
        qInfo() << "open Trust file fail：" << "the certificate has no fingerprint or address";
        return;
    }
    // One certificate per endpoint address: the one trusted now replaces
    // any trusted before for the address.
    const QString address = QString::fromStdString(m_cert.address);
    QStringList kept;
    {
        // The inner block closes the old list before commit() replaces it; Windows does not let an
        // open file be replaced. A missing list leaves kept empty.
        QFile current(trustListPath());
        if (current.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&current);
            QString lineAddress;
            QString lineFingerprint;
            while (!in.atEnd()) {
                const QString line = in.readLine();
                if (!(LineNames(line, &lineAddress, &lineFingerprint) && lineAddress == address)) {
                    kept << line;
                }
            }
        }
    }
    (void)QDir().mkpath(USER_CA_PATH);
    // Writes to a temporary file until commit(), so a failure on the way leaves the old list as it
    // was.
    QSaveFile file(trustListPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qInfo() << "open Trust file fail：" << file.errorString();
        return;
    }
    QTextStream out(&file);
    for (const QString &line : kept) {
        out << line << '\n';
    }
    // Address and fingerprint must stay the last two words, in this order, because LineNames finds
    // them by position.
    out << QString::fromStdString(m_cert.subject) << ' ' << QString::fromStdString(m_cert.issuer) << ' ' << address
        << ' ' << QString::fromStdString(m_cert.fingerprint) << '\n';
    // Moves the text stream's buffer into the file; commit() knows nothing of text still held in
    // the stream.
    out.flush();
    if (!file.commit()) {
        qInfo() << "open Trust file fail：" << file.errorString();
        return;
    }
    // Reached only once the list is on disk. The update path passes false here instead.
    callParent("slotReconnect", true);
}

void CertUpdateDialog::on_pushButtonOK_clicked()
{
    QStringList names;
    collectFileNames(names, USER_CA_PATH, QStringLiteral("*"));
    qInfo() << "on_pushButtonOK_clicked, CA folder size" << folderSize(USER_CA_PATH) << "files" << names.size();
    accept();
    if (m_mode == 1) {
        return;
    }
    bool controller = false;
    // Both tests are needed: the call can fail for lack of a parent or slot, and a call that works
    // can still answer no.
    if (!callParent("hasShareServiceController", &controller) || !controller) {
        qInfo() << "mShareServiceController is null";
        return;
    }
    // Unpacking runs only after a successful download, since it needs both the package and the
    // certificate that came with it.
    if (downLoadCertFile() && Unzipcertificate()) {
        callParent("slotReconnect", false);
        return;
    }
    callParent("on_pushButtonClear_clicked");
    // Still describes the attempt just made, as only the next downLoadCertFile resets it. A user
    // who closed the dialog gets no failure notice.
    if (m_cancelled) {
        qInfo() << "certificate update stopped: the dialog was closed";
        return;
    }
    showUpdateFailed();
}

void CertUpdateDialog::on_pushButtonCancel_clicked()
{
    // Under exec(), hiding ends the dialog without an accepted result, so a mode 1 caller reads it
    // as declined.
    hide();
    if (m_mode == 0) {
        callParent("on_pushButtonClear_clicked");
    }
}

void CertUpdateDialog::on_pushButtonExit_clicked()
{
    on_pushButtonCancel_clicked();
}

void CertUpdateDialog::closeEvent(QCloseEvent *e)
{
    // The pointer is set only while downLoadCertFile waits in its loop. quit() lets that wait
    // return, and m_cancelled then makes the attempt fail even if a download had already
    // succeeded.
    if (m_attemptLoop != nullptr) {
        m_cancelled = true;
        m_attemptLoop->quit();
    }
    QZDialog::closeEvent(e);
}

// Starts one worker thread per candidate address and waits in a nested event loop until one
// succeeds, all have failed, the limit passes or the dialog is closed. The results arrive through
// that loop, so the GUI stays responsive.
bool CertUpdateDialog::downLoadCertFile()
{
    qInfo() << "downLoadCertFile ";
    m_downloadResult = false;
    m_downloadCount = 0;
    m_cancelled = false;
    m_presented.clear();
    m_presentedChain.clear();
    // The number goes up at the start and again at the end: the first attempt runs as 1 and leaves
    // 2 behind, so a late result marked 1 is dropped, and the next attempt runs as 3.
    const unsigned attempt = ++m_attempt;
    std::vector<DownLoadCertThread *> workers;
    for (const QString &host : m_hosts) {
        auto *worker = new (std::nothrow) DownLoadCertThread();
        if (worker == nullptr) {
            continue;
        }
        worker->setHost(host);
        worker->setPinnedFingerprint(QString::fromStdString(m_cert.fingerprint));
        // Results of an attempt that has ended are not counted.
        connect(
            worker, &DownLoadCertThread::signalDownloadFinish, this,
            [this, attempt, worker](bool result) {
                // Must come before worker is used: a queued result can still be delivered after
                // the attempt has deleted its workers.
                if (attempt != m_attempt) {
                    return;
                }
                // Only the first success is recorded, so the certificate and the chain come from
                // the same server.
                if (result && !m_downloadResult) {
                    m_presented = worker->peerCertificate();
                    m_presentedChain = worker->peerChain();
                }
                slotHandleDownLoadCertFile(result);
            },
            Qt::QueuedConnection);
        worker->start(QThread::InheritPriority);
        // Counting after start() is in order: results are queued to this thread and cannot lower
        // the count before the loop runs.
        ++m_downloadCount;
        workers.push_back(worker);
    }
    QEventLoop loop;
    QTimer timer;
    QTimer limit;
    bool result = false;
    // Success is tested before the count, so a last worker that succeeds still wins. With three
    // hosts, two failures leave the count at 1 and the wait goes on. Without hosts the first tick
    // ends it as failed.
    connect(&timer, &QTimer::timeout, &loop, [&]() {
        if (m_downloadResult) {
            qInfo() << "download Result -> " << true;
            result = true;
            loop.quit();
        } else if (m_downloadCount <= 0) {
            qInfo() << "download Result -> " << false;
            loop.quit();
        }
    });
    // Downloads still running at the limit end with the loop: their
    // workers are ended below.
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, [&]() {
        // Reads the flag again, so a success since the last tick is not lost.
        result = m_downloadResult;
        qInfo() << "download Result -> " << result << "at the limit of" << CERT_UPDATE_ATTEMPT_MS << "ms";
        loop.quit();
    });
    timer.start(kDownloadTickMs);
    limit.start(CERT_UPDATE_ATTEMPT_MS);
    m_attemptLoop = &loop;
    loop.exec();
    // The loop is a local object; clearing the pointer at once keeps closeEvent from reaching it
    // after it is gone.
    m_attemptLoop = nullptr;
    timer.stop();
    limit.stop();
    ++m_attempt;
    // Every worker is ended and joined before the package is read: no
    // download of this attempt writes it afterwards.
    for (DownLoadCertThread *worker : workers) {
        delete worker;
    }
    return result && !m_cancelled;
}

void CertUpdateDialog::slotHandleDownLoadCertFile(bool result)
{
    qInfo() << "slotHandleDownLoadCertFile";
    // A success stays: the failure of a slower worker only lowers the count.
    if (result) {
        m_downloadResult = true;
    }
    --m_downloadCount;
    qInfo() << "downLoadCount --> " << m_downloadCount;
}

// Takes the downloaded package through unpacking, the limits, the choice of certificates and the
// installation; true only when all of them succeed. It relies on m_presented and m_presentedChain
// from downLoadCertFile. Once unpacking has been tried, the package and the unpack folder are
// removed on each way out.
bool CertUpdateDialog::Unzipcertificate()
{
    qInfo() << " Unzipcertificate ";
    const QString package = DownLoadCertThread::targetPath();
    if (!QFileInfo(package).isFile()) {
        qInfo() << "curFileName is not exists";
        return false;
    }
    // A fresh, private unpack folder: nothing of an earlier run counts.
    const QString folder = UnpackFolder();
    // cleanPath drops the trailing '/'. With it, a link at this place would be resolved to the
    // folder it leads to, and RemovePath would not see the link.
    RemovePath(QDir::cleanPath(folder));
    if (!QDir().mkpath(folder)) {
        qWarning() << "cannot make the unpack folder";
        (void)CommenMethod::deleteFileFiter(package);
        return false;
    }
    // Narrowed to the owner before the first member is written.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString why;
    const bool unpacked = ca_package::Unpack(package, folder, &why);
    qInfo() << "unpack newCA.tgz, ret = " << unpacked << why;
    (void)CommenMethod::deleteFileFiter(package);
    if (!unpacked) {
        // A refused package may have left some members behind, so the folder goes here too.
        RemovePath(QDir::cleanPath(folder));
        return false;
    }
    // Bounds the size and the number of names before Choose reads the files.
    bool ok = CheckCertInfo(folder);
    if (ok) {
        QList<ca_package::Chosen> chosen;
        QStringList refused;
        // The verdict rests on the certificate the winning server presented; its chain only helps
        // to link that certificate to the package's CA certificates.
        ok = ca_package::Choose(folder, m_presented, m_presentedChain, &chosen, &why, &refused);
        for (const QString &r : refused) {
            qInfo() << "CA certificate left out:" << r;
        }
        if (ok) {
            ok = ca_package::Install(chosen, USER_CA_PATH, &why);
            for (const ca_package::Chosen &c : chosen) {
                qInfo() << "CA certificate installed:" << c.fingerprint;
            }
        }
        if (!ok) {
            qWarning() << "no CA certificate installed:" << why;
        }
    } else {
        qInfo() << "CheckCertInfo failed ";
    }
    RemovePath(QDir::cleanPath(folder));
    return ok;
}

bool CertUpdateDialog::CheckCertInfo(QString folder)
{
    QStringList names;
    collectFileNames(names, folder, QStringLiteral("*.pem"));
    const qint64 size = folderSize(folder);
    qInfo() << "CheckCertInfo =" << size << names;
    if (names.isEmpty()) {
        qInfo() << "Cert Files Size is empty ";
        return false;
    }
    // Exactly 104857600 bytes still pass; one more is refused.
    if (size > kMaxUnpackedBytes) {
        qInfo() << "Cert Size is TOO LARGE ";
        return false;
    }
    if (names.size() > kMaxFileNames) {
        qInfo() << "Cert Files Size is TOO Much ";
        return false;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The number of '/' in the relative path is the file's depth: "a.pem" has 0 and
        // "a/b/c.pem" has 2. Files with up to nine are read, and deeper ones are passed over
        // without failing the check.
        if (QDir(folder).relativeFilePath(path).count(QLatin1Char('/')) < kUnpackLevels) {
            (void)printCertInfo(path);
        }
    }
    return true;
}

// Writes to the log only. CheckCertInfo ignores the result, so a file without certificates does
// not fail the package here.
bool CertUpdateDialog::printCertInfo(QString path)
{
    // FixedString takes the path literally; otherwise characters such as '*' or '[' in a file name
    // could be read as a pattern.
    const QList<QSslCertificate> certs =
        QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    qInfo() << "certs size : " << certs.size();
    if (certs.isEmpty()) {
        return false;
    }
    for (const QSslCertificate &cert : certs) {
        qInfo() << "version" << cert.version();
        qInfo() << "md5" << cert.digest(QCryptographicHash::Md5).toHex();
        qInfo() << "effective" << cert.effectiveDate();
        qInfo() << "expiry" << cert.expiryDate();
        qInfo() << "serial" << cert.serialNumber();
        qInfo() << "self-signed" << cert.isSelfSigned();
    }
    return true;
}

// Appends to names without clearing it, and leaves out a name already there.
void CertUpdateDialog::collectFileNames(QStringList &names, QString folder, QString filter)
{
    (void)filter;  // every file name counts
    if (!QDir(folder).exists()) {
        return;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The bare name without its folder: "a/ca.pem" and "b/ca.pem" count as one.
        const QString name = it.fileName();
        if (!names.contains(name)) {
            names << name;
        }
    }
}

// Adds up the files of this folder, then calls itself for each subfolder. Links are skipped, so a
// link back to a parent cannot make the recursion endless. A folder that does not exist gives 0.
qint64 CertUpdateDialog::folderSize(QString folder)
{
    qint64 total = 0;
    QDir dir(folder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        total += file.size();
    }
    for (const QFileInfo &sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        total += folderSize(sub.absoluteFilePath());
    }
    return total;
}

void CertUpdateDialog::showUpdateFailed()
{
    auto *notice = new (std::nothrow) ReConfirmation(this, TIP_CERT_UPDATE_FAILED);
    if (notice == nullptr) {
        return;
    }
    QWidget *parent = parentWidget();
    // The parent is known only as a QWidget, so the signal is looked up at run time and connected
    // by name. When it fires, the notice closes and exec() below returns.
    if (parent != nullptr && parent->metaObject()->indexOfSignal("signalCloseWndows()") >= 0) {
        connect(parent, SIGNAL(signalCloseWndows()), notice, SLOT(close()));
    }
    // Lines up the lower right corners of the two boxes: a dialog at (100,100) with a 420 by 380
    // box and a notice of 300 by 200 give (220,280).
    notice->move(pos() + getBoxSize() - notice->getBoxSize());
    notice->resizeWindow();
    notice->showDialog();
    // Placed again, because resizing and showing may have changed the notice's box size.
    notice->move(pos() + getBoxSize() - notice->getBoxSize());
    notice->exec();
    delete notice;
}
