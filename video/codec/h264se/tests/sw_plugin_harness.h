// The engine side of the software codec plug-in tests: a plug-in opened by
// name from the build's library folder, its entry points resolved as the
// engine's loader does, started with Init, RegisterThreadPool and
// GetCodecAbility; Annex B helpers for the streams the peers make.
#ifndef SW_PLUGIN_HARNESS_H
#define SW_PLUGIN_HARNESS_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_video_codec_plugin.h"
#include "sw_plugin_record.h"

namespace swtest {

struct Plugin {
    void *handle = nullptr;
    VideoCodecDynamicFun fun{};
    NuviVideoCodecAbility ability{};
};

template <typename F>
inline void Sym(void *handle, const char *name, F *fn)
{
    void *address = dlsym(handle, name);
    ASSERT_NE(address, nullptr) << name;
    std::memcpy(fn, &address, sizeof(address));
}

/* Opens lib from the library folder and starts it as the engine does. */
inline void OpenPlugin(const char *lib, bool encoder, Plugin *p)
{
    const std::string path = nuvi::testing::BuildLibDir() + "/" + lib;
    p->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(p->handle, nullptr) << dlerror();
    VideoCodecDynamicFun &f = p->fun;
    Sym(p->handle, "NuviVideoCodecInit", &f.init);
    Sym(p->handle, "NuviVideoCodecRegisterThreadPool", &f.regThreadPool);
    Sym(p->handle, "NuviVideoGetCodecAbility", &f.getAbility);
    Sym(p->handle, "NuviVideoGetDotTrace", &f.getDot);
    Sym(p->handle, "NuviVideoSetDebugTrace", &f.setDebugTrace);
    if (encoder) {
        Sym(p->handle, "NuviVideoCreateEncoder", &f.creEnc);
        Sym(p->handle, "NuviVideoDeleteEncoder", &f.delEnc);
        Sym(p->handle, "NuviVideoPauseEncoder", &f.pauseEnc);
        Sym(p->handle, "NuviVideoUpdateEncParam", &f.updateEnc);
        Sym(p->handle, "NuviVideoEncOneImage", &f.encImage);
    } else {
        Sym(p->handle, "NuviVideoCreateDecoder", &f.creDec);
        Sym(p->handle, "NuviVideoDeleteDecoder", &f.delDec);
        Sym(p->handle, "NuviVideoPauseDecoder", &f.pauseDec);
        Sym(p->handle, "NuviVideoUpdateDecParam", &f.updateDec);
        Sym(p->handle, "NuviVideoDecOneStream", &f.decStream);
        Sym(p->handle, "NuviVideoRelaseDecBuffer", &f.relaseDec);
    }
    static int pool = 0;
    ASSERT_EQ(f.init(8, nullptr, 0), 0);
    ASSERT_EQ(f.regThreadPool(&pool), 0);
    ASSERT_EQ(f.getAbility(&p->ability), 0);
}

/* One NAL unit of an Annex B stream, without its start code. */
struct Nal {
    const u8 *data;
    size_t size;
};

inline std::vector<Nal> SplitAnnexB(const std::string &stream)
{
    std::vector<Nal> nals;
    const u8 *b = reinterpret_cast<const u8 *>(stream.data());
    const size_t n = stream.size();
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= n) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                while (end > start && b[end - 1] == 0) {
                    end--;
                }
                nals.push_back({ b + start, end - start });
            }
            i += 3;
            start = i;
        } else {
            i++;
        }
    }
    if (start != SIZE_MAX && start < n) {
        nals.push_back({ b + start, n - start });
    }
    return nals;
}

/* Access units with a 4-byte start code before every NAL unit. h265 picks the header layout. */
inline std::vector<std::string> AccessUnits(const std::string &stream, bool h265)
{
    std::vector<std::string> units;
    std::string current;
    bool haveSlice = false;
    for (const Nal &nal : SplitAnnexB(stream)) {
        if (nal.size < (h265 ? 3u : 2u)) {
            continue;
        }
        const u32 type = h265 ? ((nal.data[0] >> 1) & 0x3Fu) : (nal.data[0] & 0x1Fu);
        const bool vcl = h265 ? type < 32 : (type >= 1 && type <= 5);
        const bool firstSlice = vcl && ((h265 ? nal.data[2] : nal.data[1]) & 0x80u) != 0;
        if (haveSlice && (!vcl || firstSlice)) {
            units.push_back(current);
            current.clear();
            haveSlice = false;
        }
        current.append("\0\0\0\1", 4);
        current.append(reinterpret_cast<const char *>(nal.data), nal.size);
        haveSlice = haveSlice || vcl;
    }
    if (!current.empty()) {
        units.push_back(current);
    }
    return units;
}

/* The hash column of ffmpeg's framemd5 of a file. */
inline std::vector<std::string> FrameMd5(const std::vector<std::string> &input)
{
    std::vector<std::string> args = { "ffmpeg", "-v", "error", "-nostdin" };
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), { "-f", "framemd5", "-" });
    std::string out;
    EXPECT_TRUE(nuvi::testing::RunProgram(args, &out));
    std::vector<std::string> hashes;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos) {
            std::string h = line.substr(comma + 1);
            h.erase(0, h.find_first_not_of(' '));
            hashes.push_back(h);
        }
    }
    return hashes;
}

}  // namespace swtest

#endif /* SW_PLUGIN_HARNESS_H */
