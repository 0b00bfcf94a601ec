/*
 * Constants the graphical program's sources share: the application id, the
 * settings file names, the user's and the installation's folders and the
 * program's version. Each including source gets its own copies, built during
 * static initialisation ("home" is QDir::homePath() at that moment). The
 * installation folder is below the install root (PONTIVAR_INSTALL_ROOT_ENV,
 * default PONTIVAR_DEFAULT_INSTALL_ROOT), so tests and a staged tree use
 * their own.
 */
#ifndef APP_CONSTANTS_H
#define APP_CONSTANTS_H

#include <QDir>
#include <QString>

#include "share_service_controller.h"

#define CLIENT_VERSION "V7.06.1.51"
/* The title of a window whose form names none of its own. */
#define APP_PRODUCT_NAME "Pontivar"

namespace app_constants_detail {
inline QString InstallRoot()
{
    const QByteArray root = qgetenv(PONTIVAR_INSTALL_ROOT_ENV);
    return root.isEmpty() ? QStringLiteral(PONTIVAR_DEFAULT_INSTALL_ROOT) : QString::fromLocal8Bit(root);
}
}  // namespace app_constants_detail

static const QString APPLICATION_ID = QStringLiteral(PONTIVAR_APPLICATION_ID);
static const QString AP_CONFIG_FILE_NAME = QStringLiteral("APConfig.ini");
static const QString ZWU_CONFIG_FILE_NAME = QStringLiteral("ZWUConfig.ini");
static const QString USER_CONFIG_PATH = QDir::homePath() + "/.config/" + APPLICATION_ID + "/";
static const QString INSTALL_CONFIG_PATH = app_constants_detail::InstallRoot() + "/config/";
static const QString INSTALL_CONFIG_PATH_WITH_SEPARATOR = INSTALL_CONFIG_PATH + "/";
static const QString INSTALL_CA_PATH = INSTALL_CONFIG_PATH + "/ca/";
static const QString USER_CA_PATH = USER_CONFIG_PATH + "/ca/";

#endif /* APP_CONSTANTS_H */
