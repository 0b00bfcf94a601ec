/*
 * pontivar_client: the graphical program. main refuses a second instance,
 * installs the client log's message handler, makes the per-user folders,
 * loads the built-in style sheet, brings the share service up (which boots
 * the in-process services), loads the translation the settings choose,
 * builds the main window and runs the event loop. The client log is opened
 * before main, during static initialisation of the shell library.
 */
#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTranslator>

#include <malloc.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app_constants.h"
#include "client_log.h"
#include "config.h"
#include "main_window.h"
#include "notify_ui_event.h"
#include "os_timer.h"
#include "public_method.h"
#include "qtsingleapplication.h"
#include "share_event_handler.h"
#include "share_service_controller.h"

using device::nuvi::ShareServiceController;

namespace {

// The engine lists the desktop's monitors a moment after it starts; its
// first lists hold unlinked placeholders. The window waits for the linked
// ones (bounded) so that it opens on one monitor.
constexpr qint64 kScreensBoundMs = 1500;

std::vector<device::nuvi::ShareAppScreenInfo> WaitForLinkedScreens(device::nuvi::ShareServiceController *controller)
{
    std::vector<device::nuvi::ShareAppScreenInfo> screens;
    QElapsedTimer since;
    since.start();
    for (;;) {
        if (controller->GetScreenInfo(screens)) {
            for (const device::nuvi::ShareAppScreenInfo &screen : screens) {
                if (screen.linkState == 1) {
                    qInfo() << "screens listed after" << since.elapsed() << "ms";
                    return screens;
                }
            }
        } else {
            screens.clear();
        }
        if (since.elapsed() >= kScreensBoundMs) {
            qInfo() << "no linked screen listed in" << kScreensBoundMs << "ms";
            return screens;
        }
        QThread::msleep(10);
    }
}

// The bridge lives from InitPontivarSdk to the end of the process; the
// handler is never freed: the controller may call it until it is deleted.
std::shared_ptr<NotifyUIEvent> g_notifyUIEvent;
ShareEventHandler *g_shareEventHandler = nullptr;

constexpr int kActivateTimeoutMs = 5000;
constexpr int kOwnMappingBytes = 1 << 20;
constexpr int kWakeUpTimeoutMs = 10000;

bool initUserConfigDir(const QString &path)
{
    QDir dir(path);
    if (dir.exists()) {
        qInfo() << "Folder already exists.";
        return true;
    }
    if (!dir.mkpath(QStringLiteral("."))) {
        qWarning() << "Failed to create folder.";
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return true;
}

bool initUserCaPath(const QString &path)
{
    QDir dir(path);
    if (dir.exists()) {
        qInfo() << "CA folder already exists.";
        return true;
    }
    if (!dir.mkpath(QStringLiteral("."))) {
        qWarning() << "failed to create ca path";
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PublicMethod::copyFilesToPath(INSTALL_CA_PATH, path, QStringList{QStringLiteral("pem")}, 10, true);
    return true;
}

int InitPontivarSdk(ShareServiceController *controller)
{
    qInfo() << "InitPontivarSdk enter";
    device::nuvi::LogInfo logInfo;
    logInfo.logPath = LOG_DIR_PATH.toStdString();
    logInfo.logLevel = 4;
    logInfo.enable = true;
    (void)controller->SetLog(logInfo);

    AppInfo appInfo;
    const QByteArray host = QHostInfo::localHostName().toUtf8();
    if (host.isEmpty()) {
        appInfo.appId = "Pontivar Windows";
    } else {
        appInfo.appId = host.toStdString();
        qInfo() << "appInfo.appId:" << (host.left(host.size() / 2) + "***").constData();
    }
    appInfo.appParam = "1024";

    g_notifyUIEvent = std::make_shared<NotifyUIEvent>();
    QElapsedTimer clock;
    clock.start();
    g_shareEventHandler = new (std::nothrow) ShareEventHandler(g_notifyUIEvent.get(), controller);
    const int ret = g_shareEventHandler == nullptr ? -1 : controller->Create(appInfo, g_shareEventHandler);
    qInfo() << "Init sdk ret=" << ret << "init time =" << clock.elapsed();
    return ret;
}

int RunProgram(int argc, char **argv)
{
    (void)OsTmrManagerInit(0, 10000, 0);
    // No window of the program draws with OpenGL: raster windows spare the
    // first window's creation the loading of the GL integration and driver.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QtSingleApplication app(argc, argv, true);
    if (app.isRunning()) {
        app.sendMessage(QStringLiteral("activate_window"), kActivateTimeoutMs);
        return 0;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true\ndefault.info=true"));
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    qInstallMessageHandler(logMessageHandler);
    setLogFilePermission();
    QApplication::setQuitOnLastWindowClosed(false);
    qInfo() << QStringLiteral("<---------------------------------Date : %1,  Time : %2--------------------------------->")
                   .arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__));

    initUserConfigDir(USER_CONFIG_PATH);
    initUserCaPath(USER_CA_PATH);

    auto *styleFile = new QFile(QStringLiteral(":/qss/Pontivar.qss"));
    if (styleFile->open(QIODevice::ReadOnly)) {
        QString style = QString::fromLatin1(styleFile->readAll());
        style.replace(QStringLiteral("font-family:Microsoft YaHei UI;"), QStringLiteral("font-family:Noto Sans CJK SC;"));
        app.setStyleSheet(style);
        styleFile->close();
    }

    ShareServiceController *controller = ShareServiceController::GetInstance();
    if (InitPontivarSdk(controller) != 0) {
        delete styleFile;
        return 0;
    }

    auto *translator = new QTranslator();
    unsigned language = 2;
    if (Config::GetInstance()->getDataConfig().language == 1) {
        (void)translator->load(QStringLiteral(":/qm/Pontivar_zh_CN.qm"));
        language = 1;
    }
    QApplication::installTranslator(translator);

    if (app.sendMessage(QStringLiteral("Wake up!"), kWakeUpTimeoutMs)) {
        delete translator;
        delete styleFile;
        return 0;
    }
    qRegisterMetaType<uint32_t>("uint32_t");

    const std::vector<device::nuvi::ShareAppScreenInfo> screens = WaitForLinkedScreens(controller);
    auto *window = new MainWindow(controller, nullptr);
    window->takeScreens(screens);
    g_notifyUIEvent->setMainWindow(window);
    window->setNotifyBridge(g_notifyUIEvent.get());
    Config::GetInstance()->setCurrentLanguage(language);
    app.setActivationWindow(window, true);
    if (!window->checkPrivacyAndInit()) {
        qInfo() << "checkPrivacyAndInit is false";
        window->slotExit();
        delete window;
        delete translator;
        delete styleFile;
        return 0;
    }
    window->show();
    QObject::connect(&app, &QtSingleApplication::messageReceived, window, [window](const QString &) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
    const int code = QApplication::exec();
    qInfo() << "*------------------ main exit -----------------  return value :" << code;
    delete window;
    delete translator;
    delete styleFile;
    return code;
}

}  // namespace

// The share service's threads run to the end of the process: it ends once
// the application object is gone, without destroying the globals under them.
int main(int argc, char **argv)
{
    // Blocks of a megabyte and more (a share's pictures, encoder planes and
    // capture buffers, made at its start) are mapped for themselves and go
    // back to the system when freed, instead of staying in the heap of the
    // thread that freed them for a later share to grow past.
    (void)mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    endProcess(RunProgram(argc, argv));
}
