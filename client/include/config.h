/*
 * The graphical program's settings store: one process-wide object that reads
 * the user's and the installation's APConfig.ini, the installation's
 * ZWUConfig.ini and the user's ApplicationId.ini at start, keeps the values in
 * memory and writes back on change. Six preferences belong to the share
 * settings of the configuration service (PontivarInnerController); the store
 * mirrors them and, once per start, moves values that older installations
 * kept in APConfig.ini into them.
 *
 * Created by the first GetInstance on the GUI thread, once the share service
 * runs; setters run on the GUI thread. Getters hand out copies and may be
 * called from worker threads; the records are guarded by the store's mutex.
 */
#ifndef CONFIG_H
#define CONFIG_H

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <mutex>

#include "nuvi_base.h"

/* Port of the lookup service when ZWUConfig.ini names an address but no
 * port: the HTTPS port, as the device service's "tms-port" default. */
#define ZWU_DEFAULT_PORT 443u

/* Client settings (APConfig.ini, share settings). */
struct ConfigData {
    bool clientplay = true;
    bool autohide = true;
    int language = 0;               /* 0 not decided, 1 Chinese, 2 English */
    unsigned int codemode = 0;
    unsigned int closebutton = 0;   /* 0 ask before exit, else hide to tray */
    unsigned int cursorChoice = 0;
    QString clientVersion;
    unsigned int chooseScreen = 0;
    unsigned int helpTipsShow = 0;
    unsigned int hardAccelerate = 1;
    QString uuid;                   /* 32 lower-case hex digits */
    QString tmsUrl;
    QString tmsPort;
    QString supportUrl;
    QString userAgreedVersion;
    bool agreePrivacy = false;
    unsigned int ultrasound = 0;    /* 1 ultrasonic discovery on */
    bool firstOpen = true;
    int agreedVersion = 0;
};

/* Lookup service settings (ZWUConfig.ini of the installation). */
struct ZwuData {
    QString upgradeUrl;
    QString zwuAddress;             /* empty: the lookup service is not used */
    unsigned int zwuPort = ZWU_DEFAULT_PORT;
    QString zwuUnicode;
    unsigned int zwuVersion = 0;
};

/* Run-time state; only upgradeVersion and upgradeChecked are stored. */
struct StateData {
    QStringList codeList;
    QString upgradeVersion;
    bool upgradeChecked = true;
    bool supportDOVI = false;
    bool doviSwitchOn = false;
    bool connected = false;
};

/* Stored CA certificate description ([CertInfoManager] of APConfig.ini). */
struct QCertInfo {
    QString certName;
    QString serialNumber;
    QString subjectDn;
    QString issuerDn;
    QDateTime notBefore;
    QDateTime notAfter;

    bool operator==(const QCertInfo &other) const
    {
        return certName == other.certName && serialNumber == other.serialNumber && subjectDn == other.subjectDn &&
               issuerDn == other.issuerDn && notBefore == other.notBefore && notAfter == other.notAfter;
    }
    bool operator!=(const QCertInfo &other) const { return !(*this == other); }
};

class NUVI_API Config {
public:
    /* The one store, made (and read) on the first call. */
    static Config *GetInstance();
    /* Saves and deletes the store when it exists. */
    static void ReleaseInstance();

    /* Whether windows may get a translucent background; false here. */
    static bool isTranslucentSupported();

    ConfigData getDataConfig() const;
    ZwuData getZwuData() const;
    StateData getStateData() const;
    QCertInfo getCertInfo() const;
    bool isUltrasoundOn() const;
    bool isFirstOpen() const;
    /* 1 when the Chinese translation was loaded at start, 2 otherwise, 0 before start-up set it. */
    unsigned int getCurrentLanguage() const;

    /* Share-mirrored preferences: written to the share settings on a change. */
    void setLanguage(int language);
    void setClosebutton(unsigned int closebutton);
    void setAutoHide(bool autohide);
    void setHardAccelerate(unsigned int hardAccelerate);
    void setCursorChoice(unsigned int cursorChoice);
    void setUltrasound(unsigned int ultrasound);

    /* APConfig.ini preferences: saved on a change. */
    void setClientPlay(bool clientplay);
    void setChooseScreen(unsigned int chooseScreen);
    void setHelpTipsShow(unsigned int helpTipsShow);
    void setUpgradeVersion(const QString &upgradeVersion);
    void setUpgradeChecked(bool upgradeChecked);
    void setCertInfo(const QCertInfo &certInfo);
    void setFirstOpen(bool firstOpen);

    /* Memory only. */
    void setCodeList(const QStringList &codeList);
    void setSupportDOVI(bool supportDOVI);
    void setDOVISwitchStatus(bool doviSwitchOn);
    void setConnected(bool connected);
    void setCurrentLanguage(unsigned int currentLanguage);

    /* Writes key into [SYSTEM] of the user's APConfig.ini; memory keeps its
     * value until the next start. False when the file could not be written. */
    bool setSystemValue(const QString &key, const QVariant &value);

    Config(const Config &) = delete;
    Config &operator=(const Config &) = delete;

private:
    Config();
    ~Config() = default;

    void init();
    void initConfigData();
    void readSystemGroup(QSettings &user, QSettings &install);
    void initZwuData();
    void initUUID();
    void checkUUID();
    QString generateUUID();
    quint64 generateRandom();
    QString toHexString(quint64 value);
    void setUUID(const QString &uuid);
    void saveUUID();
    bool writeUUID(const QString &uuid);
    void migrateConfigData();
    int getSystemLanguage();
    void save();
    void saveConfigData();
    void saveZwuData();

    QString userConfigFile() const;
    QString installConfigFile() const;
    QString zwuConfigFile() const;
    QString uuidFile() const;

    static Config *s_instance;

    mutable std::mutex m_lock;
    ConfigData m_dataConfig;        /* guarded by m_lock */
    ZwuData m_zwuData;              /* guarded by m_lock */
    StateData m_stateData;          /* guarded by m_lock */
    unsigned int m_currentLanguage = 0; /* guarded by m_lock */
    QCertInfo m_certInfo;           /* guarded by m_lock */

    /* What the files hold for the saved keys, so a save writes only the
     * keys that changed. GUI thread only. */
    ConfigData m_savedConfig;
    StateData m_savedState;
    QCertInfo m_savedCert;
    ZwuData m_savedZwu;
};

#endif /* CONFIG_H */
