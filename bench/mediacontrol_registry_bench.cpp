/* Registry look-ups by media id (the server resolves an id on every
 * request), found and missing, beside a std::unordered_map from the same
 * ids (instance parts masked off) to the same media: the standard container
 * a C++ developer would keep such a registry in. */
#include <benchmark/benchmark.h>

#include <unordered_map>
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

/* The same media keyed by class and type in the standard map. */
std::unordered_map<unsigned, Media*> MapOf(const Registry& registry)
{
    std::unordered_map<unsigned, Media*> map;
    for (int id : registry.ids) {
        map[MediaGetDeviceTypeById(static_cast<unsigned>(id))] = Media::GetRegisterMedia(id);
    }
    return map;
}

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

Media* MapFind(const std::unordered_map<unsigned, Media*>& map, int id)
{
    auto it = map.find(MediaGetDeviceTypeById(static_cast<unsigned>(id)));
    return it != map.end() ? it->second : nullptr;
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    Registry registry;
    const std::unordered_map<unsigned, Media*> map = MapOf(registry);
    for (int id : registry.ids) {
        if (MapFind(map, id) == nullptr || MapFind(map, id) != Media::GetRegisterMedia(id)) {
            state.SkipWithError("the map does not hold the registry's media");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MapFind(map, registry.ids[i]));
        i = (i + 1) % registry.ids.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UnorderedMapFind);

void BM_UnorderedMapMissing(benchmark::State& state)
{
    Registry registry;
    const std::unordered_map<unsigned, Media*> map = MapOf(registry);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MapFind(map, 0x0fff0000));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UnorderedMapMissing);

} // namespace

NUVI_BENCH_MAIN();
