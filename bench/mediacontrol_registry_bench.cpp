/* Registry look-ups by media id: the server resolves an id on every request. */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_main.h"
#include "media.h"
#include "media_parameters.h"

namespace {

class BenchMedia : public Media {
public:
    explicit BenchMedia(int id) : Media(id, "BenchMedia") {}
};

/* A registry as full as a running server's: every class, 16 types each. */
class Registry {
public:
    Registry()
    {
        for (int cls = 1; cls <= 4; cls++) {
            for (int type = 0; type < 16; type++) {
                int id = (cls << 24) | (type << 16);
                Media::RegisterMedia(*new BenchMedia(id), Parameters());
                ids.push_back(id | 0x0105); /* instance parts do not matter */
            }
        }
    }
    ~Registry()
    {
        for (int id : ids) {
            Media::ForceRelease(id);
        }
    }
    std::vector<int> ids;
};

void BM_GetRegisterMedia(benchmark::State& state)
{
    Registry registry;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Media::GetRegisterMedia(registry.ids[i]));
        i = (i + 1) % registry.ids.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetRegisterMedia);

void BM_GetMediaMissing(benchmark::State& state)
{
    Registry registry;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZOriza::GetMedia(0x0fff0000));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GetMediaMissing);

} // namespace

NUVI_BENCH_MAIN();
