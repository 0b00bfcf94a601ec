// The decoder tests' fixture: the real codec libraries registered through
// the engine's loader, the decoder's error trace captured, a decoder's
// settings per protocol, and no memory left behind by any test.
#pragma once

#include <string.h>

#include "acm_decoder.h"
#include "acm_test_support.h"
#include "aud_dyn_library.h"

namespace acmtest {

class DecoderLibraries : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CaptureEngineLog();
        ASSERT_EQ(ACM_DEC_OK, AcmDec_RegDebugFunc(TakeTrace));
        ASSERT_EQ(ACM_DEC_OK, AcmDec_SetDebugCmd(ACM_TRACE_ERR, 1));
        for (const char *file :
             {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_g729.so", "libnuvi_codec_opus.so"}) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(ACM_DEC_LIB_DIR, file)) << file;
        }
    }
    static void TearDownTestSuite() { DynLibraryMgrDelete(); }
    void SetUp() override { ModuleTrace().Clear(); }
    void TearDown() override { EXPECT_EQ(0, Mem().live.load()); }

    // 20 ms mono packets of protocol, the manager allocating.
    static ACM_S_DEC_PARA Para(u32 protocol)
    {
        ACM_S_DEC_PARA p;
        memset(&p, 0, sizeof(p));
        u32 rate = ACM_RATE_IDX_8K;
        u32 frame = 160;
        if (protocol >= AUD_E_PROTOCOL_G722_48K && protocol <= AUD_E_PROTOCOL_G722_64K) {
            rate = ACM_RATE_IDX_16K;
            frame = 320;
        } else if (protocol == AUD_E_PROTOCOL_OPUS || protocol == AUD_E_PROTOCOL_G719 ||
                   protocol == AUD_E_PROTOCOL_AAC_LD) {
            rate = ACM_RATE_IDX_48K;
            frame = 960;
        }
        p.ulFrameLen = frame;
        p.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
        p.pfMalloc = AllocEx;
        p.pfFree = ReleaseEx;
        p.stDecInfo.enProtocol = protocol;
        p.stDecInfo.enSampleRate = rate;
        p.stDecInfo.enTrack = 1;
        p.stDecInfo.enBitrate = 64;
        p.stDecInfo.fPackTimeLen = 20.0f;
        p.stDecInfo.ulSubFrameNum = 1;
        return p;
    }
};

}  // namespace acmtest
