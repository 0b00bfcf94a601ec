// Tests of the settings store against real files and a real configuration
// service. The store's folders come from HOME and the install root as they
// are when the program loads, so every case that makes a Config runs in a
// program of its own (this test program run again) whose HOME and install
// root are folders of the case's temporary tree; that program stages the
// configuration and log servers in-process and reads the share settings back
// from the configuration store with the sqlite3 tool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <stdlib.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_constants.h"
#include "config.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "pontivar_inner_controller.h"
#include "sdk_test_support.h"
#include "share_service_controller.h"
#include "test_home.h"

// Qt texts in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// Set in the program that runs one case: the case's temporary tree.
const char kRootEnv[] = "CONFIG_TEST_ROOT";
// A value a case hands to its own program.
const char kParamEnv[] = "CONFIG_TEST_PARAM";

// ---- Qt log capture (the program of one case) ----

std::mutex g_logLock;
QStringList g_log;  // guarded by g_logLock

// Installed by main as Qt's message handler in the program of one case. Qt calls it on whichever
// thread logs, hence the lock. Only the text is kept: level and source position are dropped and
// nothing is passed on to stderr.
void CaptureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.append(text);
}

// Counts lines that contain the text, not occurrences, so a line holding it twice counts once. The
// match is a plain substring: text ending in "= 1" also counts a line with "= 10".
int LogCount(const QString &what)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    int n = 0;
    for (const QString &line : g_log) {
        n += line.contains(what) ? 1 : 0;
    }
    return n;
}

// Call it just before the step under test. The cases compare LogCount with exact numbers, and
// lines from starting the services or from an earlier row would add to them.
void ClearLog()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.clear();
}

// ---- files ----

void WriteText(const QString &path, const QByteArray &text)
{
    // The ASSERT macros need a void function, and a failure here ends only WriteText: the calling
    // case goes on, with the failure recorded. mkpath also succeeds when the folder is already
    // there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // QFile::write returns the number of bytes taken, or -1 on an error, so this catches a short
    // write as well as a failed one.
    ASSERT_EQ(text.size(), f.write(text));
    // Qt's settings cache knows a file by size and time: give every write
    // its own time, so a rewrite of equal size within one tick is seen.
    static int writes = 0;
    // The buffered bytes must be in the file before its time is set. Left to the close at the end,
    // that write would replace the chosen time with the current one.
    ASSERT_TRUE(f.flush());
    // The stamp runs ahead of the clock by the number of writes so far: the first write of a
    // program gets now + 1 s, the third now + 3 s. Two writes within one second therefore still
    // lie about a second apart.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(++writes), QFileDevice::FileModificationTime));
}

// Raw bytes, not parsed settings, so that comments, key order and quoting count when a case checks
// that a file was left alone.
QByteArray ReadText(const QString &path)
{
    return QByteArray::fromStdString(ReadFile(path.toStdString()));
}

// Tells a missing key from an empty one, which IniValue followed by toString cannot: both give an
// empty text there.
bool IniHas(const QString &path, const QString &group, const QString &key)
{
    QSettings s(path, QSettings::IniFormat);
    s.setIniCodec("UTF8");
    s.beginGroup(group);
    return s.contains(key);
}

// Opens the file through a QSettings of its own, so the value comes from what is on disk and not
// from the fields a Config holds. A missing key gives an invalid QVariant, whose toString is
// empty.
QVariant IniValue(const QString &path, const QString &group, const QString &key)
{
    QSettings s(path, QSettings::IniFormat);
    s.setIniCodec("UTF8");
    s.beginGroup(group);
    return s.value(key);
}

// Keys of one group of an INI file.
QStringList IniKeys(const QString &path, const QString &group)
{
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(group);
    // childKeys lists only the keys directly in the group. Comparing the result with a list of one
    // name thus shows that the store wrote nothing else into that group.
    return s.childKeys();
}

// Starts the store afresh, as the next start of the program would.
Config *Restart()
{
    // Any Config pointer taken before this call is stale afterwards; callers must go on with the
    // returned one. Releasing is also the moment at which the store could still save, so a restart
    // exercises leaving as well as starting.
    Config::ReleaseInstance();
    return Config::GetInstance();
}

// Fixture of the store's cases. A case first calls InOwnProgram and returns if that is false, then
// StartServices, and only then touches Config or the share settings. Files are written while no
// Config exists, because the store reads them when it is made.
class ConfigStore : public ::testing::Test {
protected:
    // True in the program that runs the case; in the test program itself it
    // runs that program with HOME and the install root in a fresh tree (and
    // the extra environment), expects it to pass and returns false.
    bool InOwnProgram(const std::vector<std::pair<std::string, std::string>> &env = {})
    {
        // The variable marks the inner program. Without this test the inner program would start
        // yet another copy of itself, without end.
        if (getenv(kRootEnv) != nullptr) {
            // The path helpers below build on root_, so they give paths in the temporary tree only
            // after this line has run.
            root_ = getenv(kRootEnv);
            return true;
        }
        // Must outlive the inner program: tmp stays in scope until RunSelf has returned and the
        // status has been examined.
        TempDir tmp;
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns bool. A
        // failure is recorded and the run goes on.
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(tmp.file("home"))));
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(tmp.file("install/config"))));
        // HOME, the test home and the install root all point into the tree, and so does TMPDIR,
        // which puts temporary files made by the inner program there too.
        std::vector<std::pair<std::string, std::string>> all = {
            { kRootEnv, tmp.path() },
            { "HOME", tmp.file("home") },
            { TEST_HOME_ENV, tmp.file("home") },
            { PONTIVAR_INSTALL_ROOT_ENV, tmp.file("install") },
            { "TMPDIR", tmp.path() },
        };
        all.insert(all.end(), env.begin(), env.end());
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Builds for example --gtest_filter=ConfigStore.MemoryOnlyStateIsNeverStored, so the inner
        // program runs just the case that is running here. The names come from the running test,
        // so renaming a case needs no change here.
        const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        int status = gui_test::RunSelf({ filter }, all);
        // WIFEXITED comes first because a program ended by a signal, such as the alarm set in
        // StartServices, has no exit code to look at. The inner program prints its own failures;
        // here only the status is judged.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "case program status " << status;
        // False even when the inner program passed. It means that the work is done and the caller
        // must return at once, since HOME and the install root of this process are not the staged
        // ones.
        return false;
    }

    // Where the store looks for the user's files below HOME. Outside the inner program root_ is
    // empty and this would be an absolute path below /home, so use it only after InOwnProgram has
    // returned true.
    QString UserDir() const { return QString::fromStdString(root_) + "/home/.config/com.varnok.pontivar/"; }
    QString UserIni() const { return UserDir() + "APConfig.ini"; }
    QString UuidIni() const { return UserDir() + "ApplicationId.ini"; }
    QString InstallDir() const { return QString::fromStdString(root_) + "/install/config/"; }
    QString InstallIni() const { return InstallDir() + "APConfig.ini"; }
    QString ZwuIni() const { return InstallDir() + "ZWUConfig.ini"; }

    // Configuration and log servers of this program, in a folder of its own.
    void StartServices()
    {
        // Limits the whole case to 240 seconds. SIGALRM's default action ends the process, so a
        // hanging case shows up as a bad status in the outer program instead of blocking the test
        // run.
        alarm(240);
        services_.reset(new TempDir());
        sdk_test::StageRoots(*services_);
        // A fatal failure inside StageRoots ends only that helper. This check stops before
        // services are started on half-made folders; the cases repeat it after StartServices for
        // the same reason.
        ASSERT_FALSE(HasFatalFailure());
        sdk_test::StartServices(*services_, true);
    }

    // One key of the configuration store as the sqlite3 tool reads it.
    std::string Row(const std::string &db, const std::string &name)
    {
        // The query runs on a copy, so the sqlite3 tool neither opens nor locks the database the
        // running service is using. The copy is made anew on each call and is removed after the
        // query.
        const std::string copy = services_->file("peek.db");
        nuvi::testing::WriteFile(copy, ReadFile(db));
        // Names are compared in upper case: share.language is looked up as SHARE.LANGUAGE. The
        // cases can therefore use the mixed-case spelling.
        std::string out =
            nuvi::testing::SqliteQuery(copy, "SELECT value FROM Tblconfig WHERE name=upper('" + name + "');");
        (void)unlink(copy.c_str());
        return out;
    }
    ::testing::AssertionResult Stored(const std::string &name, const std::string &value)
    {
        // The service's store has two database files, and a setting counts as stored only when
        // both hold the value. Checking one alone would miss a value that did not reach the other.
        const std::string working = services_->file("store") + "/data/db/config_bak.db";
        const std::string master = services_->file("store") + "/data/db/config.db";
        // Polls, because the value need not be in both files when the setter returns. Both rows
        // are read in the same round, so they have to match together.
        if (WaitFor([&] { return Row(working, name) == value && Row(master, name) == value; })) {
            return ::testing::AssertionSuccess();
        }
        // The rows are read once more for the message, so it shows the state after the wait ran
        // out, which may be newer than the last round that was compared.
        return ::testing::AssertionFailure() << name << ": working " << Row(working, name) << ", master "
                                             << Row(master, name) << ", wanted " << value;
    }

    // Asks the controller in this process, while Stored looks at the database files. Use this one
    // for a value that should not have changed, since waiting for it would prove nothing.
    static std::string Share(ShareConfigId id) { return PontivarInnerController::GetInstance()->GetShareConfig(id); }
    // Writes the share setting past the Config object, whose fields stay as they were. Cases use
    // it to prepare a start and to play another writer. As in WriteText, a failed ASSERT ends only
    // this helper.
    static void SetShare(ShareConfigId id, const std::string &value)
    {
        ASSERT_EQ(0, PontivarInnerController::GetInstance()->SetShareConfig(id, value)) << value;
    }

    // Empty in the outer program; InOwnProgram fills it from the environment in the inner one.
    std::string root_;
    // Null until StartServices. It belongs to the fixture, so it goes when the case ends, which is
    // before main leaves.
    std::unique_ptr<TempDir> services_;
};

// The form of an id the store makes itself: 32 lower-case hexadecimal digits without dashes. An id
// found in a file is held only to the length, as the cases of the stored id show.
const QRegularExpression kUuidForm(QStringLiteral("^[0-9a-f]{32}$"));

// ---- first start, installation id ----

TEST_F(ConfigStore, FirstStartWithAnEmptyHomeTakesBuiltInDefaultsAndMakesAnId)
{
    // The locale is pinned because the undecided language is derived from it. With the caller's
    // own locale the expected language 2 could come out as 1.
    if (!InOwnProgram({ { "LC_ALL", "C" }, { "LANG", "C" }, { "LANGUAGE", "" } })) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    ClearLog();
    Config *config = Config::GetInstance();
    ASSERT_NE(nullptr, config);
    // A second call hands back the same object. Everything below relies on that when it mixes the
    // saved pointer with fresh GetInstance calls.
    EXPECT_EQ(config, Config::GetInstance());

    const ConfigData d = config->getDataConfig();
    EXPECT_TRUE(d.clientplay);
    EXPECT_TRUE(d.autohide);  // the shipped share setting "1"
    EXPECT_EQ(2, d.language); // undecided, from the C locale
    EXPECT_EQ(0u, d.codemode);
    EXPECT_EQ(0u, d.closebutton);
    EXPECT_EQ(0u, d.cursorChoice);
    EXPECT_EQ("0.0.0.0", d.clientVersion);
    EXPECT_EQ(0u, d.chooseScreen);
    EXPECT_EQ(0u, d.helpTipsShow);
    EXPECT_EQ(1u, d.hardAccelerate);
    EXPECT_EQ("", d.tmsUrl);
    EXPECT_EQ("443", d.tmsPort);
    EXPECT_EQ("", d.supportUrl);
    EXPECT_EQ("0.0.0.0", d.userAgreedVersion);
    EXPECT_FALSE(d.agreePrivacy);
    EXPECT_EQ(1u, d.ultrasound);
    EXPECT_TRUE(config->isUltrasoundOn());
    EXPECT_TRUE(d.firstOpen);
    EXPECT_TRUE(config->isFirstOpen());
    EXPECT_EQ(0, d.agreedVersion);
    // Not the same as d.language, which is 2 here: the current language is a separate value that
    // starts at 0 and changes through setCurrentLanguage.
    EXPECT_EQ(0u, config->getCurrentLanguage());

    const StateData s = config->getStateData();
    EXPECT_FALSE(s.upgradeChecked);
    EXPECT_EQ("0.0.0.0", s.upgradeVersion);
    EXPECT_TRUE(s.codeList.isEmpty());
    EXPECT_FALSE(s.supportDOVI);
    EXPECT_FALSE(s.doviSwitchOn);
    EXPECT_FALSE(s.connected);

    const QCertInfo c = config->getCertInfo();
    EXPECT_EQ("", c.certName);
    EXPECT_EQ("GlobalSign", c.subjectDn);
    EXPECT_EQ("GlobalSign", c.issuerDn);
    EXPECT_EQ("", c.serialNumber);
    // The built-in validity period is in local time, so the expected value is built with
    // Qt::LocalTime and the check holds in any time zone.
    EXPECT_EQ(QDateTime(QDate(2009, 3, 18), QTime(10, 0), Qt::LocalTime), c.notBefore);
    EXPECT_EQ(QDateTime(QDate(2029, 3, 18), QTime(10, 0), Qt::LocalTime), c.notAfter);

    const ZwuData z = config->getZwuData();
    EXPECT_EQ("", z.upgradeUrl);
    EXPECT_EQ("", z.zwuAddress);
    EXPECT_EQ(ZWU_DEFAULT_PORT, z.zwuPort);
    EXPECT_EQ("", z.zwuUnicode);
    EXPECT_EQ(0u, z.zwuVersion);

    // The undecided language went to the share setting.
    EXPECT_TRUE(Stored("share.language", "2"));

    // A new id, written for the next start.
    EXPECT_TRUE(kUuidForm.match(d.uuid).hasMatch()) << d.uuid.toStdString();
    // The file must hold the very id handed out. If it held another one, the next start would
    // present the installation under a different id.
    EXPECT_EQ(d.uuid, IniValue(UuidIni(), "ApplicationId", "uuid").toString());
    // Each message is expected exactly once, which also shows that the second GetInstance call
    // above read nothing again.
    EXPECT_EQ(1, LogCount("UploadingLogsDialog::CheckUUID"));
    EXPECT_EQ(1, LogCount(UserIni() + " not exists"));
    EXPECT_EQ(1, LogCount(InstallIni() + " default file not exists"));
    EXPECT_EQ(1, LogCount("ZWUConfig.ini not exists"));
    EXPECT_EQ(1, LogCount("data.language = "));
    // Reading wrote no settings file of its own.
    EXPECT_FALSE(QFile::exists(UserIni()));

    // The next start keeps the id and makes no new one; nothing changed, so
    // leaving wrote no settings file either.
    ClearLog();
    // Releases the first store before the second is made, so this covers leaving without a change
    // and then reading the id back.
    config = Restart();
    EXPECT_EQ(d.uuid, config->getDataConfig().uuid);
    EXPECT_EQ(0, LogCount("UploadingLogsDialog::CheckUUID"));
    Config::ReleaseInstance();
    EXPECT_FALSE(QFile::exists(UserIni()));
    EXPECT_FALSE(QFile::exists(ZwuIni()));
    EXPECT_FALSE(QFile::exists(InstallIni()));
}

TEST_F(ConfigStore, StoredIdIsKeptOnlyWithThirtyTwoCharacters)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char *stored;
        bool kept;
    };
    // Lengths 0, 31 and 33 lie around the accepted 32, and a text of 32 characters that are not
    // hexadecimal is accepted. A stricter check would give such installations a new id.
    const Case cases[] = {
        { "", false },
        { "0123456789abcdef0123456789abcde", false },    // 31
        { "0123456789abcdef0123456789abcdef0", false },  // 33
        { "ZZZZ-not-hex-but-32-characters!!", true },    // not examined
        { "00112233445566778899aabbccddeeff", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        Config::ReleaseInstance();
        // Written while no store exists, so the next GetInstance is the first to read it and
        // nothing written on release can overwrite it.
        WriteText(UuidIni(), QByteArray("[ApplicationId]\nuuid=") + c.stored + "\n");
        ClearLog();
        const QString uuid = Config::GetInstance()->getDataConfig().uuid;
        const QString inFile = IniValue(UuidIni(), "ApplicationId", "uuid").toString();
        if (c.kept) {
            EXPECT_EQ(QString(c.stored), uuid);
            EXPECT_EQ(0, LogCount("UploadingLogsDialog::CheckUUID"));
        } else {
            EXPECT_TRUE(kUuidForm.match(uuid).hasMatch()) << uuid.toStdString();
            EXPECT_EQ(1, LogCount("UploadingLogsDialog::CheckUUID"));
        }
        // Holds for both outcomes: a kept id stays in the file, and a replaced one overwrites the
        // unusable text, so that the next start finds 32 characters.
        EXPECT_EQ(uuid, inFile);
    }
    // Two fresh ids differ.
    Config::ReleaseInstance();
    // ASSERT matters here. If the file stayed, its id would be read back, and the comparison below
    // would no longer be between two fresh ids.
    ASSERT_TRUE(QFile::remove(UuidIni()));
    const QString first = Config::GetInstance()->getDataConfig().uuid;
    Config::ReleaseInstance();
    ASSERT_TRUE(QFile::remove(UuidIni()));
    EXPECT_NE(first, Config::GetInstance()->getDataConfig().uuid);
}

// ---- read order ----

// One key of APConfig.ini: the INI texts of the user's and the installation's
// files and the value each source yields, as the store shows it.
struct LayerCase {
    const char *group;
    const char *key;
    const char *user;
    const char *install;
    // The three expected values are compared through toString, so their QVariant types need not
    // match the field's type: "1443" stands for a text and 6u for a number, and both are compared
    // as text.
    QVariant builtIn;
    QVariant userValue;
    QVariant installValue;
    // Reads the field through the public getters, so a row also covers the way from the file's key
    // to the member that shows it.
    std::function<QVariant(Config *)> get;
};

const std::vector<LayerCase> &LayerCases()
{
    // Where the type allows, the three sources give three different values, so a read from the
    // wrong one is seen: help-tips-show is 3, 4 or 0. A bool row can only tell a file from the
    // built-in value. In the rows that ignore the installation, installValue equals builtIn
    // although the install text differs.
    static const std::vector<LayerCase> cases = {
        { "SYSTEM", "help-tips-show", "3", "4", 0u, 3u, 4u,
          [](Config *c) { return QVariant(c->getDataConfig().helpTipsShow); } },
        { "SYSTEM", "defalut-codelen", "6", "8", 0u, 6u, 8u,
          [](Config *c) { return QVariant(c->getDataConfig().codemode); } },
        { "SYSTEM", "default-pcmute", "false", "false", true, false, false,
          [](Config *c) { return QVariant(c->getDataConfig().clientplay); } },
        { "SYSTEM", "tms-url", "tms.user.example", "tms.install.example", "", "tms.user.example",
          "tms.install.example", [](Config *c) { return QVariant(c->getDataConfig().tmsUrl); } },
        { "SYSTEM", "tms-port", "1443", "8443", "443", "1443", "8443",
          [](Config *c) { return QVariant(c->getDataConfig().tmsPort); } },
        { "SYSTEM", "support-url", "https://user.example/s", "https://install.example/s", "",
          "https://user.example/s", "https://install.example/s",
          [](Config *c) { return QVariant(c->getDataConfig().supportUrl); } },
        { "SYSTEM", "user-agreed-version", "V7.06.1.50", "V7.06.1.49", "0.0.0.0", "V7.06.1.50", "V7.06.1.49",
          [](Config *c) { return QVariant(c->getDataConfig().userAgreedVersion); } },
        { "SYSTEM", "upgrade-checked", "true", "true", false, true, true,
          [](Config *c) { return QVariant(c->getStateData().upgradeChecked); } },
        { "SYSTEM", "upgrade-version", "V8.0.0.1", "V8.0.0.0", "0.0.0.0", "V8.0.0.1", "V8.0.0.0",
          [](Config *c) { return QVariant(c->getStateData().upgradeVersion); } },
        { "SYSTEM", "agree-privacy", "true", "true", false, true, true,
          [](Config *c) { return QVariant(c->getDataConfig().agreePrivacy); } },
        { "SYSTEM", "agreed-version", "2", "3", 0, 2, 3,
          [](Config *c) { return QVariant(c->getDataConfig().agreedVersion); } },
        { "MultiScreen", "screenchoice", "1", "2", 0u, 1u, 2u,
          [](Config *c) { return QVariant(c->getDataConfig().chooseScreen); } },
        // The user's file alone: the installation's copy is never asked.
        { "SYSTEM", "firstOpen", "false", "false", true, false, true,
          [](Config *c) { return QVariant(c->isFirstOpen()); } },
        { "CertInfoManager", "name", "user.pem", "install.pem", "", "user.pem", "",
          [](Config *c) { return QVariant(c->getCertInfo().certName); } },
        { "CertInfoManager", "user", "CN=user", "CN=install", "GlobalSign", "CN=user", "GlobalSign",
          [](Config *c) { return QVariant(c->getCertInfo().subjectDn); } },
        { "CertInfoManager", "issuer", "CN=ca", "CN=install", "GlobalSign", "CN=ca", "GlobalSign",
          [](Config *c) { return QVariant(c->getCertInfo().issuerDn); } },
        { "CertInfoManager", "number", "0a:0b", "0c:0d", "", "0a:0b", "",
          [](Config *c) { return QVariant(c->getCertInfo().serialNumber); } },
    };
    return cases;
}

// The INI text of every case's key, from the user's or the installation's column.
QByteArray LayerFile(bool user)
{
    QByteArray text;
    // Only these groups are written. A row added to LayerCases with another group needs its name
    // here too, or its key would be in neither file and the row would fail.
    for (const QString g : { "SYSTEM", "MultiScreen", "CertInfoManager" }) {
        text += "[" + g.toUtf8() + "]\n";
        for (const LayerCase &c : LayerCases()) {
            // Collects the keys of a group under one header, whatever the order of the rows.
            if (g == c.group) {
                text += QByteArray(c.key) + "=" + (user ? c.user : c.install) + "\n";
            }
        }
    }
    return text;
}

TEST_F(ConfigStore, EachKeyIsReadFromTheUserThenTheInstallationThenBuiltIn)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    struct Stage {
        const char *name;
        bool userFile;
        bool installFile;
    };
    // Takes the sources away one after the other, from the strongest to the weakest, so each stage
    // uncovers the next source.
    const Stage stages[] = {
        { "both files", true, true },
        { "installation copy only", false, true },
        { "no file", false, false },
    };
    for (const Stage &st : stages) {
        SCOPED_TRACE(st.name);
        // Release first, then remove: a store that saved on leaving would otherwise put the file
        // back after its removal.
        Config::ReleaseInstance();
        QFile::remove(UserIni());
        QFile::remove(InstallIni());
        if (st.userFile) {
            WriteText(UserIni(), LayerFile(true));
        }
        if (st.installFile) {
            WriteText(InstallIni(), LayerFile(false));
        }
        Config *config = Config::GetInstance();
        for (const LayerCase &c : LayerCases()) {
            // help-tips-show should give 3, then 4, then 0 over the three stages. firstOpen gives
            // false, then true, then true, since the installation's false is not used.
            const QVariant want = st.userFile ? c.userValue : (st.installFile ? c.installValue : c.builtIn);
            EXPECT_EQ(want.toString(), c.get(config).toString()) << c.key;
        }
    }
}

TEST_F(ConfigStore, CertificateDatesAndMalformedFilesAreRead)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // Dates as a settings file holds them.
    WriteText(UserIni(), "[CertInfoManager]\nbegin=2024-01-02T03:04:05\nend=2034-05-06T07:08:09\n");
    // The dates stand in the file as plain ISO text without a zone, and are expected as local
    // times like the ones built below.
    QCertInfo c = Config::GetInstance()->getCertInfo();
    EXPECT_EQ(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), c.notBefore);
    EXPECT_EQ(QDateTime(QDate(2034, 5, 6), QTime(7, 8, 9)), c.notAfter);

    // Broken files: what can be read is read, the rest takes the next source.
    struct Case {
        const char *name;
        QByteArray text;
        QString tmsPort;
        unsigned screen;
    };
    // A key without "=" has no value to take, and a key above the first header does not belong to
    // SYSTEM or MultiScreen, so both leave the defaults. The binary row passes its length because
    // the text starts with a zero byte, at which a C string would end. "two" converts to 0. The
    // long value is 1 << 20 = 1048576 digits; it must arrive whole, and the group after it must
    // still be read.
    const Case cases[] = {
        { "truncated line", "[SYSTEM]\ntms-port", "443", 0 },
        { "key outside any group", "tms-port=1\nscreenchoice=2\n", "443", 0 },
        { "binary bytes", QByteArray("\x00\xff\xfe[\x01\n=\n\x80", 9), "443", 0 },
        { "number that is no number", "[MultiScreen]\nscreenchoice=two\n", "443", 0 },
        { "oversized value", "[SYSTEM]\ntms-port=" + QByteArray(1 << 20, '7') + "\n[MultiScreen]\nscreenchoice=1\n",
          QString(1 << 20, '7'), 1 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Config::ReleaseInstance();
        WriteText(UserIni(), k.text);
        Config *config = Config::GetInstance();
        EXPECT_EQ(k.tmsPort, config->getDataConfig().tmsPort);
        EXPECT_EQ(k.screen, config->getDataConfig().chooseScreen);
        // None of the texts has a certificate group, so this value must remain the built-in one,
        // whatever is wrong with the rest of the file.
        EXPECT_EQ("GlobalSign", config->getCertInfo().issuerDn);
    }
}

// Qt rebuilds "@Variant(...)" values with QDataStream, which trusts the
// counts it reads: a file holding a value other than a date-time is damaged.
// It is read as if missing, never written, and stays byte for byte.
TEST_F(ConfigStore, AFileWithADamagedValueIsNotUsedAndLeftAsItIs)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // Makes the three sources distinguishable: 9443 would come from the damaged user's file, 8443
    // comes from here and 443 would be the built-in port.
    WriteText(InstallIni(), "[SYSTEM]\ntms-port=8443\n");
    struct Case {
        const char *name;
        QByteArray value;
    };
    // The doubled backslashes are for C++; the file holds single ones, which are the INI format's
    // own escapes. The three spellings differ as text but lead to the same kind of value, so
    // looking for a plain "@Variant(" at the start of a value is not enough.
    const Case cases[] = {
        { "list of 2^32 - 1 values", "@Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xff)" },
        { "'@' written as an escape", "\"\\x40Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xff)\"" },
        { "in a list", "a, @Variant(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xff)" },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Config::ReleaseInstance();
        // The damaged value sits in a group and key the store has no use for, next to a readable
        // tms-port. One such value anywhere still makes the whole file unused.
        const QByteArray user = "[SYSTEM]\ntms-port=9443\n[Other]\nx=" + k.value + "\n";
        WriteText(UserIni(), user);
        WriteText(UuidIni(), "[ApplicationId]\nuuid=" + k.value + "\n");
        ClearLog();
        Config *config = Config::GetInstance();
        EXPECT_EQ("8443", config->getDataConfig().tmsPort);
        // With its file unusable the store makes a new id, and that id lives in memory only, as
        // the unchanged file below shows.
        EXPECT_TRUE(kUuidForm.match(config->getDataConfig().uuid).hasMatch());
        EXPECT_EQ(1, LogCount("initConfigData " + UserIni() + " holds a damaged value"));
        EXPECT_EQ(2, LogCount("ApplicationId.ini holds a damaged value"));  // read, and the new id not written
        // Tries the ways into the file in turn: a saving setter, a direct write that reports its
        // result, and the release that follows. The byte comparison afterwards covers them all.
        config->setChooseScreen(3);
        EXPECT_FALSE(config->setSystemValue("agree-privacy", true));
        Config::ReleaseInstance();
        EXPECT_EQ(user, ReadText(UserIni()));
        EXPECT_EQ("[ApplicationId]\nuuid=" + k.value + "\n", ReadText(UuidIni()));
    }
}

// ---- migration into the share settings ----

struct MigrationCase {
    const char *key;        // APConfig.ini [SYSTEM]
    const char *old;        // its value from an older installation
    const char *untouched;  // what the migration resets it to
    ShareConfigId id;
    const char *shareKey;
    const char *shareValue; // what the share setting then holds
    const char *shipped;    // the share setting before the row
    std::function<QVariant(const ConfigData &)> field;
    QVariant fieldValue;    // the field, this start and the next
};

const std::vector<MigrationCase> &MigrationCases()
{
    // In each row old differs from untouched, or there would be nothing to migrate, and shareValue
    // differs from shipped, so finding it proves a write. The text form can change on the way:
    // hide-window-after-share=false becomes "0" in the share setting, and the INI key is reset to
    // "1".
    static const std::vector<MigrationCase> cases = {
        { "default-language", "2", "0", SHARE_CONFIG_LANGUAGE, "share.language", "2", "1",
          [](const ConfigData &d) { return QVariant(d.language); }, 2 },
        { "enable-DataHardAccelerate", "0", "1", SHARE_CONFIG_HARD_ACCELERATE, "share.dataHardAccelerate", "0", "1",
          [](const ConfigData &d) { return QVariant(d.hardAccelerate); }, 0u },
        { "hide-window-after-share", "false", "1", SHARE_CONFIG_HIDE_WINDOW, "share.hide.window", "0", "1",
          [](const ConfigData &d) { return QVariant(d.autohide); }, false },
        { "close-button-action", "1", "0", SHARE_CONFIG_CLOSE_BUTTON, "share.close.button", "1", "0",
          [](const ConfigData &d) { return QVariant(d.closebutton); }, 1u },
        { "default-cursorChoice", "1", "0", SHARE_CONFIG_CURSOR_CHOICE, "share.cursorChoice", "1", "0",
          [](const ConfigData &d) { return QVariant(d.cursorChoice); }, 1u },
    };
    return cases;
}

TEST_F(ConfigStore, OldIniValuesMoveIntoTheShareSettingsOnce)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // The language share setting is decided, so an untouched language reads it.
    SetShare(SHARE_CONFIG_LANGUAGE, "1");
    struct Source {
        const char *name;
        bool user;
    };
    // Runs all rows twice, since the old value may be in either file but the reset can only go to
    // the user's.
    for (const Source src : { Source{ "user's file", true }, Source{ "installation's copy", false } }) {
        for (const MigrationCase &c : MigrationCases()) {
            SCOPED_TRACE(std::string(src.name) + ": " + c.key);
            Config::ReleaseInstance();
            QFile::remove(UserIni());
            QFile::remove(InstallIni());
            // The file holds this one key, so the other migrated settings count as untouched and
            // do not interfere with the row.
            WriteText(src.user ? UserIni() : InstallIni(), QByteArray("[SYSTEM]\n") + c.key + "=" + c.old + "\n");

            Config *config = Config::GetInstance();
            EXPECT_EQ(c.fieldValue.toString(), c.field(config->getDataConfig()).toString());
            EXPECT_TRUE(Stored(c.shareKey, c.shareValue));
            // The user's file now holds the untouched value; the installation's copy is left alone.
            EXPECT_EQ(c.untouched, IniValue(UserIni(), "SYSTEM", c.key).toString());
            // The reset value in the user's file is read before the installation's copy. That
            // keeps the old value, which stays here, from being migrated again.
            if (!src.user) {
                EXPECT_EQ(c.old, IniValue(InstallIni(), "SYSTEM", c.key).toString());
            }

            // The next start takes the value from the share setting.
            if (src.user) {
                // By now the INI file says untouched, so the field can be right only if this start
                // read the share setting.
                config = Restart();
                EXPECT_EQ(c.fieldValue.toString(), c.field(config->getDataConfig()).toString());
                EXPECT_EQ(c.untouched, IniValue(UserIni(), "SYSTEM", c.key).toString());
            }
            // Back to the shipped state for the next row.
            Config::ReleaseInstance();
            // Done with no store alive, so no Config holds the previous value. Without it the next
            // round would find the share value already in place, and Stored would pass without a
            // migration.
            SetShare(c.id, c.shipped);
        }
    }
}

TEST_F(ConfigStore, UntouchedIniValuesReadTheShareSettings)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // Every untouched INI value, written out as a migrated file holds them.
    WriteText(UserIni(),
              "[SYSTEM]\ndefault-language=0\nenable-DataHardAccelerate=1\nhide-window-after-share=1\n"
              "close-button-action=0\ndefault-cursorChoice=0\n");
    // Taken before the first start, so the comparison at the end of each round covers what both
    // starts do to the file.
    const QByteArray before = ReadText(UserIni());
    struct Case {
        const char *language, *hard, *hide, *close, *cursor, *ultrasound;
        int wantLanguage;
        unsigned wantHard;
        bool wantHide;
        unsigned wantClose, wantCursor, wantUltrasound;
    };
    // The second row is the opposite of the first in every column, so a field that ignored its
    // share setting and kept a constant would fail in one of the two. A hide value of "0" must
    // arrive as false.
    const Case cases[] = {
        { "1", "0", "0", "1", "1", "0", 1, 0, false, 1, 1, 0 },
        { "2", "1", "1", "0", "0", "1", 2, 1, true, 0, 0, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        Config::ReleaseInstance();
        // Set after the release and before the next GetInstance: a start reads the share settings,
        // and a running store would not notice the change.
        SetShare(SHARE_CONFIG_LANGUAGE, c.language);
        SetShare(SHARE_CONFIG_HARD_ACCELERATE, c.hard);
        SetShare(SHARE_CONFIG_HIDE_WINDOW, c.hide);
        SetShare(SHARE_CONFIG_CLOSE_BUTTON, c.close);
        SetShare(SHARE_CONFIG_CURSOR_CHOICE, c.cursor);
        SetShare(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, c.ultrasound);
        ClearLog();
        const ConfigData d = Config::GetInstance()->getDataConfig();
        EXPECT_EQ(c.wantLanguage, d.language);
        EXPECT_EQ(c.wantHard, d.hardAccelerate);
        EXPECT_EQ(c.wantHide, d.autohide);
        EXPECT_EQ(c.wantClose, d.closebutton);
        EXPECT_EQ(c.wantCursor, d.cursorChoice);
        EXPECT_EQ(c.wantUltrasound, d.ultrasound);
        EXPECT_EQ(1, LogCount("migrateConfigData GetShareConfig m_dataConfig.closebutton  = " +
                              QString::number(c.wantClose)));
        // The share settings stay as they were and the file is not touched.
        EXPECT_EQ(c.language, Share(SHARE_CONFIG_LANGUAGE));
        EXPECT_EQ(c.close, Share(SHARE_CONFIG_CLOSE_BUTTON));
        // An untouched value needs no reset, so a start must not rewrite the file. The comparison
        // is byte for byte.
        EXPECT_EQ(before, ReadText(UserIni()));
    }
}

TEST_F(ConfigStore, UndecidedLanguageComesFromTheSystemLocale)
{
    struct Case {
        const char *locale;
        const char *language;
    };
    // zh_CN gives 1, but zh_TW gives 2 just as English does, so the language code "zh" alone does
    // not decide.
    const Case cases[] = {
        { "zh_CN.UTF-8", "1" },
        { "zh_TW.UTF-8", "2" },
        { "en_US.UTF-8", "2" },
        { "C", "2" },
    };
    // This case needs one inner program per locale, since the locale is taken from the environment
    // at start. The outer program therefore loops here, and the usual pattern of returning when
    // InOwnProgram is false does not fit.
    if (getenv(kRootEnv) == nullptr) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.locale);
            (void)InOwnProgram({ { "LC_ALL", c.locale }, { "LANG", c.locale }, { "LANGUAGE", "" },
                                 { kParamEnv, c.language } });
        }
        return;
    }
    // The environment variable is set at this point, so the call returns true; it is still needed
    // because it fills root_.
    ASSERT_TRUE(InOwnProgram());
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // The outer loop sets this variable for each run. An inner program started by hand must set it
    // too, since a std::string cannot be made from a null pointer.
    const std::string want = getenv(kParamEnv);
    // "0" is the undecided state that makes the store ask the locale. With another value the case
    // would test the plain read of the share setting.
    ASSERT_EQ("0", Share(SHARE_CONFIG_LANGUAGE));
    ClearLog();
    Config *config = Config::GetInstance();
    EXPECT_EQ(std::stoi(want), config->getDataConfig().language);
    EXPECT_TRUE(Stored("share.language", want));
    EXPECT_EQ(1, LogCount("migrateConfigData GetShareConfig language = UNKNOWN, getLanguage = " +
                          QString::fromStdString(want)));
}

TEST_F(ConfigStore, RefusedShareWriteKeepsTheOldIniValue)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // Values outside the configuration service's ranges.
    struct Case {
        const char *key;
        const char *value;
        ShareConfigId id;
        std::string share;
        std::function<QVariant(const ConfigData &)> field;
    };
    // A decided language, so that the rows without a language key read it from the share setting
    // and do not write one derived from the locale.
    SetShare(SHARE_CONFIG_LANGUAGE, "2");
    // The share column is filled while the table is built, before any row runs, so it holds the
    // values from before the refused writes.
    const Case cases[] = {
        { "close-button-action", "7", SHARE_CONFIG_CLOSE_BUTTON, Share(SHARE_CONFIG_CLOSE_BUTTON),
          [](const ConfigData &d) { return QVariant(d.closebutton); } },
        { "default-cursorChoice", "9", SHARE_CONFIG_CURSOR_CHOICE, Share(SHARE_CONFIG_CURSOR_CHOICE),
          [](const ConfigData &d) { return QVariant(d.cursorChoice); } },
        { "default-language", "5", SHARE_CONFIG_LANGUAGE, Share(SHARE_CONFIG_LANGUAGE),
          [](const ConfigData &d) { return QVariant(d.language); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Config::ReleaseInstance();
        // Replaces the whole file, so the key the previous row left for a retry is gone and each
        // row has just its own refused value.
        WriteText(UserIni(), QByteArray("[SYSTEM]\n") + c.key + "=" + c.value + "\n");
        ClearLog();
        Config *config = Config::GetInstance();
        // The refused value is in use for this start all the same: close-button-action=7 shows as
        // 7 while the share setting keeps its earlier value.
        EXPECT_EQ(c.value, c.field(config->getDataConfig()).toString());
        EXPECT_EQ(c.share, Share(c.id));
        // Still there for the next start to try again.
        EXPECT_EQ(c.value, IniValue(UserIni(), "SYSTEM", c.key).toString());
        // One failed write gives one message. More would mean that another setting was refused as
        // well, or that the write was tried twice.
        EXPECT_EQ(1, LogCount("migrateConfigData share setting"));
    }
}

// ---- setters ----

TEST_F(ConfigStore, ShareSettersWriteTheShareSettingOnlyOnAChange)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    SetShare(SHARE_CONFIG_LANGUAGE, "2");
    // The same store serves all rows and the checks after the loop, so each setter's change stays
    // in place. The rows use different settings and do not depend on one another.
    Config *config = Config::GetInstance();
    struct Case {
        const char *name;
        ShareConfigId id;
        const char *key;
        const char *held;                      // the share text of the value the store holds
        std::function<void(Config *)> same;    // the setter with the value held
        std::function<void(Config *)> change;
        const char *written;
        std::function<QVariant(Config *)> field;
        QVariant value;                        // the field after the change
    };
    // held has to be what the store read at its start: the language set above and the shipped
    // values of the others. If a shipped value changes, its row must change with it.
    const Case cases[] = {
        { "setLanguage", SHARE_CONFIG_LANGUAGE, "share.language", "2", [](Config *c) { c->setLanguage(2); },
          [](Config *c) { c->setLanguage(1); }, "1", [](Config *c) { return QVariant(c->getDataConfig().language); },
          1 },
        { "setClosebutton", SHARE_CONFIG_CLOSE_BUTTON, "share.close.button", "0",
          [](Config *c) { c->setClosebutton(0); }, [](Config *c) { c->setClosebutton(1); }, "1",
          [](Config *c) { return QVariant(c->getDataConfig().closebutton); }, 1u },
        { "setAutoHide", SHARE_CONFIG_HIDE_WINDOW, "share.hide.window", "1", [](Config *c) { c->setAutoHide(true); },
          [](Config *c) { c->setAutoHide(false); }, "0",
          [](Config *c) { return QVariant(c->getDataConfig().autohide); }, false },
        { "setHardAccelerate", SHARE_CONFIG_HARD_ACCELERATE, "share.dataHardAccelerate", "1",
          [](Config *c) { c->setHardAccelerate(1); }, [](Config *c) { c->setHardAccelerate(0); }, "0",
          [](Config *c) { return QVariant(c->getDataConfig().hardAccelerate); }, 0u },
        { "setCursorChoice", SHARE_CONFIG_CURSOR_CHOICE, "share.cursorChoice", "0",
          [](Config *c) { c->setCursorChoice(0); }, [](Config *c) { c->setCursorChoice(1); }, "1",
          [](Config *c) { return QVariant(c->getDataConfig().cursorChoice); }, 1u },
        { "setUltrasound", SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, "AUDIO.ULTRASOUND_FIND_SWITCH", "1",
          [](Config *c) { c->setUltrasound(1); }, [](Config *c) { c->setUltrasound(0); }, "0",
          [](Config *c) { return QVariant(c->getDataConfig().ultrasound); }, 0u },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another writer changed the share setting behind the store's back: the
        // setter given the value the store holds writes nothing.
        SetShare(c.id, c.written);
        // For setClosebutton the store holds 0 and the share setting was just set to "1". The call
        // with 0 must leave "1" there; a setter that wrote regardless would turn it into "0".
        c.same(config);
        EXPECT_EQ(c.written, Share(c.id));
        // A change is written.
        SetShare(c.id, c.held);
        // The share setting is back at the held text at this point, so finding the new one in both
        // databases shows that this call wrote it.
        c.change(config);
        EXPECT_TRUE(Stored(c.key, c.written));
        EXPECT_EQ(c.value.toString(), c.field(config).toString());
    }
    EXPECT_FALSE(config->isUltrasoundOn());
    config->setUltrasound(1);
    EXPECT_TRUE(config->isUltrasoundOn());
    // On means the value 1 and not just any number other than 0: 2 reads as off.
    config->setUltrasound(2);
    EXPECT_FALSE(config->isUltrasoundOn());
    // In these messages res is the outcome of the share write: 0 when it was accepted, and -1 in
    // the refused case further down.
    EXPECT_EQ(1, LogCount("setClosebutton m_dataConfig.closebutton  = 1 res = 0"));
    EXPECT_EQ(1, LogCount("setHardAccelerate m_dataConfig.setHardAccelerate  = 0 res = 0"));
    // None of them touches APConfig.ini.
    EXPECT_FALSE(QFile::exists(UserIni()));

    // A value the share settings refuse stays in memory, and the failure is logged.
    ClearLog();
    config->setClosebutton(5);
    // Memory and share setting now differ on purpose: 5 is used here while the share setting still
    // has the "1" from the loop.
    EXPECT_EQ(5u, config->getDataConfig().closebutton);
    EXPECT_EQ("1", Share(SHARE_CONFIG_CLOSE_BUTTON));
    EXPECT_EQ(1, LogCount("setClosebutton m_dataConfig.closebutton  = 5 res = -1"));
    EXPECT_EQ(1, LogCount("setClosebutton share setting 1 not written"));
    config->setCursorChoice(7);
    EXPECT_EQ(1, LogCount("setCursorChoice share setting 4 not written"));
}

// A saving setter, the key it saves and the INI text it leaves there.
struct SaveCase {
    const char *name;
    const char *group;
    const char *key;
    std::function<void(Config *)> same;
    std::function<void(Config *)> change;
    QString written;
};

const std::vector<SaveCase> &SaveCases()
{
    // Each same call passes what a fresh store holds with the installation file of the case below,
    // so it must not save. change passes something else, and written is how that value reads in
    // the file.
    static const std::vector<SaveCase> cases = {
        { "setClientPlay", "SYSTEM", "default-pcmute", [](Config *c) { c->setClientPlay(true); },
          [](Config *c) { c->setClientPlay(false); }, "false" },
        { "setChooseScreen", "MultiScreen", "screenchoice", [](Config *c) { c->setChooseScreen(0); },
          [](Config *c) { c->setChooseScreen(2); }, "2" },
        { "setHelpTipsShow", "SYSTEM", "help-tips-show", [](Config *c) { c->setHelpTipsShow(0); },
          [](Config *c) { c->setHelpTipsShow(1); }, "1" },
        { "setUpgradeVersion", "SYSTEM", "upgrade-version", [](Config *c) { c->setUpgradeVersion("0.0.0.0"); },
          [](Config *c) { c->setUpgradeVersion("V7.06.2.1"); }, "V7.06.2.1" },
        { "setUpgradeChecked", "SYSTEM", "upgrade-checked", [](Config *c) { c->setUpgradeChecked(false); },
          [](Config *c) { c->setUpgradeChecked(true); }, "true" },
        { "setCertInfo", "CertInfoManager", "name", [](Config *c) { c->setCertInfo(c->getCertInfo()); },
          [](Config *c) {
              // Takes the current description and alters one field. The other five stay equal to
              // what is held, so only the name key may be written.
              QCertInfo info = c->getCertInfo();
              info.certName = "GlobalSign_new.pem";
              c->setCertInfo(info);
          },
          "GlobalSign_new.pem" },
    };
    return cases;
}

TEST_F(ConfigStore, SavingSettersWriteOnlyTheKeyThatChanged)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // The installation's copy supplies a value the user's file must not freeze.
    WriteText(InstallIni(), "[SYSTEM]\ntms-port=8443\nhelp-tips-show=0\n");
    for (const SaveCase &c : SaveCases()) {
        SCOPED_TRACE(c.name);
        // Every row starts without a user's file, so the keys found later were written by this
        // row's setter.
        Config::ReleaseInstance();
        QFile::remove(UserIni());
        Config *config = Config::GetInstance();
        c.same(config);
        EXPECT_FALSE(QFile::exists(UserIni()));
        c.change(config);
        EXPECT_EQ(c.written, IniValue(UserIni(), c.group, c.key).toString());
        // Exactly one key in the group: for setClientPlay that is default-pcmute and none of the
        // other SYSTEM values the store holds.
        EXPECT_EQ(QStringList{ c.key }, IniKeys(UserIni(), c.group));
        // The port came from the installation's file. Copied into the user's file it would win
        // over later changes made by the installation.
        EXPECT_FALSE(IniHas(UserIni(), "SYSTEM", "tms-port"));

        // Saving again with nothing new leaves the file as it is, also at exit
        // (a rewrite would drop the comment).
        WriteText(UserIni(), ReadText(UserIni()) + "; kept unless rewritten\n");
        // Read back after the comment was added. QSettings does not keep comments when it writes a
        // file, so any rewrite shows up as a difference even if all values are the same.
        const QByteArray saved = ReadText(UserIni());
        // The first call already set this value, so the second is no change. The release right
        // after covers saving on leaving.
        c.change(config);
        Config::ReleaseInstance();
        EXPECT_EQ(saved, ReadText(UserIni()));
        // 8443 and not the built-in 443, so the installation's value still applies although the
        // user now has a file.
        EXPECT_EQ("8443", Config::GetInstance()->getDataConfig().tmsPort.toStdString());
    }
    // Other keys of the user's file are kept.
    Config::ReleaseInstance();
    WriteText(UserIni(), "[SYSTEM]\nsomething-else=kept\ntms-url=tms.example\n");
    // The save must merge its key into the file. something-else is a key the store does not know,
    // so it would be lost if the file were written from the store's own fields.
    Config::GetInstance()->setChooseScreen(1);
    EXPECT_EQ("kept", IniValue(UserIni(), "SYSTEM", "something-else").toString());
    EXPECT_EQ("tms.example", IniValue(UserIni(), "SYSTEM", "tms-url").toString());
    EXPECT_EQ("1", IniValue(UserIni(), "MultiScreen", "screenchoice").toString());
}

TEST_F(ConfigStore, CertificateDescriptionRoundTripsThroughTheFile)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    QCertInfo info;
    info.certName = "GlobalSign_zrp_certificate.pem";
    info.serialNumber = "01:02:0a:ff";
    // The comma matters: in an INI file an unquoted comma splits a value into a list, so the text
    // comes back whole only if it was quoted when written.
    info.subjectDn = "CN=Zrp Service,O=Varnok";
    info.issuerDn = "CN=GlobalSign Root CA - R3";
    info.notBefore = QDateTime(QDate(2021, 6, 1), QTime(8, 30, 0));
    info.notAfter = QDateTime(QDate(2031, 6, 1), QTime(8, 30, 0));
    Config::GetInstance()->setCertInfo(info);
    // The restart drops the description held in memory, so the one compared here has come from the
    // file. The comparison covers all six fields.
    EXPECT_EQ(info, Restart()->getCertInfo());
}

TEST_F(ConfigStore, AFailedWriteIsLoggedAndRetriedByTheNextSave)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // A folder where the file should be: no write can succeed (even as root).
    ASSERT_TRUE(QDir().mkpath(UserIni()));
    // The start itself must cope with a folder in the file's place. The messages of that start are
    // cleared next, so the counts below belong to the writes.
    Config *config = Config::GetInstance();
    ClearLog();
    config->setChooseScreen(3);
    // The setter takes effect in memory even though saving failed. That value is what the later
    // save has to bring to the file.
    EXPECT_EQ(3u, config->getDataConfig().chooseScreen);
    EXPECT_EQ(1, LogCount("saveConfigData writing"));
    // Unlike the setters, this call reports the failed write to its caller.
    EXPECT_FALSE(config->setSystemValue("agree-privacy", true));
    EXPECT_EQ(1, LogCount("setSystemValue writing"));

    // Once the file can be written the pending key goes with the next save.
    ASSERT_TRUE(QDir(UserIni()).removeRecursively());
    config->setClientPlay(false);
    // setClientPlay has nothing to do with this key. Its presence shows that the failed save kept
    // it marked as unsaved.
    EXPECT_EQ("3", IniValue(UserIni(), "MultiScreen", "screenchoice").toString());
    EXPECT_EQ("false", IniValue(UserIni(), "SYSTEM", "default-pcmute").toString());
}

TEST_F(ConfigStore, SetSystemValueWritesTheFileAndLeavesMemoryForTheNextStart)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char *key;
        QVariant value;
        std::function<QVariant(const ConfigData &)> field;
        QVariant before;
    };
    // before is the built-in value, which the running store goes on showing after the write. A
    // bool is stored as the text "true", which matches QVariant(true).toString().
    const Case cases[] = {
        { "user-agreed-version", CLIENT_VERSION, [](const ConfigData &d) { return QVariant(d.userAgreedVersion); },
          "0.0.0.0" },
        { "agree-privacy", true, [](const ConfigData &d) { return QVariant(d.agreePrivacy); }, false },
        { "agreed-version", 1, [](const ConfigData &d) { return QVariant(d.agreedVersion); }, 0 },
    };
    Config *config = Config::GetInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(config->setSystemValue(c.key, c.value));
        EXPECT_EQ(c.value.toString(), IniValue(UserIni(), "SYSTEM", c.key).toString());
        // The running store still gives the old value: a caller that has just written
        // agree-privacy and reads it through getDataConfig sees false until the next start.
        EXPECT_EQ(c.before.toString(), c.field(config->getDataConfig()).toString());
    }
    // A new store reads the three keys from the file. One restart for all of them also shows that
    // later writes kept the earlier keys.
    config = Restart();
    for (const Case &c : cases) {
        EXPECT_EQ(c.value.toString(), c.field(config->getDataConfig()).toString()) << c.key;
    }
}

TEST_F(ConfigStore, MemoryOnlyStateIsNeverStored)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    Config *config = Config::GetInstance();
    config->setCodeList({ "ABCDEF12", "12345678" });
    config->setSupportDOVI(true);
    config->setDOVISwitchStatus(true);
    config->setConnected(true);
    config->setCurrentLanguage(1);
    // firstOpen can be read from the user's file, but this setter does not write it there. After
    // the restart it is therefore true again.
    config->setFirstOpen(false);
    const StateData s = config->getStateData();
    EXPECT_EQ((QStringList{ "ABCDEF12", "12345678" }), s.codeList);
    EXPECT_TRUE(s.supportDOVI);
    EXPECT_TRUE(s.doviSwitchOn);
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(1u, config->getCurrentLanguage());
    EXPECT_FALSE(config->isFirstOpen());
    // An empty list is a valid value and clears the codes; it does not mean "no change".
    config->setCodeList({});
    EXPECT_TRUE(config->getStateData().codeList.isEmpty());
    EXPECT_FALSE(QFile::exists(UserIni()));

    // Everything set above has to be back at its initial value, since no file or share setting
    // received it.
    config = Restart();
    const StateData fresh = config->getStateData();
    EXPECT_TRUE(fresh.codeList.isEmpty());
    EXPECT_FALSE(fresh.supportDOVI);
    EXPECT_FALSE(fresh.doviSwitchOn);
    EXPECT_FALSE(fresh.connected);
    EXPECT_EQ(0u, config->getCurrentLanguage());
    EXPECT_TRUE(config->isFirstOpen());
}

// ---- ZWUConfig.ini ----

TEST_F(ConfigStore, LookupSettingsComeFromTheInstallationFolderOnly)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    // A copy in the user's folder is never read.
    WriteText(UserDir() + "ZWUConfig.ini", "[ZWU]\nzwu-address=user.example\nzwu-port=1\n");
    struct Case {
        const char *name;
        QByteArray text;  // empty: no file
        ZwuData want;
    };
    // Scheme and host of the upgrade address come back in lower case. A missing port gives the
    // default, but a port that is present and unreadable gives 0 and is not replaced by the
    // default.
    const Case cases[] = {
        { "no file", "", ZwuData{} },
        { "every key",
          "[SYSTEM]\nupgrade-url=HTTPS://Download.Example.COM/pontivar\n[ZWU]\nzwu-address=10.1.2.3\n"
          "zwu-port=8443\nzwu-unicode=u-7\nzwu-version=3\n",
          ZwuData{ "https://download.example.com/pontivar", "10.1.2.3", 8443, "u-7", 3 } },
        { "address without port", "[ZWU]\nzwu-address=zwu.example\n",
          ZwuData{ "", "zwu.example", ZWU_DEFAULT_PORT, "", 0 } },
        { "port that is no number", "[ZWU]\nzwu-address=zwu.example\nzwu-port=port\n",
          ZwuData{ "", "zwu.example", 0, "", 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Config::ReleaseInstance();
        // Clears the previous row's file. The result is ignored because there is none before the
        // first row.
        QFile::remove(ZwuIni());
        if (!c.text.isEmpty()) {
            WriteText(ZwuIni(), c.text);
        }
        ClearLog();
        const ZwuData z = Config::GetInstance()->getZwuData();
        EXPECT_EQ(c.want.upgradeUrl, z.upgradeUrl);
        EXPECT_EQ(c.want.zwuAddress, z.zwuAddress);
        EXPECT_EQ(c.want.zwuPort, z.zwuPort);
        EXPECT_EQ(c.want.zwuUnicode, z.zwuUnicode);
        EXPECT_EQ(c.want.zwuVersion, z.zwuVersion);
        // The message must come exactly once when the file is missing and not at all when it
        // exists, even if keys are missing in it.
        EXPECT_EQ(c.text.isEmpty() ? 1 : 0, LogCount("ZWUConfig.ini not exists"));
        // Leaving writes nothing into the installation folder.
        Config::ReleaseInstance();
        // For the row without a file both sides are empty texts. The next check then makes sure
        // that the file is really absent and was not created empty.
        EXPECT_EQ(c.text, ReadText(ZwuIni()));
        EXPECT_EQ(!c.text.isEmpty(), QFile::exists(ZwuIni()));
    }
    // The default must be a usable TCP port, from 1 to 65535. 0 is what an unreadable port gives
    // and has to stay different from it.
    EXPECT_GE(ZWU_DEFAULT_PORT, 1u);
    EXPECT_LE(ZWU_DEFAULT_PORT, 65535u);
}

// ---- copies ----

TEST_F(ConfigStore, GettersHandOutCopiesAndMayRunBesideTheSetters)
{
    if (!InOwnProgram()) {
        return;
    }
    StartServices();
    ASSERT_FALSE(HasFatalFailure());
    Config *config = Config::GetInstance();
    config->setCodeList({ "ABCDEF12" });

    // Each of the four structures is changed here and then read again from the store, which must
    // still hold the values of the first start and the one code set above.
    ConfigData d = config->getDataConfig();
    d.tmsPort = "1";
    d.chooseScreen = 9;
    StateData s = config->getStateData();
    s.codeList.append("99999999");
    s.connected = true;
    QCertInfo c = config->getCertInfo();
    c.certName = "changed.pem";
    ZwuData z = config->getZwuData();
    z.zwuAddress = "changed";
    EXPECT_EQ("443", config->getDataConfig().tmsPort);
    EXPECT_EQ(0u, config->getDataConfig().chooseScreen);
    EXPECT_EQ(QStringList{ "ABCDEF12" }, config->getStateData().codeList);
    EXPECT_FALSE(config->getStateData().connected);
    EXPECT_EQ("", config->getCertInfo().certName);
    EXPECT_EQ("", config->getZwuData().zwuAddress);

    // A copy taken earlier keeps its values when the store changes.
    const StateData earlier = config->getStateData();
    config->setCodeList({ "11111111", "22222222" });
    // QStringList shares its data between copies until one is changed. Replacing the list in the
    // store must leave this earlier copy alone.
    EXPECT_EQ(QStringList{ "ABCDEF12" }, earlier.codeList);

    // A worker thread reads while the GUI thread writes.
    std::atomic<bool> stop{ false };
    std::atomic<int> reads{ 0 };
    // Each round takes two snapshots, which may come from different moments of the writing loop;
    // the condition therefore relates nothing in one to the other. The list was filled before the
    // thread started and is never set empty, and the screen stays between 0 and 199.
    std::thread reader([&] {
        while (!stop.load()) {
            const StateData st = Config::GetInstance()->getStateData();
            const ConfigData cd = Config::GetInstance()->getDataConfig();
            if (!st.codeList.isEmpty() && cd.chooseScreen < 200) {
                reads.fetch_add(1);
            }
        }
    });
    // Each new screen number is also saved to the file, so the reader runs beside real saving and
    // not only beside changes in memory. The first round passes 0, which the store already holds.
    for (unsigned i = 0; i < 200; ++i) {
        config->setCodeList({ QString::number(i), QString::number(i + 1) });
        config->setChooseScreen(i);
        config->setConnected(i % 2 == 0);
    }
    // The loop may be over before the reader has completed a round, so wait for one. EXPECT and
    // not ASSERT: an early return here would destroy a thread that was not joined, and that ends
    // the program.
    EXPECT_TRUE(WaitFor([&] { return reads.load() > 0; }));
    stop = true;
    reader.join();
    // The last round had i = 199, so that must be the number left in the file.
    EXPECT_EQ("199", IniValue(UserIni(), "MultiScreen", "screenchoice").toString());
}

// ---- certificate description ----

TEST(QCertInfoCompare, AnyOfTheSixFieldsMakesTwoDescriptionsDiffer)
{
    // All six fields are filled, so that each change below turns one value into another and a null
    // date counts as a difference too.
    QCertInfo base;
    base.certName = "a.pem";
    base.serialNumber = "01:02";
    base.subjectDn = "CN=s";
    base.issuerDn = "CN=i";
    base.notBefore = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    base.notAfter = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    struct Case {
        const char *field;
        std::function<void(QCertInfo &)> change;
    };
    // A new field of the description that should count in the comparison needs a row here. The
    // notBefore row differs by a single second.
    const Case cases[] = {
        { "certName", [](QCertInfo &c) { c.certName = "b.pem"; } },
        { "serialNumber", [](QCertInfo &c) { c.serialNumber = "01:03"; } },
        { "subjectDn", [](QCertInfo &c) { c.subjectDn = "CN=t"; } },
        { "issuerDn", [](QCertInfo &c) { c.issuerDn = "CN=j"; } },
        { "notBefore", [](QCertInfo &c) { c.notBefore = c.notBefore.addSecs(1); } },
        { "notAfter", [](QCertInfo &c) { c.notAfter = QDateTime(); } },
    };
    QCertInfo same = base;
    // Both operators are checked on every pair, since one could be changed without the other.
    EXPECT_TRUE(same == base);
    EXPECT_FALSE(same != base);
    for (const Case &c : cases) {
        // Starts from base again each time, so exactly one field differs and the message names the
        // one the comparison missed.
        QCertInfo other = base;
        c.change(other);
        EXPECT_FALSE(other == base) << c.field;
        EXPECT_TRUE(other != base) << c.field;
    }
    // A new description: empty texts and null times, equal to another new one.
    EXPECT_TRUE(QCertInfo() == QCertInfo());
    EXPECT_TRUE(QCertInfo().notBefore.isNull());
    // Called on the class without an instance, so this case makes no Config and can run in the
    // outer program.
    EXPECT_FALSE(Config::isTranslucentSupported());
}

}  // namespace

// The shell library opens its client log below HOME before main.
TEST_HOME_PREINIT();

// The test program runs the cases; the program of one case (kRootEnv set)
// has a QCoreApplication and the Qt log captured, and leaves without tearing
// the in-process services down.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The outer program only starts inner ones and runs the case that makes no Config, so it needs
    // no application object and leaves Qt's messages as they are.
    if (getenv(kRootEnv) == nullptr) {
        return RUN_ALL_TESTS();
    }
    // Installed before the application object is made, so that messages from its construction are
    // captured as well.
    qInstallMessageHandler(CaptureLog);
    QCoreApplication app(argc, argv);
    int rc = RUN_ALL_TESTS();
    // _exit does not flush the C streams. Without this, test output still in a buffer, such as
    // failure messages written to a pipe, would be lost.
    std::fflush(nullptr);
    // Ends the process without running exit handlers or destructors of static objects, while
    // service threads may still be running. rc becomes the exit code that InOwnProgram examines in
    // the outer program.
    _exit(rc);
}
