/*
 * MediaSubject and the notify bases: the priority order of the observers of
 * a media object and the joining helpers of the three notify classes.
 */
#include "media_subject.h"

#include "media.h"
#include "media_control.h"

MediaSubject::MediaSubject() = default;

MediaSubject::~MediaSubject() = default;

MediaObserverInfo::PriorityLevel MediaSubject::PriorityOf(Observer<ZOriza>* observer) const
{
    MediaObserverInfo::PriorityLevel priority = 0;
    for (const MediaObserverInfo::ObserverInfo& info : infos_) {
        if (info.observer == observer) {
            priority = info.priority; /* the last record counts */
        }
    }
    return priority;
}

std::vector<Observer<ZOriza>*>& MediaSubject::GetObservers()
{
    std::vector<Observer<ZOriza>*>& observers = Subject<ZOriza>::GetObservers();
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    std::stable_sort(observers.begin(), observers.end(), [this](Observer<ZOriza>* a, Observer<ZOriza>* b) {
        return PriorityOf(a) > PriorityOf(b);
    });
    return observers;
}

void MediaSubject::AddObserverInfo(Observer<ZOriza>* observer, const MediaObserverInfo::ObserverInfo& info)
{
    MediaObserverInfo::ObserverInfo copy = info;
    copy.observer = observer;
    infos_.push_back(copy);
}

void MediaSubject::DelObserverInfo(Observer<ZOriza>* observer)
{
    infos_.erase(std::remove_if(infos_.begin(), infos_.end(),
                                [observer](const MediaObserverInfo::ObserverInfo& info) {
                                    return info.observer == observer;
                                }),
                 infos_.end());
}

void MediaSubject::ModifyFlexPriority(unsigned ownerId, MediaObserverInfo::PriorityLevel priority)
{
    for (MediaObserverInfo::ObserverInfo& info : infos_) {
        if (info.flexible && info.ownerId == ownerId) {
            info.priority = priority;
        }
    }
}

MediaNotify::MediaNotify() = default;

MediaNotify::MediaNotify(ZOriza& media) { static_cast<Media&>(media).AddObserver(this); }

MediaNotify::~MediaNotify()
{
    for (Subject<ZOriza>* subject : GetSubjects()) {
        static_cast<MediaSubject*>(subject)->DelObserverInfo(this);
    }
}

void MediaNotify::Listen(ZOriza& media, MediaObserverInfo::ObserverInfo info)
{
    Media& target = static_cast<Media&>(media);
    target.AddObserver(this);
    target.AddObserverInfo(this, info);
}

void MediaNotify::Quit(ZOriza& media)
{
    Media& target = static_cast<Media&>(media);
    target.DelObserverInfo(this);
    target.DelObserver(this);
}

ControlNotify::ControlNotify() = default;

ControlNotify::~ControlNotify() = default;

void ControlNotify::Listen(ZOrizaControl& control) { static_cast<MediaControl&>(control).AddObserver(this); }

void ControlNotify::Quit(ZOrizaControl& control) { static_cast<MediaControl&>(control).DelObserver(this); }
