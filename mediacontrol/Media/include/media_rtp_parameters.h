/*
 * RtpParameters: the parameter record of an RTP channel control. The
 * channel module derives its reader and writer from it; the media-control
 * server fills the crypto parts from a client's key record and reads the
 * addresses and the payload type. Key material is wiped when a crypto part
 * ends.
 */
#ifndef MEDIA_RTP_PARAMETERS_H
#define MEDIA_RTP_PARAMETERS_H

#include <stdint.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "media_parameters.h"
#include "nuvi_base.h"

#define MEDIA_CRYPTO_KEY_FIELD 128u

class NUVI_API RtpParameters : public Parameters {
public:
    /* Member flags. */
    enum Member : int32_t {
        USER_CONTEXT_ID = 0,
        IFRAME_TYPE = 1,
        TYPE = 2,
        DIRECTION = 3,
        MAX_LINE_BANDWIDTH = 4,
        MAX_SESSION_BANDWIDTH = 5,
        MAX_CHANNEL_BANDWIDTH = 6,
        PAYLOAD = 7,
        DTMF_PAYLOAD = 8,
        SSRC = 9,
        JITTER = 10,
        SAMPLE = 11,
        UDP_PACKET_DELAY = 12,
        NETWORK_RTT = 13,
        EXTEND_RTP_HEADER_ID = 14,
        ARQ = 15,
        NACK = 16,
        ANTI_LOSS_TYPE = 17,
        VIDEO_PROTOCOL = 18,
        TRANSPORT_PROTOCOL = 19,
        REMOTE_ADDRESS = 20,
        LOCAL_ADDRESS = 21,
        MULTIPLEX = 22,
        CAST = 23,
        SVC_SSRC = 24,
        CRYPTO_TYPE = 25,
        REAL_TIME = 26,
        KEEP_ALIVE = 27,
        SNP_SWITCH = 28,
        SNP_INTERVAL = 29,
        REDIRECT_MODE = 30,
        RECV_MODE = 31,
        DEVICE_NAME = 32,
        AUTO_REMOTE_ADDRESS = 33,
        MEMBER_COUNT = 34,
    };
    /* The channel modules' names are the *_CHAN, RECV and SENDRECV ones. */
    enum ChannelType : int32_t {
        AUDIO = 0, VIDEO = 1, AUXILIARY = 2,
        AUDIO_CHAN = AUDIO, VIDEO_CHAN = VIDEO, AUX_CHAN = AUXILIARY,
    };
    enum Dir : int32_t { SEND = 1, RECEIVE = 2, SEND_RECEIVE = 3, RECV = RECEIVE, SENDRECV = SEND_RECEIVE };
    enum VideoProt : int32_t {};
    /* cryptoType values. */
    enum CryptoKind : int32_t { CRYPTO_NONE = 0, CRYPTO_SEC = 1, CRYPTO_SRTP = 2, CRYPTO_ZIR = 3 };

    struct Address {
        std::string addressStr;
        uint16_t port = 0;
    };
    struct KeepAlive {
        uint32_t interval = 0;
        uint32_t pt = 0;
        uint32_t multiplexingId = 0;
        Address addr;
    };
    struct RealTime {
        uint32_t bitRate = 0;
        uint32_t lostPer = 0;
        uint32_t lostPackets = 0;
        uint32_t jitter = 0;
        uint32_t delay = 0;
        uint32_t netLostPer = 0;
        uint32_t totalPackets = 0;
        uint32_t totalControlRecvPackets = 0;
    };
    /* One item of a flow request or indication. */
    struct Flow {
        uint32_t ssrc = 0;
        uint32_t rate = 0;
        std::string remoteIp;
    };
    /* The channel's FEC adjustment: loss rate and consecutive lost packets. */
    struct Fec {
        float lossRate = 0.0f;
        uint32_t consecutiveLost = 0;
    };

    /* One key set of the H.235 cipher. */
    struct SecCrypto {
        SecCrypto() = default;
        SecCrypto(const SecCrypto& other) = default;
        SecCrypto& operator=(const SecCrypto& other) = default;
        ~SecCrypto();

        uint8_t encryptKeyByte = 0;
        uint32_t encryptKeyWord = 0;
        uint8_t encryptKey[MEDIA_CRYPTO_KEY_FIELD] = {};
        uint32_t encryptKeyLength = 0;
        uint8_t authKeyByte = 0;
        uint32_t authKeyWord = 0;
        uint8_t authKey[MEDIA_CRYPTO_KEY_FIELD] = {};
        uint32_t authKeyLength = 0;
        uint8_t saltKey[MEDIA_CRYPTO_KEY_FIELD] = {};
        uint32_t saltKeyLength = 0;
        uint32_t trailingWord1 = 0;
        uint32_t trailingWord2 = 0;
    };

    struct SrtpCrypto {
        struct SrtpKey {
            SrtpKey() = default;
            SrtpKey(const SrtpKey& other) = default;
            SrtpKey& operator=(const SrtpKey& other) = default;
            ~SrtpKey();

            uint8_t masterKey[MEDIA_CRYPTO_KEY_FIELD] = {};
            uint8_t masterSalt[MEDIA_CRYPTO_KEY_FIELD] = {};
            uint8_t mki[MEDIA_CRYPTO_KEY_FIELD] = {};
            uint32_t mkiLength = 0;
            uint32_t keyWord = 0;
        };

        /* Every scalar 0, no keys. */
        SrtpCrypto();
        SrtpCrypto(const SrtpCrypto& other);
        SrtpCrypto& operator=(const SrtpCrypto& other);
        /* Releases (and wipes) the keys. */
        ~SrtpCrypto();

        uint32_t words[4];  /* parameter words 1 to 4 */
        uint8_t bytes[4];   /* parameter bytes 1 to 4 */
        std::vector<SrtpKey> keys;
        uint32_t masterKeyLength;
        uint32_t word5;
        uint32_t masterSaltLength;
        uint32_t trailingWords[4]; /* parameter words 6 to 9 */
    };

    struct ShareSrtpCrypto {
        uint32_t value = 0;
        std::string text;
    };

    struct ZirCrypto {
        struct ZirKey {
            ZirKey() = default;
            ZirKey(const ZirKey& other) = default;
            ZirKey& operator=(const ZirKey& other) = default;
            ~ZirKey();

            uint32_t algorithm = 0;
            uint8_t key[MEDIA_CRYPTO_KEY_FIELD] = {};
            uint8_t payloadType = 0;
            uint32_t keyLength = 0;
        };

        ZirCrypto() = default;
        ZirCrypto(const ZirCrypto& other) = default;
        ZirCrypto& operator=(const ZirCrypto& other) = default;
        ~ZirCrypto();

        std::vector<ZirKey> keys;
        uint8_t iv[MEDIA_CRYPTO_KEY_FIELD] = {};
        uint32_t ivLength = 0;
        uint8_t aad[MEDIA_CRYPTO_KEY_FIELD] = {};
        uint32_t aadLength = 0;
    };

    /* The defaults of a new record, no member set. */
    RtpParameters();
    RtpParameters(const RtpParameters& other) = default;
    RtpParameters& operator=(const RtpParameters& other) = default;
    ~RtpParameters() override;

    uint32_t userContextId;
    int32_t iFrameType;
    int32_t type;
    int32_t direction;
    uint32_t maxLineBandwidth;
    uint32_t maxSessionBandwidth;
    uint32_t maxChannelBandwidth;
    uint8_t payload;
    uint32_t dtmfPayload;
    uint32_t ssrc;
    bool fixed;
    uint32_t jitter;
    uint32_t sample;
    int32_t udpPacketDelay;
    int32_t networkRTT;
    uint32_t extendRtpHeaderId;
    bool arq;
    bool nack;
    int32_t antiLossType;
    int32_t videoProtocol;
    int32_t transportProtocol;
    Address remoteRtp;
    Address remoteRtcp;
    Address localRtp;
    Address localRtcp;
    uint16_t localPortMin;
    uint16_t localPortMax;
    uint16_t multiplexLen;
    uint64_t rtpMultiplexId;
    uint64_t rtcpMultiplexId;
    int32_t castType;
    std::list<std::pair<Address, Address>> multiMember; /* (RTP, RTCP) */
    uint32_t svcMaxSsrc;
    uint32_t svcMinSsrc;
    int32_t cryptoType;
    RealTime realTime;
    KeepAlive keepAlive;
    bool snpSwitch;
    uint32_t snpInterval;
    int32_t redirectMode;
    int32_t recvMode;
    std::string deviceName;
    bool isAutoRemoteAddress;
    /* The stream user's bandwidth detection and automatic bandwidth, as the
     * channel last sent them; no JSON key and no member flag. */
    bool bandwidthDetection = false;
    bool autoBandwidth = false;

    /* Filled by media control, never read from JSON. */
    std::vector<SecCrypto> secCrypto;
    SrtpCrypto srtpCrypto;
    ShareSrtpCrypto shareSrtpCrypto;
    ZirCrypto zirCrypto;
};

#endif /* MEDIA_RTP_PARAMETERS_H */
