/*
 * A media-control module for the module-manager tests. One source, three
 * builds:
 *   primary   provides 0x1100000 and has every entry point;
 *   duplicate reports 0x1100000 from its query; its load would register the
 *             marker 0x1110000;
 *   nounload  provides 0x1120000, also reports 0x1100000 from its load, and
 *             exports no unload entry.
 * Its media open controls, whose code is in the module as well.
 */
#include <new>

#include "media.h"
#include "media_control.h"
#include "media_modules.h"
#include "media_parameters.h"

namespace {

#if defined(MCTEST_PRIMARY)
const int kQueryType = 0x1100000;
const int kLoadTypes[] = {0x1100000};
#elif defined(MCTEST_DUPLICATE)
const int kQueryType = 0x1100000;
const int kLoadTypes[] = {0x1110000};
#else
const int kQueryType = 0x1120000;
const int kLoadTypes[] = {0x1120000, 0x1100000};
#endif

class TestControl : public MediaControl {
public:
    explicit TestControl(ZOriza& owner) : MediaControl(owner, 1) {}
    void OnStart(MediaStream*) override {}
    void OnStop(MediaStream*) override {}
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
};

class TestMedia : public Media {
public:
    explicit TestMedia(int id) : Media(id, "TestModuleMedia") {}
    MediaControl* CreateControl(unsigned) override { return new (std::nothrow) TestControl(*this); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_query(
    const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    info->types.push_back(kQueryType);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* info)
{
    for (int type : kLoadTypes) {
        if (Media::GetRegisterMedia(type) == nullptr) {
            TestMedia* media = new (std::nothrow) TestMedia(type);
            if (media == nullptr) {
                return -1;
            }
            Media::RegisterMedia(*media, Parameters());
        }
        info->types.push_back(type);
    }
    return 0;
}

#if !defined(MCTEST_NOUNLOAD)
extern "C" __attribute__((visibility("default"))) void nuvi_mediacontrol_module_unload(int type)
{
    Media* media = Media::GetRegisterMedia(type);
    if (media != nullptr) {
        media->Shutdown();
    }
}
#endif
