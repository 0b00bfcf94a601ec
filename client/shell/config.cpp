/*
 * Settings store. Reading follows one order for every key of APConfig.ini:
 * the user's file, else the installation's copy, else the built-in default;
 * "firstOpen" and [CertInfoManager] come from the user's file alone.
 * ZWUConfig.ini is read from the installation folder only. Six preferences
 * live in the share settings (PontivarInnerController); the store mirrors
 * them and moves values older installations kept in APConfig.ini into them.
 *
 * Saving writes a key only when its value differs from what the file was
 * last known to hold, so values taken from the installation's copy or from
 * the built-in defaults are never frozen into the user's file, and nothing
 * is rewritten when nothing changed. A failed write is logged and the key
 * stays pending for the next save.
 *
 * Qt's INI reader turns "@Variant(...)" values back into values through
 * QDataStream, which trusts the counts it reads: a damaged value can ask for
 * more memory than there is, and the program ends (when the value is read,
 * or when the file is written back, which reads every value). The store
 * writes no such value but date-times, so a file holding any other is
 * damaged: it is logged, read as if it were missing and never written, and
 * stays as it is.
 */
#include "config.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator64>
#include <QUrl>
#include <QtDebug>

#include "app_constants.h"
#include "nuvi_hex.h"
#include "pontivar_inner_controller.h"

namespace {

const char kSystemGroup[] = "SYSTEM";
const char kMultiScreenGroup[] = "MultiScreen";
const char kCertGroup[] = "CertInfoManager";
const char kZwuGroup[] = "ZWU";
const char kUuidGroup[] = "ApplicationId";
const char kUuidKey[] = "uuid";
const char kUuidFileName[] = "ApplicationId.ini";
const char kIniCodec[] = "UTF8";
const char kClientVersion[] = "0.0.0.0";
const int kUuidLength = 32;
const int kUuidParts = 4;
const int kUuidPartDigits = 8;
const quint32 kRandomBound = 1000000000u;

/* Untouched INI values of the migrated keys. */
const int kUntouchedLanguage = 0;
const unsigned int kUntouchedHardAccelerate = 1;
const bool kUntouchedAutoHide = true;
const unsigned int kUntouchedCloseButton = 0;
const unsigned int kUntouchedCursorChoice = 0;

const int kLanguageChinese = 1;
const int kLanguageEnglish = 2;

std::mutex g_instanceLock;

/* The user's value of key, else the installation's, else def. */
QVariant Layered(const QSettings &user, const QSettings &install, const QString &key, const QVariant &def)
{
    if (user.contains(key)) {
        return user.value(key);
    }
    if (install.contains(key)) {
        return install.value(key);
    }
    return def;
}

QDateTime LocalTime(int year, int month, int day, int hour)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0, 0), Qt::LocalTime);
}

/* A share setting's text as an unsigned decimal; empty or unparsable gives 0. */
unsigned int ShareNumber(ShareConfigId id)
{
    bool ok = false;
    unsigned int value = QString::fromStdString(PontivarInnerController::GetInstance()->GetShareConfig(id)).toUInt(&ok, 10);
    return ok ? value : 0u;
}

std::string ShareText(ShareConfigId id)
{
    return PontivarInnerController::GetInstance()->GetShareConfig(id);
}

/* Writes one share setting; a failure is logged under the caller's name. */
int WriteShare(const char *caller, ShareConfigId id, const QString &value)
{
    int res = PontivarInnerController::GetInstance()->SetShareConfig(id, value.toStdString());
    if (res != 0) {
        qWarning() << caller << "share setting" << static_cast<int>(id) << "not written, res =" << res;
    }
    return res;
}

/* The start of a date-time as Qt writes it: "@Variant(" and the type number
 * 16, four bytes, each escaped; the escape that follows is not a digit. */
const char kDateTimeVariant[] = "Variant(\\0\\0\\0\\x10";

/* Whether the escape at text[i] (a backslash) may give '@': a hexadecimal or
 * octal escape of that code (Qt reads their digits greedily), or '@' itself. */
bool EscapeMayGiveAt(const QByteArray &text, int i)
{
    if (i + 1 >= text.size()) {
        return false;
    }
    const char c = text.at(i + 1);
    unsigned value = 0;
    if (c == 'x') {
        for (int k = i + 2; k < text.size() && NuviHexDigit(text.at(k)) >= 0; ++k) {
            value = (value << 4) | static_cast<unsigned>(NuviHexDigit(text.at(k)));
        }
        return (value & 0xFFu) == '@';
    }
    if (c >= '0' && c <= '7') {
        for (int k = i + 1; k < text.size() && text.at(k) >= '0' && text.at(k) <= '7'; ++k) {
            value = (value << 3) | static_cast<unsigned>(text.at(k) - '0');
        }
        return (value & 0xFFu) == '@';
    }
    return c == '@';
}

/* Whether an element of a value may start at text[i] and turn into a value
 * that Qt rebuilds with QDataStream other than a date-time. Conservative:
 * spaces and quotes are skipped, an escape that may give '@' counts as one. */
bool MayHoldForeignVariant(const QByteArray &text, int i)
{
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t' || text.at(i) == '"')) {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    if (text.at(i) == '\\') {
        return EscapeMayGiveAt(text, i);
    }
    if (text.at(i) != '@' || (i + 1 < text.size() && text.at(i + 1) == '@')) {
        return false;  // "@@" stands for a text that starts with '@'
    }
    // The name after '@', up to '(': written plainly, or it may be anything.
    int k = i + 1;
    while (k < text.size() && text.at(k) != '(' && text.at(k) != '\n' && text.at(k) != ',') {
        if (text.at(k) == '\\' || text.at(k) == '"') {
            return true;
        }
        ++k;
    }
    if (text.mid(i + 1, k - i - 1) != "Variant") {
        return false;
    }
    const int after = i + 1 + static_cast<int>(sizeof(kDateTimeVariant) - 1);
    return !text.mid(i + 1).startsWith(kDateTimeVariant) || (after < text.size() && NuviHexDigit(text.at(after)) >= 0);
}

/* Whether a value of the line text[from, to) may hold one. Its elements
 * start at the line's start (a value may go on from the line before), after
 * any '=' up to the first one that no backslash escapes (where the key
 * ends), and after each ',' of the value outside quotes. */
bool LineMayHoldForeignVariant(const QByteArray &text, int from, int to)
{
    if (MayHoldForeignVariant(text, from)) {
        return true;
    }
    bool inValue = false;
    bool quoted = false;
    bool escaped = false;
    for (int i = from; i < to; ++i) {
        const char c = text.at(i);
        if (!inValue) {
            if (c == '=' && MayHoldForeignVariant(text, i + 1)) {
                return true;
            }
            inValue = c == '=' && !escaped;
            escaped = !escaped && c == '\\';
            continue;
        }
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted && MayHoldForeignVariant(text, i + 1)) {
            return true;
        }
    }
    return false;
}

/* path, or empty when the file holds a value Qt would rebuild with
 * QDataStream other than a date-time (logged under the caller's name). */
QString Checked(const QString &path, const char *caller)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return path;
    }
    const QByteArray text = file.readAll();
    for (int from = 0; from < text.size();) {
        int to = from;
        while (to < text.size() && text.at(to) != '\n' && text.at(to) != '\r') {
            ++to;
        }
        if (LineMayHoldForeignVariant(text, from, to)) {
            qWarning().noquote() << caller << path << "holds a damaged value; it is not used and left as it is";
            return QString();
        }
        from = to + 1;
    }
    return path;
}

/* Syncs s and reports whether the file really holds what was set. */
bool Synced(QSettings &s, const char *caller)
{
    s.sync();
    if (s.status() != QSettings::NoError) {
        qWarning().noquote() << caller << "writing" << s.fileName() << "failed, status" << static_cast<int>(s.status());
        return false;
    }
    return true;
}

/* One INI key that a save may write: changed against what the file was last
 * known to hold. */
struct SavedKey {
    const char *group;
    const char *name;
    bool changed;
    QVariant value;
};

enum class SaveResult { Nothing, Failed, Written };

/* Writes the changed keys into file; the file is not opened when none changed. */
template <size_t N>
SaveResult WriteChangedKeys(const QString &file, const SavedKey (&keys)[N], const char *caller)
{
    bool any = false;
    for (const SavedKey &k : keys) {
        any = any || k.changed;
    }
    if (!any) {
        return SaveResult::Nothing;
    }
    if (Checked(file, caller).isEmpty()) {
        return SaveResult::Failed;
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec(kIniCodec);
    for (const SavedKey &k : keys) {
        if (k.changed) {
            settings.beginGroup(k.group);
            settings.setValue(k.name, k.value);
            settings.endGroup();
        }
    }
    return Synced(settings, caller) ? SaveResult::Written : SaveResult::Failed;
}

/* Stores value into field under lock; true when it changed. */
template <typename T>
bool StoreIfChanged(std::mutex &lock, T &field, const T &value)
{
    std::lock_guard<std::mutex> guard(lock);
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

}  // namespace

Config *Config::s_instance = nullptr;

Config *Config::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (s_instance == nullptr) {
        s_instance = new Config();
    }
    return s_instance;
}

void Config::ReleaseInstance()
{
    Config *config = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        config = s_instance;
        s_instance = nullptr;
    }
    if (config != nullptr) {
        config->save();
        delete config;
    }
}

bool Config::isTranslucentSupported()
{
    return false;
}

Config::Config()
{
    init();
}

QString Config::userConfigFile() const
{
    return USER_CONFIG_PATH + AP_CONFIG_FILE_NAME;
}

QString Config::installConfigFile() const
{
    return INSTALL_CONFIG_PATH + AP_CONFIG_FILE_NAME;
}

QString Config::zwuConfigFile() const
{
    return INSTALL_CONFIG_PATH + "/" + ZWU_CONFIG_FILE_NAME;
}

QString Config::uuidFile() const
{
    return USER_CONFIG_PATH + "/" + kUuidFileName;
}

// ---- reading ----

void Config::init()
{
    initConfigData();
    initZwuData();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_savedConfig = m_dataConfig;
        m_savedState = m_stateData;
        m_savedCert = m_certInfo;
        m_savedZwu = m_zwuData;
    }
    initUUID();
    migrateConfigData();

    std::lock_guard<std::mutex> guard(m_lock);
    if (m_dataConfig.language == 0) {
        m_dataConfig.language = getSystemLanguage();
    }
    m_currentLanguage = 0;

    const ConfigData &data = m_dataConfig;
    qInfo() << "data.codemode = " << data.codemode;
    qInfo() << "data.helpTipsShow = " << data.helpTipsShow;
    qInfo() << "data.clientplay = " << data.clientplay;
    qInfo() << "data.closebutton = " << data.closebutton;
    qInfo() << "data.autohide = " << data.autohide;
    qInfo() << "data.language = " << data.language;
    qInfo() << "data.cursorChoice = " << data.cursorChoice;
    qInfo() << "data.clientVersion = " << data.clientVersion;
    qInfo() << "data.chooseScreen = " << data.chooseScreen;
    qInfo() << "data.ultrasound = " << data.ultrasound;
    qInfo() << "data.firstOpen = " << data.firstOpen;
}

void Config::initConfigData()
{
    const QString userPath = userConfigFile();
    const QString installPath = installConfigFile();
    if (!QFile::exists(userPath)) {
        qInfo().noquote() << userPath << "not exists";
    }
    if (!QFile::exists(installPath)) {
        qInfo().noquote() << installPath << "default file not exists";
    }
    QSettings user(Checked(userPath, "initConfigData"), QSettings::IniFormat);
    user.setIniCodec(kIniCodec);
    QSettings install(Checked(installPath, "initConfigData"), QSettings::IniFormat);
    install.setIniCodec(kIniCodec);

    user.beginGroup(kSystemGroup);
    install.beginGroup(kSystemGroup);
    readSystemGroup(user, install);
    user.endGroup();
    install.endGroup();

    std::lock_guard<std::mutex> guard(m_lock);
    user.beginGroup(kMultiScreenGroup);
    install.beginGroup(kMultiScreenGroup);
    m_dataConfig.chooseScreen = Layered(user, install, "screenchoice", 0).toUInt();
    user.endGroup();
    install.endGroup();

    user.beginGroup(kCertGroup);
    m_certInfo.certName = user.value("name", "").toString();
    m_certInfo.subjectDn = user.value("user", "GlobalSign").toString();
    m_certInfo.issuerDn = user.value("issuer", "GlobalSign").toString();
    m_certInfo.serialNumber = user.value("number", "").toString();
    m_certInfo.notBefore = user.value("begin", LocalTime(2009, 3, 18, 10)).toDateTime();
    m_certInfo.notAfter = user.value("end", LocalTime(2029, 3, 18, 10)).toDateTime();
    user.endGroup();
}

void Config::readSystemGroup(QSettings &user, QSettings &install)
{
    const unsigned int ultrasound = ShareNumber(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH);

    std::lock_guard<std::mutex> guard(m_lock);
    ConfigData &d = m_dataConfig;
    d.helpTipsShow = Layered(user, install, "help-tips-show", 0).toUInt();
    d.codemode = Layered(user, install, "defalut-codelen", 0).toUInt();
    d.clientplay = Layered(user, install, "default-pcmute", true).toBool();
    d.closebutton = Layered(user, install, "close-button-action", 0).toUInt();
    d.autohide = Layered(user, install, "hide-window-after-share", true).toBool();
    d.language = Layered(user, install, "default-language", 0).toInt();
    d.hardAccelerate = Layered(user, install, "enable-DataHardAccelerate", 1).toUInt();
    d.cursorChoice = Layered(user, install, "default-cursorChoice", 0).toUInt();
    d.tmsUrl = Layered(user, install, "tms-url", "").toString();
    d.tmsPort = Layered(user, install, "tms-port", "443").toString();
    d.supportUrl = Layered(user, install, "support-url", "").toString();
    d.userAgreedVersion = Layered(user, install, "user-agreed-version", "0.0.0.0").toString();
    d.firstOpen = user.value("firstOpen", true).toBool();
    m_stateData.upgradeChecked = Layered(user, install, "upgrade-checked", false).toBool();
    m_stateData.upgradeVersion = Layered(user, install, "upgrade-version", "0.0.0.0").toString();
    d.agreePrivacy = Layered(user, install, "agree-privacy", false).toBool();
    d.agreedVersion = Layered(user, install, "agreed-version", 0).toInt();
    d.clientVersion = kClientVersion;
    d.ultrasound = ultrasound;
}

void Config::initZwuData()
{
    const QString path = zwuConfigFile();
    if (!QFile::exists(path)) {
        qInfo().noquote() << path << "not exists";
    }
    QSettings zwu(Checked(path, "initZwuData"), QSettings::IniFormat);
    zwu.setIniCodec(kIniCodec);

    std::lock_guard<std::mutex> guard(m_lock);
    zwu.beginGroup(kSystemGroup);
    m_zwuData.upgradeUrl = zwu.value("upgrade-url", QUrl()).toUrl().toString();
    zwu.endGroup();
    zwu.beginGroup(kZwuGroup);
    m_zwuData.zwuAddress = zwu.value("zwu-address", "").toString();
    m_zwuData.zwuPort = zwu.value("zwu-port", ZWU_DEFAULT_PORT).toUInt();
    m_zwuData.zwuUnicode = zwu.value("zwu-unicode", "").toString();
    m_zwuData.zwuVersion = zwu.value("zwu-version", 0).toUInt();
    zwu.endGroup();
}

// ---- installation id ----

void Config::initUUID()
{
    QSettings ids(Checked(uuidFile(), "initUUID"), QSettings::IniFormat);
    ids.setIniCodec(kIniCodec);
    ids.beginGroup(kUuidGroup);
    const QString uuid = ids.value(kUuidKey, "").toString();
    ids.endGroup();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_dataConfig.uuid = uuid;
    }
    checkUUID();
}

void Config::checkUUID()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_dataConfig.uuid.isEmpty() && m_dataConfig.uuid.size() == kUuidLength) {
            return;
        }
    }
    const QString uuid = generateUUID();
    if (!uuid.isEmpty() && uuid.size() == kUuidLength) {
        setUUID(uuid);
        qInfo() << "UploadingLogsDialog::CheckUUID";
    }
}

QString Config::generateUUID()
{
    QString uuid;
    for (int i = 0; i < kUuidParts; ++i) {
        uuid += toHexString(generateRandom());
    }
    return uuid;
}

quint64 Config::generateRandom()
{
    QRandomGenerator64 generator = QRandomGenerator64::securelySeeded();
    return generator.bounded(kRandomBound);
}

QString Config::toHexString(quint64 value)
{
    return QStringLiteral("%1").arg(value, kUuidPartDigits, 16, QLatin1Char('0'));
}

void Config::setUUID(const QString &uuid)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_dataConfig.uuid == uuid) {
            return;
        }
        m_dataConfig.uuid = uuid;
    }
    saveUUID();
}

void Config::saveUUID()
{
    QString uuid;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        uuid = m_dataConfig.uuid;
    }
    (void)writeUUID(uuid);
}

bool Config::writeUUID(const QString &uuid)
{
    if (Checked(uuidFile(), "writeUUID").isEmpty()) {
        return false;
    }
    QSettings ids(uuidFile(), QSettings::IniFormat);
    ids.setIniCodec(kIniCodec);
    ids.beginGroup(kUuidGroup);
    ids.setValue(kUuidKey, uuid);
    ids.endGroup();
    return Synced(ids, "writeUUID");
}

// ---- migration into the share settings ----

/*
 * An INI key that still holds its untouched value leaves the share setting in
 * charge; any other value came from an older installation and moves into the
 * share setting. The INI key is reset only once the share setting holds the
 * value, so a refused or failed write loses nothing and is retried next start.
 */
void Config::migrateConfigData()
{
    ConfigData d;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        d = m_dataConfig;
    }

    if (d.language == kUntouchedLanguage) {
        if (ShareText(SHARE_CONFIG_LANGUAGE) == "0") {
            d.language = getSystemLanguage();
            qInfo() << "migrateConfigData GetShareConfig language = UNKNOWN, getLanguage =" << d.language;
            (void)WriteShare("migrateConfigData", SHARE_CONFIG_LANGUAGE, QString::number(d.language));
        } else {
            d.language = static_cast<int>(ShareNumber(SHARE_CONFIG_LANGUAGE));
        }
    } else if (WriteShare("migrateConfigData", SHARE_CONFIG_LANGUAGE, QString::number(d.language)) == 0) {
        (void)setSystemValue("default-language", "0");
    }

    if (d.hardAccelerate == kUntouchedHardAccelerate) {
        d.hardAccelerate = ShareNumber(SHARE_CONFIG_HARD_ACCELERATE);
    } else if (WriteShare("migrateConfigData", SHARE_CONFIG_HARD_ACCELERATE, QString::number(d.hardAccelerate)) == 0) {
        (void)setSystemValue("enable-DataHardAccelerate", "1");
    }

    if (d.autohide == kUntouchedAutoHide) {
        d.autohide = ShareText(SHARE_CONFIG_HIDE_WINDOW) == "1";
    } else if (WriteShare("migrateConfigData", SHARE_CONFIG_HIDE_WINDOW, "0") == 0) {
        (void)setSystemValue("hide-window-after-share", "1");
    }

    if (d.closebutton == kUntouchedCloseButton) {
        d.closebutton = ShareNumber(SHARE_CONFIG_CLOSE_BUTTON);
        qInfo() << "migrateConfigData GetShareConfig m_dataConfig.closebutton  =" << d.closebutton;
    } else if (WriteShare("migrateConfigData", SHARE_CONFIG_CLOSE_BUTTON, QString::number(d.closebutton)) == 0) {
        (void)setSystemValue("close-button-action", "0");
    }

    if (d.cursorChoice == kUntouchedCursorChoice) {
        d.cursorChoice = ShareNumber(SHARE_CONFIG_CURSOR_CHOICE);
    } else if (WriteShare("migrateConfigData", SHARE_CONFIG_CURSOR_CHOICE, QString::number(d.cursorChoice)) == 0) {
        (void)setSystemValue("default-cursorChoice", "0");
    }

    std::lock_guard<std::mutex> guard(m_lock);
    m_dataConfig.language = d.language;
    m_dataConfig.hardAccelerate = d.hardAccelerate;
    m_dataConfig.autohide = d.autohide;
    m_dataConfig.closebutton = d.closebutton;
    m_dataConfig.cursorChoice = d.cursorChoice;
}

int Config::getSystemLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty() && languages.first() == QLatin1String("zh-CN")) {
        return kLanguageChinese;
    }
    return kLanguageEnglish;
}

// ---- getters ----

ConfigData Config::getDataConfig() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dataConfig;
}

ZwuData Config::getZwuData() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_zwuData;
}

StateData Config::getStateData() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stateData;
}

QCertInfo Config::getCertInfo() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_certInfo;
}

bool Config::isUltrasoundOn() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dataConfig.ultrasound == 1;
}

bool Config::isFirstOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dataConfig.firstOpen;
}

unsigned int Config::getCurrentLanguage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_currentLanguage;
}

// ---- setters ----

void Config::setLanguage(int language)
{
    if (StoreIfChanged(m_lock, m_dataConfig.language, language)) {
        (void)WriteShare("setLanguage", SHARE_CONFIG_LANGUAGE, QString::number(language));
    }
}

void Config::setClosebutton(unsigned int closebutton)
{
    if (StoreIfChanged(m_lock, m_dataConfig.closebutton, closebutton)) {
        int res = WriteShare("setClosebutton", SHARE_CONFIG_CLOSE_BUTTON, QString::number(closebutton));
        qInfo() << "setClosebutton m_dataConfig.closebutton  =" << closebutton << "res =" << res;
    }
}

void Config::setAutoHide(bool autohide)
{
    if (StoreIfChanged(m_lock, m_dataConfig.autohide, autohide)) {
        (void)WriteShare("setAutoHide", SHARE_CONFIG_HIDE_WINDOW, autohide ? "1" : "0");
    }
}

void Config::setHardAccelerate(unsigned int hardAccelerate)
{
    if (StoreIfChanged(m_lock, m_dataConfig.hardAccelerate, hardAccelerate)) {
        int res = WriteShare("setHardAccelerate", SHARE_CONFIG_HARD_ACCELERATE, QString::number(hardAccelerate));
        qInfo() << "setHardAccelerate m_dataConfig.setHardAccelerate  =" << hardAccelerate << "res =" << res;
    }
}

void Config::setCursorChoice(unsigned int cursorChoice)
{
    if (StoreIfChanged(m_lock, m_dataConfig.cursorChoice, cursorChoice)) {
        (void)WriteShare("setCursorChoice", SHARE_CONFIG_CURSOR_CHOICE, QString::number(cursorChoice));
    }
}

void Config::setUltrasound(unsigned int ultrasound)
{
    if (StoreIfChanged(m_lock, m_dataConfig.ultrasound, ultrasound)) {
        (void)WriteShare("setUltrasound", SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, QString::number(ultrasound));
    }
}

void Config::setClientPlay(bool clientplay)
{
    if (StoreIfChanged(m_lock, m_dataConfig.clientplay, clientplay)) {
        saveConfigData();
    }
}

void Config::setChooseScreen(unsigned int chooseScreen)
{
    if (StoreIfChanged(m_lock, m_dataConfig.chooseScreen, chooseScreen)) {
        saveConfigData();
    }
}

void Config::setHelpTipsShow(unsigned int helpTipsShow)
{
    if (StoreIfChanged(m_lock, m_dataConfig.helpTipsShow, helpTipsShow)) {
        saveConfigData();
    }
}

void Config::setUpgradeVersion(const QString &upgradeVersion)
{
    if (StoreIfChanged(m_lock, m_stateData.upgradeVersion, upgradeVersion)) {
        saveConfigData();
    }
}

void Config::setUpgradeChecked(bool upgradeChecked)
{
    if (StoreIfChanged(m_lock, m_stateData.upgradeChecked, upgradeChecked)) {
        saveConfigData();
    }
}

void Config::setCertInfo(const QCertInfo &certInfo)
{
    if (StoreIfChanged(m_lock, m_certInfo, certInfo)) {
        saveConfigData();
    }
}

void Config::setFirstOpen(bool firstOpen)
{
    if (StoreIfChanged(m_lock, m_dataConfig.firstOpen, firstOpen)) {
        saveConfigData();
    }
}

void Config::setCodeList(const QStringList &codeList)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stateData.codeList = codeList;
}

void Config::setSupportDOVI(bool supportDOVI)
{
    (void)StoreIfChanged(m_lock, m_stateData.supportDOVI, supportDOVI);
}

void Config::setDOVISwitchStatus(bool doviSwitchOn)
{
    (void)StoreIfChanged(m_lock, m_stateData.doviSwitchOn, doviSwitchOn);
}

void Config::setConnected(bool connected)
{
    (void)StoreIfChanged(m_lock, m_stateData.connected, connected);
}

void Config::setCurrentLanguage(unsigned int currentLanguage)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_currentLanguage = currentLanguage;
}

bool Config::setSystemValue(const QString &key, const QVariant &value)
{
    if (Checked(userConfigFile(), "setSystemValue").isEmpty()) {
        return false;
    }
    QSettings user(userConfigFile(), QSettings::IniFormat);
    user.setIniCodec(kIniCodec);
    user.beginGroup(kSystemGroup);
    user.setValue(key, value);
    user.endGroup();
    return Synced(user, "setSystemValue");
}

// ---- saving ----

void Config::save()
{
    saveConfigData();
    saveZwuData();
}

void Config::saveConfigData()
{
    ConfigData d;
    StateData s;
    QCertInfo c;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        d = m_dataConfig;
        s = m_stateData;
        c = m_certInfo;
    }
    const ConfigData &od = m_savedConfig;
    const StateData &os = m_savedState;
    const QCertInfo &oc = m_savedCert;

    const SavedKey keys[] = {
        { kSystemGroup, "defalut-codelen", d.codemode != od.codemode, d.codemode },
        { kSystemGroup, "help-tips-show", d.helpTipsShow != od.helpTipsShow, d.helpTipsShow },
        { kSystemGroup, "default-pcmute", d.clientplay != od.clientplay, d.clientplay },
        { kSystemGroup, "tms-url", d.tmsUrl != od.tmsUrl, d.tmsUrl },
        { kSystemGroup, "tms-port", d.tmsPort != od.tmsPort, d.tmsPort },
        { kSystemGroup, "support-url", d.supportUrl != od.supportUrl, d.supportUrl },
        { kSystemGroup, "upgrade-checked", s.upgradeChecked != os.upgradeChecked, s.upgradeChecked },
        { kSystemGroup, "upgrade-version", s.upgradeVersion != os.upgradeVersion, s.upgradeVersion },
        { kMultiScreenGroup, "screenchoice", d.chooseScreen != od.chooseScreen, d.chooseScreen },
        { kCertGroup, "name", c.certName != oc.certName, c.certName },
        { kCertGroup, "user", c.subjectDn != oc.subjectDn, c.subjectDn },
        { kCertGroup, "issuer", c.issuerDn != oc.issuerDn, c.issuerDn },
        { kCertGroup, "number", c.serialNumber != oc.serialNumber, c.serialNumber },
        { kCertGroup, "begin", c.notBefore != oc.notBefore, c.notBefore },
        { kCertGroup, "end", c.notAfter != oc.notAfter, c.notAfter },
    };
    if (WriteChangedKeys(userConfigFile(), keys, "saveConfigData") != SaveResult::Written) {
        return;
    }
    m_savedConfig.codemode = d.codemode;
    m_savedConfig.helpTipsShow = d.helpTipsShow;
    m_savedConfig.clientplay = d.clientplay;
    m_savedConfig.tmsUrl = d.tmsUrl;
    m_savedConfig.tmsPort = d.tmsPort;
    m_savedConfig.supportUrl = d.supportUrl;
    m_savedConfig.chooseScreen = d.chooseScreen;
    m_savedState.upgradeChecked = s.upgradeChecked;
    m_savedState.upgradeVersion = s.upgradeVersion;
    m_savedCert = c;
}

void Config::saveZwuData()
{
    ZwuData z;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        z = m_zwuData;
    }
    const ZwuData &oz = m_savedZwu;
    const SavedKey keys[] = {
        { kSystemGroup, "upgrade-url", z.upgradeUrl != oz.upgradeUrl, z.upgradeUrl },
        { kZwuGroup, "zwu-address", z.zwuAddress != oz.zwuAddress, z.zwuAddress },
        { kZwuGroup, "zwu-port", z.zwuPort != oz.zwuPort, z.zwuPort },
        { kZwuGroup, "zwu-unicode", z.zwuUnicode != oz.zwuUnicode, z.zwuUnicode },
        { kZwuGroup, "zwu-version", z.zwuVersion != oz.zwuVersion, z.zwuVersion },
    };
    if (WriteChangedKeys(zwuConfigFile(), keys, "saveZwuData") == SaveResult::Written) {
        m_savedZwu = z;
    }
}
