// What the targets of Qt code share: Qt's log messages are dropped, as the
// libraries' standard output is (fuzz_common.h), unless NUVI_FUZZ_VERBOSE=1.
#ifndef NUVI_FUZZ_QT_H
#define NUVI_FUZZ_QT_H

#include <stdlib.h>

#include <QtGlobal>

namespace nuvi::fuzz {

inline bool Verbose()
{
    const char *verbose = getenv("NUVI_FUZZ_VERBOSE");
    return verbose != nullptr && verbose[0] == '1';
}

inline void QuietQt()
{
    if (!Verbose()) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
}

}  // namespace nuvi::fuzz

#endif  // NUVI_FUZZ_QT_H
