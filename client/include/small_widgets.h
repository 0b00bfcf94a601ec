/*
 * Small classes that windows share: RichLabel (a read-only rich-text label
 * that reports link clicks instead of following them), ScreenStatusNotifier
 * (the process-wide relay of screen changes) and SecCertInfo (days until a
 * certificate file's first certificate expires).
 */
#ifndef SMALL_WIDGETS_H
#define SMALL_WIDGETS_H

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include "qz_dialog.h"

class NUVI_API RichLabel : public QTextBrowser {
    Q_OBJECT
public:
    explicit RichLabel(QWidget *parent = nullptr);

signals:
    // A left click released on a link.
    void signalRichTextClicked();
    void anchorClicked(QUrl url);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
};

// One instance per process, created on the GUI thread at first use, never
// deleted. screenStatusChange is emitted on the reporting thread: receivers
// connect with Qt::QueuedConnection.
class NUVI_API ScreenStatusNotifier : public QWidget {
    Q_OBJECT
public:
    static ScreenStatusNotifier *GetInstance();
    void notifyScreenStatus(ShareAppScreenInfo info);

signals:
    void screenStatusChange(ShareAppScreenInfo info);

private:
    ScreenStatusNotifier();
};

class NUVI_API SecCertInfo {
public:
    explicit SecCertInfo(const QString &certPath = QString()) : m_certPath(certPath) {}

    // Whole days (toward zero) until the file's first PEM certificate
    // expires: 0 for no certificate or one not yet in effect, 0 or less for
    // an expired one.
    int GetExpireDays() const;

    QString m_certPath;
};

#endif /* SMALL_WIDGETS_H */
