/* What the codec tests share: the fixture plug-ins' call logs and the one
 * process-wide loader over them. */
#ifndef CODEC_TEST_SUPPORT_H
#define CODEC_TEST_SUPPORT_H

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "jvqv_base.h"
#include "video_codec_open_dynamic.h"

namespace codectest {

inline std::string LibFolder()
{
    const char *dir = std::getenv("NUVI_TEST_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/lib";
}

/* The call log of a loaded fixture, cleared by the read. */
inline std::string FixtureCalls(const std::string &file)
{
    void *h = dlopen((LibFolder() + "/" + file).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) {
        return "<not loaded>";
    }
    auto fn = reinterpret_cast<const char *(*)(int)>(dlsym(h, "FixtureCalls"));
    std::string calls = fn != nullptr ? fn(1) : "<no log>";
    dlclose(h);
    return calls;
}

/* Encoder fixture for types 1 and 2, its "B:" twin for type 6, the decoder
 * fixture for types 1 to 3. */
inline std::string FixtureXml()
{
    return "<r><c cpuId=\"" + std::to_string(JVQV_GetLocalCpuId()) +
           "\"><enc><i codecType=\"1\">libnuvi_test_codec_enc.so</i>"
           "<i codecType=\"2\">libnuvi_test_codec_enc.so</i><i codecType=\"6\">libnuvi_test_codec_enc_b.so</i></enc>"
           "<dec><i codecType=\"1\">libnuvi_test_codec_dec.so</i><i codecType=\"2\">libnuvi_test_codec_dec.so</i>"
           "<i codecType=\"3\">libnuvi_test_codec_dec.so</i></dec></c></r>";
}

/* Installs the process's loader over the fixtures; 0 when it is there. */
inline u32 InstallFixtureLoader()
{
    if (GetDlHandle() != nullptr) {
        return 0;
    }
    char dir[] = "/tmp/codec_fixture_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return 1;
    }
    std::string path = std::string(dir) + "/nuvi_video_codec_lib.xml";
    std::ofstream(path) << FixtureXml();
    const u32 ret = JvqvCodecInitDlopen(&path[0]);
    std::remove(path.c_str());
    rmdir(dir);
    return ret;
}

}  // namespace codectest

#endif /* CODEC_TEST_SUPPORT_H */
