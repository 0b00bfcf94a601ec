// Fuzz target of the graphical program's settings store: the input gives the
// user's APConfig.ini, the installation's APConfig.ini, ZWUConfig.ini,
// ApplicationId.ini and the texts of the six share settings; the store is
// made (it reads the files and moves old values into the share settings),
// released, and made once more, as two starts of the program.
//
// Input: a setting byte (bit 0: every share-setting write is refused), then
// five parts, each a 16-bit little-endian length and its bytes; a length of
// 0xffff, or a part the input does not reach, leaves that file out. The last
// part holds the share settings' texts, one line each in the order of their
// ids; a missing line reads empty, as a failed read does.
//
// The store's source compiles into this program; the share settings'
// controller is replaced here by one that keeps the texts in memory. HOME
// and the install root point into the scratch folder before the store's
// paths are made (during static initialisation).
//
// Qt keeps a parsed copy of each file while its size and time stamp stay the
// same: every file an input writes gets a time stamp of its own.
//
// Checked: the installation id is 32 characters and, once the store wrote
// ApplicationId.ini, is the one the file holds (a file the store left as it
// was may hold a damaged value, which this program does not read either); a
// second start reads what the first one held (the migration loses nothing,
// whatever the files held and whether the share writes succeed). A language
// that the files give as a negative number is left out of the comparison:
// the share settings keep only unsigned numbers.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QtGlobal>

#include "config.h"
#include "fuzz_common.h"
#include "fuzz_qt.h"
#include "pontivar_inner_controller.h"
#include "share_service_controller.h"

namespace {

constexpr uint16_t kAbsent = 0xffff;
constexpr int kShareSettings = 6;

std::map<int, std::string> g_share;
bool g_refuseShareWrites = false;

std::string g_userFolder;     // the user folder of the store's files
std::string g_installFolder;  // the installation's configuration folder

// Runs before the store's translation unit builds its paths from HOME and
// the install root.
__attribute__((constructor(101))) void PointIntoScratch()
{
    const std::string &scratch = nuvi::fuzz::Scratch();
    setenv("HOME", (scratch + "/home").c_str(), 1);
    setenv(PONTIVAR_INSTALL_ROOT_ENV, (scratch + "/install").c_str(), 1);
}

void Fresh(const std::string &folder)
{
    (void)QDir(QString::fromStdString(folder)).removeRecursively();
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        __builtin_trap();
    }
}

// Seconds of the next file's time stamp: one more for every file written.
time_t g_stamp = 1000000000;

void Put(const std::string &path, const uint8_t *data, size_t size)
{
    const struct timespec times[2] = { { g_stamp, 0 }, { g_stamp, 0 } };
    ++g_stamp;
    if (!nuvi::fuzz::WriteScratchFile(path, data, size) || utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        __builtin_trap();
    }
}

struct Held {
    ConfigData data;
    ZwuData zwu;
    StateData state;
    QCertInfo cert;
};

Held Start()
{
    Config *config = Config::GetInstance();
    Held held{ config->getDataConfig(), config->getZwuData(), config->getStateData(), config->getCertInfo() };
    Config::ReleaseInstance();
    return held;
}

QByteArray Bytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The id ApplicationId.ini holds; false when the store left the file as the
// input gave it.
bool StoredUuid(const QByteArray &given, QString *uuid)
{
    const std::string path = g_userFolder + "/ApplicationId.ini";
    if (Bytes(path) == given) {
        return false;
    }
    QSettings ids(QString::fromStdString(path), QSettings::IniFormat);
    ids.setIniCodec("UTF8");
    *uuid = ids.value("ApplicationId/uuid", "").toString();
    return true;
}

bool SameData(const ConfigData &a, const ConfigData &b, bool sameUuid)
{
    return (!sameUuid || a.uuid == b.uuid) && a.clientplay == b.clientplay && a.autohide == b.autohide && (a.language < 0 || a.language == b.language) &&
           a.codemode == b.codemode && a.closebutton == b.closebutton && a.cursorChoice == b.cursorChoice &&
           a.clientVersion == b.clientVersion && a.chooseScreen == b.chooseScreen && a.helpTipsShow == b.helpTipsShow &&
           a.hardAccelerate == b.hardAccelerate && a.tmsUrl == b.tmsUrl && a.tmsPort == b.tmsPort &&
           a.supportUrl == b.supportUrl && a.userAgreedVersion == b.userAgreedVersion &&
           a.agreePrivacy == b.agreePrivacy && a.ultrasound == b.ultrasound && a.firstOpen == b.firstOpen &&
           a.agreedVersion == b.agreedVersion;
}

bool SameZwu(const ZwuData &a, const ZwuData &b)
{
    return a.upgradeUrl == b.upgradeUrl && a.zwuAddress == b.zwuAddress && a.zwuPort == b.zwuPort &&
           a.zwuUnicode == b.zwuUnicode && a.zwuVersion == b.zwuVersion;
}

}  // namespace

// The share settings, in memory.
PontivarInnerController *PontivarInnerController::instance_ = nullptr;

PontivarInnerController::PontivarInnerController() = default;

PontivarInnerController *PontivarInnerController::GetInstance()
{
    if (instance_ == nullptr) {
        instance_ = new PontivarInnerController();
    }
    return instance_;
}

std::string PontivarInnerController::GetShareConfig(ShareConfigId id)
{
    auto it = g_share.find(static_cast<int>(id));
    return it != g_share.end() ? it->second : std::string();
}

int PontivarInnerController::SetShareConfig(ShareConfigId id, std::string value)
{
    if (g_refuseShareWrites || static_cast<int>(id) < 0 || static_cast<int>(id) >= kShareSettings) {
        return -1;
    }
    g_share[static_cast<int>(id)] = value;
    return 0;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    g_userFolder = nuvi::fuzz::Scratch() + "/home/.config/" PONTIVAR_APPLICATION_ID;
    g_installFolder = nuvi::fuzz::Scratch() + "/install/config";
    nuvi::fuzz::QuietQt();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    g_refuseShareWrites = (in.Byte() & 1u) != 0;
    Fresh(g_userFolder);
    Fresh(g_installFolder);
    g_share.clear();

    const std::string files[] = { g_userFolder + "/APConfig.ini", g_installFolder + "/APConfig.ini",
                                  g_installFolder + "/ZWUConfig.ini", g_userFolder + "/ApplicationId.ini" };
    std::string shareTexts;
    for (int part = 0; part < 5 && in.Left() >= 2; ++part) {
        const uint16_t length = static_cast<uint16_t>(in.Byte() | (in.Byte() << 8));
        if (length == kAbsent) {
            continue;
        }
        const size_t taken = length < in.Left() ? length : in.Left();
        if (part < 4) {
            Put(files[part], in.Rest(), taken);
        } else {
            shareTexts.assign(reinterpret_cast<const char *>(in.Rest()), taken);
        }
        in.Skip(taken);
    }
    size_t from = 0;
    for (int id = 0; id < kShareSettings && from <= shareTexts.size(); ++id) {
        size_t end = shareTexts.find('\n', from);
        if (end == std::string::npos) {
            end = shareTexts.size();
        }
        g_share[id] = shareTexts.substr(from, end - from);
        from = end + 1;
    }

    const QByteArray givenIds = Bytes(files[3]);
    const Held first = Start();
    QString stored;
    const bool idReadable = StoredUuid(givenIds, &stored);
    if (first.data.uuid.size() != 32 || (idReadable && stored != first.data.uuid) || first.data.language == 0) {
        __builtin_trap();
    }
    const Held second = Start();
    if (!SameData(first.data, second.data, idReadable) || !SameZwu(first.zwu, second.zwu) ||
        first.state.upgradeVersion != second.state.upgradeVersion ||
        first.state.upgradeChecked != second.state.upgradeChecked || first.cert != second.cert) {
        __builtin_trap();
    }
    return 0;
}
