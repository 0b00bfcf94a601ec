/*
 * The endpoint's CA package: a gzip-compressed tar of PEM files. Unpacking
 * is done in-process with libarchive, and only what can be nothing but
 * files and folders below the unpack folder is written. Of the certificates
 * unpacked, only parsed, currently valid CA certificates that make the
 * endpoint's own certificate verify are installed, each under its SHA-256
 * fingerprint, so two of them can never take each other's place.
 */
#ifndef CA_PACKAGE_H
#define CA_PACKAGE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "nuvi_base.h"

/* Refusal limits of a package: members and unpacked bytes in all. */
#define CA_PACKAGE_MAX_MEMBERS 4096
#define CA_PACKAGE_MAX_BYTES 104857600LL

namespace ca_package {

/* Unpacks package into folder (an existing, empty folder). Every member
 * header is checked before anything is written: only regular files and
 * folders with relative names, no ".." part, no links, within the limits.
 * Any refusal or read error: false with the reason in *why; nothing is
 * written outside folder, though members written before a second-pass
 * refusal may stay in it (the caller removes the folder). */
NUVI_API bool Unpack(const QString &package, const QString &folder, QString *why);

/* One certificate chosen for installation. */
struct Chosen {
    QByteArray pem;
    QString fingerprint;  // SHA-256 of the DER form, lower-case hex
};

/* Reads every PEM certificate of the files below folder, keeps the CA
 * certificates (basic constraints CA) valid now, and verifies leafDer (the
 * certificate the endpoint presented; chainDer, what else it sent, may
 * serve as intermediates) as a TLS server certificate against them. On
 * success *chosen holds the package's certificates of the verified chain.
 * False with the reason in *why when the certificate does not verify;
 * *refused names the certificates left out and why. */
NUVI_API bool Choose(const QString &folder, const QByteArray &leafDer, const QList<QByteArray> &chainDer,
                     QList<Chosen> *chosen, QString *why, QStringList *refused = nullptr);

/* Writes each chosen certificate as caFolder + fingerprint + ".pem" (caFolder
 * ends with '/'), each file replaced in one step. False when one failed. */
NUVI_API bool Install(const QList<Chosen> &chosen, const QString &caFolder, QString *why);

}  // namespace ca_package

#endif /* CA_PACKAGE_H */
