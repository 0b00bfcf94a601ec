/*
 * RichLabel, ScreenStatusNotifier and SecCertInfo: small classes that windows
 * share.
 */
#include "small_widgets.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSslCertificate>
#include <QTextCursor>

RichLabel::RichLabel(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenLinks(true);
    setOpenExternalLinks(true);
    setMinimumWidth(360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setCursor(Qt::ArrowCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("background:transparent"));
    // Must stay after setReadOnly(true), which sets interaction flags of its own. Without text
    // interaction nothing can be selected.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setMouseTracking(true);
    setAlignment(Qt::AlignTop);
    setObjectName(QStringLiteral("MyRichLabel"));
}

// The text browser's own handlers would follow the link; QTextEdit's do not.
void RichLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QTextEdit::mouseReleaseEvent(e);
    // Yields the text position nearest to the release point, in viewport coordinates. The signal
    // carries no address, so the receiver has to know what the link means.
    const QTextCursor cursor = cursorForPosition(e->localPos().toPoint());
    if (cursor.charFormat().isAnchor()) {
        emit signalRichTextClicked();
    }
}

void RichLabel::mouseMoveEvent(QMouseEvent *e)
{
    // Set on each move so that the pointer stays an arrow over links too.
    viewport()->setCursor(Qt::ArrowCursor);
    QTextEdit::mouseMoveEvent(e);
}

ScreenStatusNotifier::ScreenStatusNotifier() : QWidget(nullptr) {}

// Created on the first call and never deleted. As the object is a QWidget, that call must come
// from the GUI thread once the QApplication exists.
ScreenStatusNotifier *ScreenStatusNotifier::GetInstance()
{
    static ScreenStatusNotifier *const instance = new ScreenStatusNotifier();
    return instance;
}

void ScreenStatusNotifier::notifyScreenStatus(ShareAppScreenInfo info)
{
    emit screenStatusChange(info);
}

// Whole days until the certificate expires, rounded toward zero: 90000 seconds give 1. A result of
// 0 can mean no certificate, one not yet valid, or less than a day to or since expiry; one expired
// for longer gives a negative number.
int SecCertInfo::GetExpireDays() const
{
    const QDateTime now = QDateTime::currentDateTime();
    // FixedString takes the path literally, so wildcard characters in it match nothing else.
    const QList<QSslCertificate> certs =
        QSslCertificate::fromPath(m_certPath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    qInfo("Certs: %d", certs.size());
    if (certs.isEmpty()) {
        return 0;
    }
    // If the file holds several certificates, the first one alone decides.
    const QSslCertificate &cert = certs.first();
    if (now.secsTo(cert.effectiveDate()) > 0) {
        qWarning("Cert [%s] is ineffective !", qPrintable(m_certPath));
        return 0;
    }
    const qint64 seconds = now.secsTo(cert.expiryDate());
    if (seconds <= 0) {
        qWarning("Cert [%s] is expired !", qPrintable(m_certPath));
    }
    const int days = static_cast<int>(seconds / 86400);
    qInfo("Cert info: name [%s] expire [%d].", qPrintable(cert.subjectDisplayName()), days);
    return days;
}
