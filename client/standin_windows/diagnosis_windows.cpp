/*
 * The stand-in log collection and certificate windows. The
 * message dialogs say plainly that their work is not available in this
 * build; the certificate prompt is complete: it shows the certificate,
 * records a trusted one by address and fingerprint, and asks the main
 * window to reconnect trusting it.
 */
#include "standin_box.h"
#include "diagnosis_windows.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTextStream>

#include "app_constants.h"

namespace {

// Pads with zeros, so year 2025, month 3, day 7 gives "2025/03/07". The numbers are not checked: a
// date that does not exist is still printed as it stands, while GetisOverdue() treats it as not
// valid.
QString DateText(const device::nuvi::CertTime &t)
{
    return QStringLiteral("%1/%2/%3")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'));
}

// Takes just the calendar day, so validity is compared by whole days. Numbers that form no real
// date, such as month 0, give an invalid QDate, which the caller has to test with isValid() before
// it compares.
QDate DateOf(const device::nuvi::CertTime &t)
{
    return QDate(t.year, t.month, t.day);
}


}  // namespace

// Builds the box with title, message and OK button in grid rows 0 to 2. A derived window that adds
// a row starts at row 3, as Upgradedialog does.
StandinMessageDialog::StandinMessageDialog(QWidget *parent, const QString &title) : QZDialog(parent)
{
    // m_box has no initial value; this call fills it in, so it has to come before anything that
    // takes m_box as its parent.
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setVerticalSpacing(12);
    m_title = new QLabel(title, m_box);
    m_title->setObjectName(QStringLiteral("labelTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size:16px;color:#333333;"));
    m_message = new QLabel(m_box);
    m_message->setObjectName(QStringLiteral("labelMessage"));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(320);
    m_message->setStyleSheet(QStringLiteral("font-size:14px;color:#666666;"));
    m_ok = new QPushButton(tr(" OK "), m_box);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    m_ok->setFixedSize(100, 32);
    inner->addWidget(m_title, 0, 0);
    inner->addWidget(m_message, 1, 0);
    inner->addWidget(m_ok, 2, 0, Qt::AlignRight);
    // A plain OK closes the box as accepted. A derived class that gives the button another job
    // must first drop this connection, or both run on one click.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    setWindowTitle(title);
    initWindowStyle(m_box, layout);
    // Runs after the children exist. A widget that a derived constructor adds later is not covered
    // and needs its own initWidgetScale() call.
    initScale();
}

StandinMessageDialog::~StandinMessageDialog() = default;

void StandinMessageDialog::setMessage(const QString &text)
{
    m_message->setText(text);
}

QString StandinMessageDialog::message() const
{
    return m_message->text();
}

// Set the message before calling this: the height is measured from the text the label holds at
// this moment, and a text set later may not fit.
void StandinMessageDialog::showDialog()
{
    // The box is sized to its contents once: a wrapped text claims the
    // height of all its lines, in its own font, at the narrowest width.
    m_message->ensurePolished();
    // A word-wrapped label has no fixed height of its own, so it is asked for the height at its
    // narrowest allowed width. That is the tallest case; a wider box needs no more lines.
    m_message->setMinimumHeight(m_message->heightForWidth(m_message->minimumWidth()));
    showFixedToBox(m_box, m_boxLayout);
}

// Builds the prompt with empty texts. SetCertInfo() fills in the certificate, GetisOverdue() then
// picks the headline, and showDialog() sizes the box to the result, so they are to be called in
// that order.
CertUpdateDialog::CertUpdateDialog(QWidget *parent) : QZDialog(parent)
{
    QGridLayout *layout = StandinBoxLayout(this, &m_box);
    auto *inner = new QGridLayout(m_box);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setVerticalSpacing(10);
    m_headline = new QLabel(m_box);
    m_headline->setObjectName(QStringLiteral("labelCertTips"));
    m_headline->setWordWrap(true);
    m_headline->setMinimumWidth(360);
    m_headline->setStyleSheet(QStringLiteral("font-size:16px;color:#333333;"));
    m_issuedTo = new QLabel(m_box);
    m_issuedTo->setObjectName(QStringLiteral("labelUser"));
    m_issuedBy = new QLabel(m_box);
    m_issuedBy->setObjectName(QStringLiteral("labelIssued"));
    m_validity = new QLabel(m_box);
    m_validity->setObjectName(QStringLiteral("labelValidity"));
    m_fingerprints = new QLabel(m_box);
    m_fingerprints->setObjectName(QStringLiteral("labelFingerprints"));
    // Lets the user select and copy the fingerprints to compare them with a value obtained
    // elsewhere.
    m_fingerprints->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until SetCertInfo() finds a different fingerprint on record for the same
    // address.
    m_fingerprints->hide();
    m_trust = new QPushButton(tr("Trust"), m_box);
    m_trust->setObjectName(QStringLiteral("pushButtonTrust"));
    m_trust->setFixedSize(100, 32);
    m_cancel = new QPushButton(tr("Cancel"), m_box);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_cancel->setFixedSize(100, 32);
    inner->addWidget(m_headline, 0, 0, 1, 2);
    inner->addWidget(new QLabel(tr("Server certificate information:"), m_box), 1, 0, 1, 2);
    inner->addWidget(m_issuedTo, 2, 0, 1, 2);
    inner->addWidget(m_issuedBy, 3, 0, 1, 2);
    inner->addWidget(m_validity, 4, 0, 1, 2);
    inner->addWidget(m_fingerprints, 5, 0, 1, 2);
    // Cancel is right-aligned in column 0 and Trust left-aligned in column 1, so the two meet in
    // the middle under texts that span both columns.
    inner->addWidget(m_cancel, 6, 0, Qt::AlignRight);
    inner->addWidget(m_trust, 6, 1, Qt::AlignLeft);
    connect(m_trust, &QPushButton::clicked, this, &CertUpdateDialog::on_pushButtonTrust_clicked);
    connect(m_cancel, &QPushButton::clicked, this, &CertUpdateDialog::on_pushButtonCancel_clicked);
    setWindowTitle(QStringLiteral("CertUpdateDialog"));
    initWindowStyle(m_box, layout);
    initScale();
}

CertUpdateDialog::~CertUpdateDialog() = default;

void CertUpdateDialog::setMode(unsigned mode)
{
    m_mode = mode;
}

void CertUpdateDialog::addHosts(const QStringList &addresses)
{
    m_hosts << addresses;
}

// Fills the prompt from the certificate and looks up whether its address was trusted with another
// fingerprint. Null changes nothing: texts and certificate of an earlier call stay in place.
void CertUpdateDialog::SetCertInfo(device::nuvi::CertInfo *cert)
{
    if (cert == nullptr) {
        qInfo() << "INFO is NULL ";
        return;
    }
    // A copy is kept because the Trust button uses the certificate later, when the caller's object
    // may be gone.
    m_cert = *cert;
    m_hasCert = true;
    m_issuedBy->setText(tr("Issued by: ") + QString::fromStdString(cert->issuer));
    m_issuedTo->setText(tr("Issued to:") + QString::fromStdString(cert->subject));
    m_validity->setText(QStringLiteral("%1 %2 %3 %4")
                            .arg(tr("From"), DateText(cert->validFrom), tr("to"), DateText(cert->validTo)));
    // An endpoint trusted before with another certificate: both are shown.
    m_pinned = pinnedFingerprint(*cert);
    if (!m_pinned.isEmpty()) {
        m_fingerprints->setText(tr("Trusted fingerprint:") + QLatin1Char('\n') + m_pinned + QLatin1Char('\n') +
                                tr("New fingerprint:") + QLatin1Char('\n') +
                                QString::fromStdString(cert->fingerprint));
        qInfo() << "the certificate of a trusted endpoint has changed";
    }
    // Set on each call, so a change notice from an earlier certificate disappears when the next
    // one has no differing record.
    m_fingerprints->setVisible(!m_pinned.isEmpty());
    qInfo() << "SetCertInfo, issuer:" << QString::fromStdString(cert->issuer);
}

// Chooses the headline. The return value says just that a certificate was given, not whether it
// has expired. The dates come from the argument but the changed-certificate case from m_pinned, so
// SetCertInfo() must have run first with the same certificate.
bool CertUpdateDialog::GetisOverdue(device::nuvi::CertInfo *cert)
{
    if (cert == nullptr) {
        qWarning() << "cert is null";
        return false;
    }
    const QDate today = QDate::currentDate();
    const QDate from = DateOf(cert->validFrom);
    const QDate to = DateOf(cert->validTo);
    // Both end days count as valid: with 2025/01/01 to 2025/12/31, the last day still passes and
    // 2026/01/01 does not. A period that has not begun, or a date that cannot be read, also leads
    // to the expired text.
    const bool valid = from.isValid() && to.isValid() && today >= from && today <= to;
    m_headline->setText(valid ? tr("Certificate Trust Authorization")
                              : tr("The security certificate of the connected server has expired.Are you sure you "
                                   "want to continue?"));
    // Comes last so that a changed certificate takes precedence over either text above, whatever
    // the dates say.
    if (!m_pinned.isEmpty()) {
        m_headline->setText(tr("The certificate of this endpoint has changed."));
    }
    return true;
}

// Reads the list afresh and returns the fingerprint of the first line that has this address but
// another fingerprint. A missing list or an unknown address gives an empty string, so an endpoint
// seen for the first time is not reported as changed.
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
    while (!in.atEnd()) {
        const QStringList words = in.readLine().split(QLatin1Char(' '));
        // Counted from the end because subject and issuer may contain spaces. "My Room Root CA
        // host1 AB12" splits into six words: the address is at index 4 and the fingerprint at
        // index 5.
        if (words.size() >= 2 && words.at(words.size() - 2) == address && words.last() != fingerprint) {
            return words.last();
        }
    }
    return QString();
}

QString CertUpdateDialog::fingerprints() const
{
    // Goes by m_pinned, not by the label, since a hidden label keeps the text of an earlier
    // certificate.
    return m_pinned.isEmpty() ? QString() : m_fingerprints->text();
}

QString CertUpdateDialog::trustListPath()
{
    // The file name is appended without a separator, so USER_CA_PATH has to end in one. Both
    // lookups and the Trust button use this path and must keep doing so to see the same records.
    return USER_CA_PATH + QStringLiteral("Cert.txt");
}

// Tells whether this very certificate is on record. A missing list, or a certificate lacking
// address or fingerprint, counts as not recorded. The comparison is exact, so a change in how
// fingerprints are written would make old records stop matching.
bool CertUpdateDialog::CheckCertInfoExists(device::nuvi::CertInfo *cert)
{
    if (cert == nullptr) {
        qWarning() << "cert is null";
        return false;
    }
    if (cert->fingerprint.empty() || cert->address.empty()) {
        return false;
    }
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
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList words = line.split(QLatin1Char(' '));
        // A line names the certificate by its endpoint address and its
        // fingerprint last; subject and issuer only describe it.
        if (words.size() >= 2 && words.at(words.size() - 2) == address && words.last() == fingerprint &&
            line.contains(subject) && line.contains(issuer)) {
            return true;
        }
    }
    return false;
}

void CertUpdateDialog::showDialog()
{
    // The texts change from one prompt to the next: the box takes the size
    // they need (the base dialog follows the box's size).
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Recomputes the layout now, so that the size hint below already reflects the new texts and
    // whether the fingerprint row is visible.
    if (m_box->layout() != nullptr) {
        m_box->layout()->activate();
    }
    m_box->resize(m_box->sizeHint());
    showFixedToBox(m_box, m_boxLayout);
}

QString CertUpdateDialog::issuedTo() const
{
    return m_issuedTo->text();
}

QString CertUpdateDialog::issuedBy() const
{
    return m_issuedBy->text();
}

QString CertUpdateDialog::validity() const
{
    return m_validity->text();
}

QString CertUpdateDialog::headline() const
{
    return m_headline->text();
}

// Rewrites the trust list with this certificate in place of older lines for its address, then asks
// the parent to reconnect. If the list cannot be saved, the prompt ends as rejected and no
// reconnection is requested.
void CertUpdateDialog::on_pushButtonTrust_clicked()
{
    qInfo() << "on_pushButtonTrust_clicked";
    // Without address and fingerprint the record could never be found again, as both lookups
    // refuse such a certificate.
    if (!m_hasCert || m_cert.fingerprint.empty() || m_cert.address.empty()) {
        reject();
        return;
    }
    // One certificate per endpoint address: the one trusted now replaces
    // any trusted before for the address.
    const QString address = QString::fromStdString(m_cert.address);
    // The block below closes the old list before the new one is committed; on Windows an open file
    // could not be replaced. If there is no list yet, nothing is kept and the first one is
    // created.
    QStringList kept;
    {
        QFile current(trustListPath());
        if (current.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&current);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                const QStringList words = line.split(QLatin1Char(' '));
                // Lines for other addresses, and lines too short to hold an address, are carried
                // over unchanged.
                if (!(words.size() >= 2 && words.at(words.size() - 2) == address)) {
                    kept << line;
                }
            }
        }
    }
    // Writes to a temporary file and replaces the list at commit(), so a failure part way leaves
    // the old records intact.
    QSaveFile file(trustListPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qInfo() << "open Trust file fail：" << file.errorString();
        reject();
        return;
    }
    QTextStream out(&file);
    for (const QString &line : kept) {
        out << line << '\n';
    }
    // Address and fingerprint must stay the last two words, because the readers find them by
    // position from the end.
    out << QString::fromStdString(m_cert.subject) << ' ' << QString::fromStdString(m_cert.issuer) << ' '
        << QString::fromStdString(m_cert.address) << ' ' << QString::fromStdString(m_cert.fingerprint) << '\n';
    // The stream has its own buffer; without the flush, commit() could store a list that lacks its
    // last lines.
    out.flush();
    if (!file.commit()) {
        qInfo() << "open Trust file fail：" << file.errorString();
        reject();
        return;
    }
    if (parentWidget() != nullptr) {
        // The slot is looked up by name at run time: renaming it or changing its parameter still
        // compiles, but the reconnection no longer happens. The call comes after the commit, so
        // the record is already on disk.
        QMetaObject::invokeMethod(parentWidget(), "slotReconnect", Q_ARG(bool, true));
    }
    accept();
}

void CertUpdateDialog::on_pushButtonCancel_clicked()
{
    reject();
}

void CertUpdateDialog::on_pushButtonExit_clicked()
{
    reject();
}
