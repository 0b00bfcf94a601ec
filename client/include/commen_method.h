/*
 * CommenMethod: second base of every window (QZDialog) and of the tray icon.
 * It holds the scale state (the rate a window last applied, and whether the
 * rate is measured at the window's centre) and the helpers windows share
 * outside the user interface: removing files, opening URLs with the desktop's
 * opener, and whether the problem-report upload is offered.
 *
 * No virtual operations: the class is a plain mix-in.
 */
#ifndef COMMEN_METHOD_H
#define COMMEN_METHOD_H

#include <QString>
#include <QUrl>

#include "nuvi_base.h"

class QObject;
class QWidget;

class NUVI_API CommenMethod {
public:
    CommenMethod() = default;
    ~CommenMethod() = default;

    // Scale rate of the window that holds w: its screen's logical DPI / 96,
    // stepped to 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 3.0 or 3.5.
    // m_currentRate when w is missing or no screen lies at the probe point.
    double getCurrentRate(QWidget *w) const;

    // Nearest of obj and its ancestors whose "RootDialog" property is true;
    // obj itself when there is none; nullptr for nullptr.
    static QObject *findRootDialog(QObject *obj);

    // Removes a folder with its contents, or a file. False only for an empty
    // path; failed removals are silent.
    static bool deleteFileFiter(const QString &path);

    // Runs "xdg-open" with the URL as its only argument (no shell) and waits
    // for it within the program runner's limits. Uses no object state. False
    // when no opener started or it failed.
    static bool openUrlAdapter(const QUrl &url);

    // openUrlAdapter on the global thread pool; returns at once. The object
    // may be destroyed before the opener ends.
    void asyncOpenUrl(const QUrl &url);

    // Judges once from the local time zone's country and the first UI
    // language; sets m_uploadLogsUsable to 0 or 1.
    void judgmentUploadingLogsUsable();

    // Whether the problem-report upload is offered; judged at the first call
    // and kept for the object's life.
    bool isUploadingLogsUsable();

    // -1 not judged yet, 0 upload not offered, 1 offered.
    int m_uploadLogsUsable = -1;
    // Measure the rate at the root window's centre instead of its corner; a
    // window that centres a child over itself sets it on the child.
    bool m_rateByCenter = false;
    // Rate applied by the last rescale; 0.0 before the first.
    double m_currentRate = 0.0;
};

#endif /* COMMEN_METHOD_H */
