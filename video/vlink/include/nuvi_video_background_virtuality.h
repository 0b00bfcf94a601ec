/*
 * The virtual background stage: while switched on, each camera frame goes
 * as RGB24 to a segmentation task of the computing client, which answers
 * later with one alpha byte per pixel; the "VIRTAL_BG_HANDLE" worker pairs
 * each mask with its frame in arrival order, blends the frame over the
 * background picture and sends it on. Switched off, or without the
 * computing client, frames pass unchanged.
 *
 * Threads: pool workers run HandleBuffer, the client's thread the
 * callback, the worker blends; the callback finds its node through
 * callbackMap under callbackLock, held for the whole callback, so a node
 * that has dropped its entry gets no callback afterwards.
 */
#ifndef NUVI_VIDEO_BACKGROUND_VIRTUALITY_H
#define NUVI_VIDEO_BACKGROUND_VIRTUALITY_H

#include <pthread.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "nuvi_computing_client.h"
#include "nuvi_video_background_virtuality_base_node.h"

struct CMat;

#define VLINK_BG_MASK_BYTES 3686400u
#define VLINK_BG_MASKS_AT_START 4u
#define VLINK_BG_WAIT_MS 50u
#define VLINK_BG_ALPHA_BACKGROUND 69u /* at or below: the background pixel */
#define VLINK_BG_ALPHA_FOREGROUND 250u /* at or above: the camera pixel */
#define VLINK_BG_CONFIG_MODEL_DIR "/computing/arm64/Virtualbackground/"

/* One mask: alpha bytes, size of them delivered. */
struct VlinkBgMask {
    std::unique_ptr<u8[]> data;
    size_t capacity = 0;
    size_t size = 0;
};

/* The client's entry points, all ten required. */
struct VlinkComputingFunctions {
    NuviComputingClientInitFunc clientInit;
    NuviComputingCreateTaskFunc createTask;
    NuviComputingTaskFunc destroyTask;
    NuviComputingTaskFunc startTask;
    NuviComputingTaskFunc stopTask;
    NuviComputingQueryResourceUsageFunc queryResourceUsage;
    NuviComputingUpdateTaskParamsFunc updateTaskParams;
    NuviComputingInferenceFunc inference;
    NuviComputingGetBufferFunc getBuffer;
    NuviComputingReturnBufferFunc returnBuffer;
};

/* Blends pixels 24-bit pixels of foreground over background by alpha into
 * out (which may be foreground): alpha <= 69 background, >= 250 foreground,
 * else ((255 - a) * background + a * foreground) >> 8. 1 for a null buffer. */
int Compose32(u8 *out, const u8 *background, const u8 *alpha, const u8 *foreground, size_t pixels,
              unsigned nodeId);

class BackgroundVirtualityNode : public BackgroundVirtualityBaseNode {
public:
    explicit BackgroundVirtualityNode(unsigned nodeId);
    ~BackgroundVirtualityNode() override;
    int StartProcess() override;
    int StopProcess() override;
    int HandleBuffer(OsvGraphicBuffer *frame) override;
    int SetParam(const BackgroundVirtualityParams &param) override;
    int Start() override;
    int Stop() override;
    int Overlayer(OsvGraphicBuffer *frame) override;

    static void ComputingCallback(unsigned result, int taskId, NuviComputingBufferParams buffer);
    /* The model loader of other platforms: nothing to load here. */
    static void InitModeResource(std::function<void()> ready);
    static std::string GetGPUInfo();
    static u32 GetModelSize();
    /* The segmentation model for a frame size and model-size class. */
    static const char *ModelName(u32 sizeClass, u32 width, u32 height);

private:
    bool LoadComputing();
    std::string GetModelFilePath(u32 width, u32 height);
    void SetTaskParams(NuviComputingTaskParams &params, const std::string &modelPath, u32 width, u32 height);
    int StartComputing(const std::string &modelPath);
    int StopComputing();
    int UpdateComputingParam(u32 width, u32 height);
    void DropTask();
    void ClearQueue();
    int DataConvertBeforeVirtual(OsvGraphicBuffer *frame, OsvGraphicBuffer *&rgb);
    int ProcessForComputing(OsvGraphicBuffer *frame, OsvGraphicBuffer *rgb);
    void ProcessComputingCallback(unsigned result, NuviComputingBufferParams buffer);
    void DropOldestFrame();
    VlinkBgMask *TakeFreeMask();
    static void *HandleBufferThread(void *self);
    void HandleCallbackBuffer();
    int DataOverlayer(OsvGraphicBuffer *frame, VlinkBgMask *mask, OsvGraphicBuffer *rgb);
    int UpdateBgImageSize(u32 width, u32 height);

    void *m_computingLib = nullptr;       // guarded by m_processLock
    VlinkComputingFunctions m_fn{};       // guarded by m_processLock
    CMat *m_bgImage = nullptr;            // guarded by m_bgLock
    bool m_taskCreated = false;           // guarded by m_processLock
    OsThreadSafeQueue<OsvGraphicBuffer *> m_inputFrames;
    OsThreadSafeQueue<OsvGraphicBuffer *> m_rgbFrames;
    OsThreadSafeQueue<VlinkBgMask *> m_readyMasks;
    OsThreadSafeQueue<VlinkBgMask *> m_freeMasks;
    OsvGraphicBuffer *m_argb = nullptr;   // guarded by m_processLock
    pthread_t m_worker{};                 // guarded by m_processLock
    bool m_workerStarted = false;         // guarded by m_processLock

    static std::mutex callbackLock;
    static std::unordered_map<int, BackgroundVirtualityNode *> callbackMap;  // guarded by callbackLock
};

#endif /* NUVI_VIDEO_BACKGROUND_VIRTUALITY_H */
