// Fuzz target of the CA package (the certificate dialog's newCA.tgz): a
// 16-bit little-endian length and the DER certificate the endpoint
// presented, then the package as it came. The package is unpacked into a
// fresh folder below the scratch folder; an unpacked one has its
// certificates chosen against the presented one, and the chosen ones are
// installed into a folder of their own.
//
// The package's source compiles into this program; no window opens.
//
// Checked: nothing lands beside the unpack folder; what landed is only
// plain files and folders, none larger than the package's limit; a refusal
// says why; every chosen certificate is a PEM certificate whose SHA-256 is
// its name, and installing writes exactly those files.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include "ca_package.h"
#include "fuzz_common.h"
#include "fuzz_qt.h"

namespace {

QString g_root;  // holds the package, the unpack folder's parent and the CA folder
QString g_package;
QString g_parent;  // the unpack folder's parent: holds nothing else
QString g_unpack;
QString g_ca;

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void CheckLanded()
{
    if (Entries(g_parent) != QStringList{QStringLiteral("tmp")}) {
        __builtin_trap();  // written beside the unpack folder
    }
    QDirIterator it(g_unpack, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isFile() || info.isDir()) || info.size() > CA_PACKAGE_MAX_BYTES) {
            __builtin_trap();
        }
    }
}

QString Sha256Hex(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    X509 *cert = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (cert == nullptr) {
        return QString();
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const bool ok = X509_digest(cert, EVP_sha256(), md, &len) == 1;
    X509_free(cert);
    return ok ? QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), static_cast<int>(len)).toHex())
              : QString();
}

void CheckChosen(const QList<ca_package::Chosen> &chosen)
{
    QSet<QString> names;
    for (const ca_package::Chosen &c : chosen) {
        if (c.fingerprint.size() != 64 || Sha256Hex(c.pem) != c.fingerprint) {
            __builtin_trap();  // a name that is not the certificate's digest
        }
        names.insert(c.fingerprint + QStringLiteral(".pem"));
    }
    QString why;
    if (!ca_package::Install(chosen, g_ca + QLatin1Char('/'), &why)) {
        __builtin_trap();
    }
    const QStringList written = Entries(g_ca);
    if (QSet<QString>(written.begin(), written.end()) != names) {
        __builtin_trap();
    }
    for (const ca_package::Chosen &c : chosen) {
        QFile file(g_ca + QLatin1Char('/') + c.fingerprint + QStringLiteral(".pem"));
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != c.pem) {
            __builtin_trap();
        }
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    nuvi::fuzz::QuietQt();
    g_root = QString::fromStdString(nuvi::fuzz::ScratchDir("capkg"));
    g_package = g_root + QStringLiteral("/newCA.tgz");
    g_parent = g_root + QStringLiteral("/unpack");
    g_unpack = g_parent + QStringLiteral("/tmp");
    g_ca = g_root + QStringLiteral("/ca");
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    const size_t leafLen = std::min<size_t>(in.Le16(), in.Left());
    const QByteArray leaf(reinterpret_cast<const char *>(in.Rest()), static_cast<int>(leafLen));
    in.Skip(leafLen);

    (void)QDir(g_parent).removeRecursively();
    (void)QDir(g_ca).removeRecursively();
    if (!QDir().mkpath(g_unpack) || !QDir().mkpath(g_ca) ||
        !nuvi::fuzz::WriteScratchFile(g_package.toStdString(), in.Rest(), in.Left())) {
        __builtin_trap();
    }
    QString why;
    const bool unpacked = ca_package::Unpack(g_package, g_unpack, &why);
    CheckLanded();
    if (!unpacked) {
        if (why.isEmpty()) {
            __builtin_trap();  // refused without a reason
        }
        return 0;
    }
    QList<ca_package::Chosen> chosen;
    QStringList refused;
    why.clear();
    const bool verified = ca_package::Choose(g_unpack, leaf, {}, &chosen, &why, &refused);
    if (verified != !chosen.isEmpty() || (!verified && why.isEmpty())) {
        __builtin_trap();
    }
    CheckChosen(chosen);
    return 0;
}
