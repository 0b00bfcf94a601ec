// The loss pattern (endpoint_loss.h).
#include "endpoint_loss.h"

#include <algorithm>

namespace endpoint {

LossPattern::LossPattern(const LossOptions &options)
{
    Reset(options);
}

void LossPattern::Reset(const LossOptions &options)
{
    std::lock_guard<std::mutex> guard(lock_);
    opt_ = options;
    const double share = std::min(100.0, std::max(0.0, options.percent)) / 100.0;
    threshold_ = static_cast<uint64_t>(share * 4294967296.0);
    random_.seed(options.seed);
    burstLeft_ = 0;
    counts_ = LossCounts();
}

bool LossPattern::Drop()
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t i = counts_.offered++;
    bool drop = random_() < threshold_;
    if (opt_.burstEvery > 0 && i >= opt_.burstEvery && i % opt_.burstEvery < opt_.burstLength) {
        drop = true;
    }
    if (burstLeft_ > 0) {
        --burstLeft_;
        drop = true;
    }
    counts_.dropped += drop ? 1 : 0;
    return drop;
}

void LossPattern::Burst(uint32_t n)
{
    std::lock_guard<std::mutex> guard(lock_);
    burstLeft_ += n;
}

LossCounts LossPattern::Counts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return counts_;
}

}  // namespace endpoint
