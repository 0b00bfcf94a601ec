/*
 * RtpParametersImpl: the RTP channel module's reader and writer of the
 * framework's RtpParameters record. InitMembers reads the channel's JSON
 * text, CopyTo merges the members that are set into another record, and
 * ToJson writes the real-time statistics back.
 *
 * A text is applied whole or not at all: when any member fails its check,
 * the record keeps every value and flag it had before.
 */
#ifndef RTP_PARAMETERS_IMPL_H
#define RTP_PARAMETERS_IMPL_H

#include <stdint.h>

#include <string>

#include "media_rtp_parameters.h"
#include "nuvi_base.h"

class MediaJson;

/* Longest address and device texts the media-process records hold. */
#define RTP_PARAM_ADDRESS_MAX 63u
#define RTP_PARAM_KEEP_ALIVE_ADDRESS_MAX 51u

class NUVI_API RtpParametersImpl : public RtpParameters {
public:
    RtpParametersImpl() = default;
    RtpParametersImpl(const RtpParametersImpl& other) = default;
    RtpParametersImpl& operator=(const RtpParametersImpl& other) = default;
    ~RtpParametersImpl() override;

    /* Copies the members set here into target when it is an RtpParameters;
     * userContextId only when the target has none yet. */
    void CopyTo(Parameters& target) const override;
    /* The statistics object "realTimeStatis" when they are set; "{}" else. */
    std::string ToJson() override;
    void ToJson(MediaJson& json) const override;
    /* 0, or -1 for text that is not JSON or a member that fails its check. */
    int InitMembers(const std::string& text) override;
};

#endif /* RTP_PARAMETERS_IMPL_H */
