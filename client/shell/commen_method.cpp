/*
 * CommenMethod: the scale rate of a window (its screen's logical DPI mapped
 * onto a short list of steps) and the helpers windows share: file removal,
 * the desktop's URL opener and the problem-report upload decision.
 */
#include "commen_method.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "public_method.h"

namespace {

// Probe points below this y are measured at this y instead.
constexpr int kRateProbeMaxY = 720;
constexpr double kBaseDpi = 96.0;

// Upper bounds (exclusive) of the DPI quotient and the rate below each.
struct RateStep {
    double below;
    double rate;
};
constexpr RateStep kRateSteps[] = {
    { 1.1, 1.0 }, { 1.4, 1.25 }, { 1.6, 1.5 }, { 1.8, 1.75 }, { 2.1, 2.0 },
    { 2.3, 2.25 }, { 2.8, 2.5 }, { 3.2, 3.0 },
};
constexpr double kTopRate = 3.5;

// UI languages for which the problem-report upload is offered; exact match.
const char *const kUploadLanguages[] = { "zh-CN", "zh-HK", "zh-MO", "zh-CHS", "zh-SG", "zh-TW", "zh-CHT" };

double RateForQuotient(double q)
{
    for (const RateStep &step : kRateSteps) {
        if (q < step.below) {
            return step.rate;
        }
    }
    return kTopRate;
}

}  // namespace

double CommenMethod::getCurrentRate(QWidget *w) const
{
    if (w == nullptr) {
        return m_currentRate;
    }
    QObject *rootObject = findRootDialog(w);
    QWidget *root = qobject_cast<QWidget *>(rootObject);
    if (root == nullptr) {
        root = w;
    }
    QPoint probe = m_rateByCenter ? root->geometry().center() : root->pos();
    if (probe.y() > kRateProbeMaxY) {
        probe.setY(kRateProbeMaxY);
    }
    QScreen *screen = QGuiApplication::screenAt(probe);
    if (screen == nullptr) {
        qInfo() << "screen is null pt= " << probe << ",parentWid=" << root->objectName();
        return m_currentRate;
    }
    return RateForQuotient(screen->logicalDotsPerInch() / kBaseDpi);
}

QObject *CommenMethod::findRootDialog(QObject *obj)
{
    for (QObject *o = obj; o != nullptr; o = o->parent()) {
        const QVariant mark = o->property("RootDialog");
        if (mark.isValid() && mark.toBool()) {
            return o;
        }
    }
    return obj;
}

bool CommenMethod::deleteFileFiter(const QString &path)
{
    if (path.isEmpty()) {
        qInfo() << "strPath isEmpty";
        return false;
    }
    const QFileInfo info(path);
    // A link is removed as a file: never what it points to.
    if (info.isSymLink()) {
        QFile::remove(path);
    } else if (info.isDir()) {
        QDir(path).removeRecursively();
    } else if (info.isFile()) {
        QFile::remove(path);
    }
    return true;
}

bool CommenMethod::openUrlAdapter(const QUrl &url)
{
    const bool opened = PublicMethod::ExecuteShellCmd(QStringLiteral("xdg-open"), QStringList{ url.toString() });
    qInfo().nospace() << "URL opened result: " << (opened ? "true" : "false");
    return opened;
}

void CommenMethod::asyncOpenUrl(const QUrl &url)
{
    const QUrl copy = url;
    QFuture<void> future = QtConcurrent::run([copy]() { CommenMethod::openUrlAdapter(copy); });
    auto *watcher = new QFutureWatcher<void>();
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher]() {
        qDebug() << "asyncOpenUrl Finished";
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

void CommenMethod::judgmentUploadingLogsUsable()
{
    const QTimeZone zone = QDateTime::currentDateTime().timeZone();
    const QLocale::Country country = zone.country();
    qInfo() << "country = " << static_cast<int>(country);
    if (country != QLocale::China) {
        m_uploadLogsUsable = 0;
        return;
    }
    const QString language = QLocale::system().uiLanguages().value(0);
    qInfo() << "Language  = " << language;
    m_uploadLogsUsable = 0;
    for (const char *offered : kUploadLanguages) {
        if (language == QLatin1String(offered)) {
            m_uploadLogsUsable = 1;
            break;
        }
    }
}

bool CommenMethod::isUploadingLogsUsable()
{
    if (m_uploadLogsUsable == -1) {
        judgmentUploadingLogsUsable();
    }
    return m_uploadLogsUsable != 0;
}
