// Fuzz target of the graphical program's archive unpacking (the certificate
// package): the input is written as an archive file and unpacked into a
// fresh folder below the scratch folder.
//
// The unpacking's source compiles into this program; no window opens.
//
// Checked: nothing lands outside the destination, and no staging folder is
// left in it; a refused archive leaves the destination empty; an accepted
// one leaves only regular files named "*.pem", each holding what the
// archive's directory gives for it (length and CRC-32, computed here with
// zlib).
#include <zlib.h>

#include <cstdlib>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <QtGui/private/qzipreader_p.h>

#include "fuzz_common.h"
#include "fuzz_qt.h"
#include "public_method.h"

namespace {

QString g_root;     // holds the archive and the destination's parent
QString g_archive;
QString g_parent;   // the destination's parent: holds nothing else
QString g_dest;

uint32_t Crc(const QByteArray &data)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), static_cast<uInt>(data.size())));
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void Check(bool unpacked)
{
    if (Entries(g_root).size() != 2 || Entries(g_parent) != QStringList{ QStringLiteral("tmp") }) {
        __builtin_trap();  // written beside the destination
    }
    const QStringList landed = Entries(g_dest);
    if (!unpacked) {
        if (!landed.isEmpty()) {
            __builtin_trap();  // a refused archive left files
        }
        return;
    }
    // What the archive's directory gives for each file it names.
    QHash<QString, QZipReader::FileInfo> listed;
    {
        QZipReader reader(g_archive, QIODevice::ReadOnly);
        for (const QZipReader::FileInfo &entry : reader.fileInfoList()) {
            listed.insert(entry.filePath, entry);
        }
    }
    for (const QString &name : landed) {
        const QFileInfo info(g_dest + QLatin1Char('/') + name);
        if (info.isSymLink() || !info.isFile() || !name.endsWith(QLatin1String(".pem")) || !listed.contains(name)) {
            __builtin_trap();
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            __builtin_trap();
        }
        const QByteArray bytes = file.readAll();
        const QZipReader::FileInfo &entry = listed[name];
        if (!entry.isFile || bytes.size() != entry.size || Crc(bytes) != entry.crc) {
            __builtin_trap();  // not what the archive holds
        }
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    nuvi::fuzz::QuietQt();
    g_root = QString::fromStdString(nuvi::fuzz::ScratchDir("unzip"));
    g_archive = g_root + QStringLiteral("/package.zip");
    g_parent = g_root + QStringLiteral("/ca");
    g_dest = g_parent + QStringLiteral("/tmp");
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    (void)QDir(g_parent).removeRecursively();
    if (!QDir().mkpath(g_parent) || !nuvi::fuzz::WriteScratchFile(g_archive.toStdString(), data, size)) {
        __builtin_trap();
    }
    Check(PublicMethod::zipReader(g_archive, g_dest));
    return 0;
}
