/*
 * CA package unpacking (libarchive) and the choice of the certificates to
 * install (OpenSSL). The unpack runs twice over the archive: the first pass
 * only reads headers and refuses the package at the first member that is
 * not a plain file or folder below the unpack folder; the second writes.
 */
#include "ca_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ca_package {

namespace {

using ArchivePtr = std::unique_ptr<struct archive, int (*)(struct archive *)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

ArchivePtr OpenPackage(const QString &package, QString *why)
{
    ArchivePtr a(archive_read_new(), archive_read_free);
    if (!a) {
        *why = QStringLiteral("no memory for the archive reader");
        return a;
    }
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(package).constData(), 65536) != ARCHIVE_OK) {
        *why = QStringLiteral("cannot open the package: ") + QString::fromLocal8Bit(archive_error_string(a.get()));
        a.reset();
    }
    return a;
}

// Why a member may not be unpacked; empty when it may.
QString MemberRefusal(struct archive_entry *entry)
{
    const char *raw = archive_entry_pathname(entry);
    const QString name = raw != nullptr ? QString::fromLocal8Bit(raw) : QString();
    if (name.isEmpty()) {
        return QStringLiteral("a member without a name");
    }
    if (name.startsWith(QLatin1Char('/'))) {
        return QStringLiteral("an absolute path: ") + name;
    }
    if (name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        return QStringLiteral("a \"..\" part: ") + name;
    }
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
        return QStringLiteral("a link: ") + name;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        return QStringLiteral("neither a file nor a folder: ") + name;
    }
    if (type == AE_IFREG && (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)) {
        return QStringLiteral("a file without a size: ") + name;
    }
    return QString();
}

bool CheckMembers(const QString &package, QString *why)
{
    ArchivePtr a = OpenPackage(package, why);
    if (!a) {
        return false;
    }
    struct archive_entry *entry = nullptr;
    long long members = 0;
    long long bytes = 0;
    int r;
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const QString refusal = MemberRefusal(entry);
        if (!refusal.isEmpty()) {
            *why = QStringLiteral("refused ") + refusal;
            return false;
        }
        bytes += archive_entry_size(entry);
        if (++members > CA_PACKAGE_MAX_MEMBERS || bytes > CA_PACKAGE_MAX_BYTES) {
            *why = QStringLiteral("the package is too large");
            return false;
        }
    }
    if (r != ARCHIVE_EOF) {
        *why = QStringLiteral("cannot read the package: ") + QString::fromLocal8Bit(archive_error_string(a.get()));
        return false;
    }
    return true;
}

bool CopyData(struct archive *in, struct archive *out)
{
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r;
    while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
            return false;
        }
    }
    return r == ARCHIVE_EOF;
}

bool Extract(const QString &package, const QString &folder, QString *why)
{
    ArchivePtr in = OpenPackage(package, why);
    if (!in) {
        return false;
    }
    ArchivePtr out(archive_write_disk_new(), archive_write_free);
    if (!out) {
        *why = QStringLiteral("no memory for the archive writer");
        return false;
    }
    // Names are made absolute below the (symlink-free, canonical) unpack
    // folder; the flags refuse ".." and any path through a link again.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    const QByteArray base = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    struct archive_entry *entry = nullptr;
    int r;
    while ((r = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        const QString refusal = MemberRefusal(entry);
        if (!refusal.isEmpty()) {
            *why = QStringLiteral("refused ") + refusal;
            return false;
        }
        const QByteArray target = base + archive_entry_pathname(entry);
        archive_entry_copy_pathname(entry, target.constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK || !CopyData(in.get(), out.get()) ||
            archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
            *why = QStringLiteral("cannot unpack: ") + QString::fromLocal8Bit(archive_error_string(out.get()));
            return false;
        }
    }
    if (r != ARCHIVE_EOF) {
        *why = QStringLiteral("cannot read the package: ") + QString::fromLocal8Bit(archive_error_string(in.get()));
        return false;
    }
    return archive_write_close(out.get()) == ARCHIVE_OK;
}

QString Sha256Hex(X509 *cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (X509_digest(cert, EVP_sha256(), md, &len) != 1) {
        return QString();
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), static_cast<int>(len)).toHex());
}

QByteArray PemOf(X509 *cert)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return QByteArray();
    }
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(n));
}

X509Ptr FromDer(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, der.size()), X509_free);
}

QString NameOf(X509 *cert)
{
    char text[256];
    X509_NAME_oneline(X509_get_subject_name(cert), text, sizeof(text));
    return QString::fromUtf8(text);
}

// Why a certificate of the package may not be a trust anchor; empty when it may.
QString CaRefusal(X509 *cert)
{
    if ((X509_get_extension_flags(cert) & EXFLAG_CA) == 0) {
        return QStringLiteral("not a CA certificate");
    }
    if (X509_cmp_current_time(X509_get0_notBefore(cert)) >= 0) {
        return QStringLiteral("not valid yet");
    }
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) <= 0) {
        return QStringLiteral("expired");
    }
    return QString();
}

std::vector<X509Ptr> ReadCertificates(const QString &folder)
{
    std::vector<X509Ptr> certs;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly) || file.size() > CA_PACKAGE_MAX_BYTES) {
            continue;
        }
        const QByteArray text = file.readAll();
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.constData(), text.size()), BIO_free);
        while (bio) {
            X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
            if (cert == nullptr) {
                break;
            }
            certs.emplace_back(cert, X509_free);
        }
        ERR_clear_error();
    }
    return certs;
}

}  // namespace

bool Unpack(const QString &package, const QString &folder, QString *why)
{
    return CheckMembers(package, why) && Extract(package, folder, why);
}

bool Choose(const QString &folder, const QByteArray &leafDer, const QList<QByteArray> &chainDer,
            QList<Chosen> *chosen, QString *why, QStringList *refused)
{
    chosen->clear();
    X509Ptr leaf = FromDer(leafDer);
    if (!leaf) {
        *why = QStringLiteral("no endpoint certificate to verify");
        return false;
    }
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)>
        untrusted(sk_X509_new_null(), [](STACK_OF(X509) *s) { sk_X509_free(s); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!store || !untrusted || !ctx) {
        *why = QStringLiteral("no memory for the verification");
        return false;
    }
    std::vector<X509Ptr> anchors;
    for (X509Ptr &cert : ReadCertificates(folder)) {
        const QString refusal = CaRefusal(cert.get());
        if (!refusal.isEmpty()) {
            if (refused != nullptr) {
                *refused << NameOf(cert.get()) + QStringLiteral(": ") + refusal;
            }
            continue;
        }
        if (X509_STORE_add_cert(store.get(), cert.get()) != 1 || sk_X509_push(untrusted.get(), cert.get()) == 0) {
            ERR_clear_error();
            continue;
        }
        anchors.push_back(std::move(cert));
    }
    ERR_clear_error();
    std::vector<X509Ptr> sent;
    for (const QByteArray &der : chainDer) {
        X509Ptr cert = FromDer(der);
        if (cert && X509_cmp(cert.get(), leaf.get()) != 0 && sk_X509_push(untrusted.get(), cert.get()) != 0) {
            sent.push_back(std::move(cert));
        }
    }
    if (anchors.empty()) {
        *why = QStringLiteral("the package holds no valid CA certificate");
        return false;
    }
    if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1 ||
        X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER) != 1) {
        ERR_clear_error();
        *why = QStringLiteral("cannot set up the verification");
        return false;
    }
    if (X509_verify_cert(ctx.get()) != 1) {
        *why = QStringLiteral("the endpoint's certificate does not verify with the package: ") +
               QString::fromLatin1(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
        ERR_clear_error();
        return false;
    }
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx.get());
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        X509 *member = sk_X509_value(chain, i);
        for (const X509Ptr &anchor : anchors) {
            if (X509_cmp(member, anchor.get()) == 0) {
                chosen->append(Chosen{ PemOf(anchor.get()), Sha256Hex(anchor.get()) });
                break;
            }
        }
    }
    if (chosen->isEmpty()) {
        *why = QStringLiteral("the verified chain holds no certificate of the package");
        return false;
    }
    return true;
}

bool Install(const QList<Chosen> &chosen, const QString &caFolder, QString *why)
{
    for (const Chosen &c : chosen) {
        if (c.pem.isEmpty() || c.fingerprint.size() != 64) {
            *why = QStringLiteral("a certificate could not be encoded");
            return false;
        }
        QSaveFile file(caFolder + c.fingerprint + QStringLiteral(".pem"));
        if (!file.open(QIODevice::WriteOnly) || file.write(c.pem) != c.pem.size() || !file.commit()) {
            *why = QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();
            return false;
        }
    }
    return true;
}

}  // namespace ca_package
