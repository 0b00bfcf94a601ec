/*
 * The media object model: media ids, the interface query that stands in for
 * run-time type information, the abstract media ZOriza, the base class Media
 * with its open controls, and the process-wide registry of media objects.
 *
 * The registry and the control lists have no lock; they are used on the
 * media-control server task. Media::GetLock() serialises work on one object
 * and its controls for callers on other threads.
 *
 * Lock order: a stream's own lock (its Subject<ZOrizaStream> lock, held
 * while it opens, starts or asks its controls) comes before a media's lock
 * (GetLock()). So a media and its controls never call their observers (the
 * streams, through the Notify interfaces) while holding GetLock(): they take
 * what they need under it and call the observers after releasing it.
 */
#ifndef MEDIA_H
#define MEDIA_H

#include <stdint.h>

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "media_subject.h"
#include "nuvi_base.h"

class MediaControl;
class Parameters;
class ZOrizaControl;

/* Id layout: bits 31-28 generation (stream ids only), 27-24 class, 23-16
 * type, 15-0 instance part. */
inline unsigned MediaClassIndex(unsigned id) { return (id >> 24) & 0xfu; }
inline unsigned MediaTypeIndex(unsigned id) { return (id >> 16) & 0xffu; }
inline unsigned MediaGetDeviceTypeById(unsigned id) { return id & 0xffff0000u; }

#define MEDIA_CLASS_DEVICE 1u
#define MEDIA_CLASS_CODEC 2u
#define MEDIA_CLASS_CHANNEL 3u
#define MEDIA_CLASS_STREAM_GROUP 4u
#define MEDIA_MODULE_MANAGER_ID 0x1800000

namespace MediaInterface {

/* The empty base of every extension interface. */
class NUVI_API AsInterface {
public:
    virtual ~AsInterface();
};

class NUVI_API Interface {
public:
    /* The object's one extension interface, or null. */
    virtual AsInterface* Interfaces() = 0;
    /* The object's device interface, or null. */
    virtual AsInterface* DeviceInterface();
    virtual ~Interface();
};

/* The object's interface when it is a Wanted, else null: an object found
 * by a client-chosen media id may provide another interface or none. */
template <class Wanted, class Object> Wanted* InterfaceCast(Object* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    return dynamic_cast<Wanted*>(object->Interfaces());
}

template <class Wanted, class Object> Wanted* DeviceInterfaceCast(Object* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    return dynamic_cast<Wanted*>(object->DeviceInterface());
}

} // namespace MediaInterface

class NUVI_API ZOriza : public MediaInterface::Interface {
public:
    enum MediaBroadcastEvent : int32_t { BOOT_EVENT = 0, RESOURCE_EVENT = 1 };

    virtual ZOrizaControl* OpenControl(unsigned id) = 0;
    virtual void CloseControl(ZOrizaControl& control) = 0;
    virtual int Type() = 0;
    virtual std::string Name() = 0;
    virtual std::list<ZOrizaControl*> GetController() const = 0;
    virtual ZOrizaControl* GetControllerById(unsigned controlId) const = 0;
    virtual std::list<ZOrizaControl*> GetControllerByDeviceId(unsigned deviceId) const = 0;
    virtual std::string PrintDeviceInfo() = 0;
    virtual void OnDeviceInitialized() = 0;

    static ZOriza* GetMedia(int id);
    static void BroadcastEvent(MediaBroadcastEvent event);
};

class NUVI_API Media : public ZOriza, public MediaSubject {
public:
    Media(int id, const std::string& name);
    ~Media() override;
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    MediaInterface::AsInterface* Interfaces() override;
    ZOrizaControl* OpenControl(unsigned id) override;
    void CloseControl(ZOrizaControl& control) override;
    int Type() override;
    std::string Name() override;
    std::list<ZOrizaControl*> GetController() const override;
    ZOrizaControl* GetControllerById(unsigned controlId) const override;
    std::list<ZOrizaControl*> GetControllerByDeviceId(unsigned deviceId) const override;
    std::string PrintDeviceInfo() override;
    void OnDeviceInitialized() override;

    virtual void OnRegisterMedia(const Parameters& parameters);
    virtual void onMediaLoad(Media& other);
    virtual void onBootEvent();
    virtual void OnResourceEvent(ZOriza::MediaBroadcastEvent event);
    virtual void OnDeregisterMedia();
    virtual MediaControl* CreateControl(unsigned id);
    /* A derived media frees the control here. */
    virtual void DestoryControl(MediaControl& control);
    virtual void OnControlStatusUpdate(unsigned controlId);

    static void RegisterMedia(Media& media, const Parameters& parameters);
    static Media* GetRegisterMedia(int id);
    /* OnDeregisterMedia, then delete (objects are made with new). */
    static void ForceRelease(int id);
    static void OnBroadcastEvent(ZOriza::MediaBroadcastEvent event);

    /* The media's lock; never held while observers are called (see the
     * lock order above). */
    std::recursive_mutex& GetLock();
    /* Releases now when no control is open, else when the last one closes. */
    void Shutdown();
    /* Closes every open control that is not busy. */
    void ClearController();
    MediaControl* OpenControlById(unsigned id);
    /* A control id for the device id whose low byte is never 0 and not in
     * use by an open control; 0 when all 255 are in use. */
    unsigned GenerateId(unsigned id);

    /* [class][type]; the registry does not free objects on exit. It is
     * never destroyed, so registered media stay reachable until then. */
    static std::vector<std::vector<Media*>>& registerMedia;

private:
    bool releasePending_ = false;
    std::recursive_mutex mutex_;
    const uint32_t id_;
    const std::string name_;
    std::list<MediaControl*> controls_; /* opening order */
    uint32_t controlIdCounter_ = 0;
};

#endif /* MEDIA_H */
