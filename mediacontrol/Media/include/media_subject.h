/*
 * Subjects and observers. Joining and leaving update both sides' lists, so
 * either side may be destroyed first. MediaSubject orders the observers of a
 * media object by the priority each registered with.
 *
 * Each side changes its own list under its own recursive mutex and releases
 * it before calling the other side.
 */
#ifndef MEDIA_SUBJECT_H
#define MEDIA_SUBJECT_H

#include <stdint.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "nuvi_base.h"

class ZOriza;
class ZOrizaControl;

template <class T> class Observer;

template <class T> class Subject {
public:
    Subject() = default;
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    virtual ~Subject()
    {
        std::vector<Observer<T>*> copy;
        {
            std::lock_guard<std::recursive_mutex> guard(mutex_);
            copy = observers_;
        }
        for (Observer<T>* observer : copy) {
            observer->QuitSubject(this);
        }
    }
    /* The live list; copy it while holding GetLock(). */
    virtual std::vector<Observer<T>*>& GetObservers() { return observers_; }

    bool Add(Observer<T>& observer)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (std::find(observers_.begin(), observers_.end(), &observer) != observers_.end()) {
            return false;
        }
        observers_.push_back(&observer);
        return true;
    }
    bool Delete(Observer<T>& observer)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        auto end = std::remove(observers_.begin(), observers_.end(), &observer);
        bool removed = end != observers_.end();
        observers_.erase(end, observers_.end());
        return removed;
    }
    void AddObserver(Observer<T>* observer)
    {
        if (observer != nullptr && Add(*observer)) {
            observer->JoinSubject(this);
        }
    }
    void DelObserver(Observer<T>* observer)
    {
        if (observer != nullptr && Delete(*observer)) {
            observer->QuitSubject(this);
        }
    }
    std::recursive_mutex& GetLock() { return mutex_; }

    /* Calls call(notify) for each observer that is a Notify, in list order,
     * on a copy taken under GetLock(), so that a call may join or leave. */
    template <class Notify, class Call> void ForEachObserver(Call call)
    {
        std::vector<Observer<T>*> copy;
        {
            std::lock_guard<std::recursive_mutex> guard(mutex_);
            copy = GetObservers();
        }
        for (Observer<T>* observer : copy) {
            Notify* notify = dynamic_cast<Notify*>(observer);
            if (notify != nullptr) {
                call(*notify);
            }
        }
    }

private:
    std::recursive_mutex mutex_;
    std::vector<Observer<T>*> observers_; /* guarded by mutex_ */
};

template <class T> class Observer {
public:
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    virtual ~Observer()
    {
        std::vector<Subject<T>*> copy;
        {
            std::lock_guard<std::recursive_mutex> guard(mutex_);
            copy = subjects_;
        }
        for (Subject<T>* subject : copy) {
            subject->DelObserver(this);
        }
    }
    bool Add(Subject<T>& subject)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (std::find(subjects_.begin(), subjects_.end(), &subject) != subjects_.end()) {
            return false;
        }
        subjects_.push_back(&subject);
        return true;
    }
    bool Delete(Subject<T>& subject)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        auto end = std::remove(subjects_.begin(), subjects_.end(), &subject);
        bool removed = end != subjects_.end();
        subjects_.erase(end, subjects_.end());
        return removed;
    }
    void JoinSubject(Subject<T>* subject)
    {
        if (subject != nullptr && Add(*subject)) {
            subject->AddObserver(this);
        }
    }
    void QuitSubject(Subject<T>* subject)
    {
        if (subject != nullptr && Delete(*subject)) {
            subject->DelObserver(this);
        }
    }
    int GetObserverType() const { return observerType_; }

protected:
    std::vector<Subject<T>*> GetSubjects()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return subjects_;
    }

    std::recursive_mutex mutex_;
    int32_t observerType_ = 6;
    std::vector<Subject<T>*> subjects_; /* guarded by mutex_ */
};

namespace MediaObserverInfo {
typedef int32_t PriorityLevel;

struct ObserverInfo {
    bool flexible = false; /* only flexible records change priority later */
    PriorityLevel priority = 1; /* higher is notified earlier */
    uint32_t ownerId = 0xFFFFFFFFu;
    Observer<ZOriza>* observer = nullptr;
};
} // namespace MediaObserverInfo

class NUVI_API MediaSubject : public Subject<ZOriza> {
public:
    MediaSubject();
    ~MediaSubject() override;
    /* Sorts the list in place, highest priority first (stable), and returns it. */
    std::vector<Observer<ZOriza>*>& GetObservers() override;

    void AddObserverInfo(Observer<ZOriza>* observer, const MediaObserverInfo::ObserverInfo& info);
    void DelObserverInfo(Observer<ZOriza>* observer);
    void ModifyFlexPriority(unsigned ownerId, MediaObserverInfo::PriorityLevel priority);

private:
    MediaObserverInfo::PriorityLevel PriorityOf(Observer<ZOriza>* observer) const;

    std::vector<MediaObserverInfo::ObserverInfo> infos_; /* server task only */
};

class NUVI_API MediaNotify : public Observer<ZOriza> {
public:
    MediaNotify();
    /* Joins media without a priority record. */
    explicit MediaNotify(ZOriza& media);
    ~MediaNotify() override;
    void Listen(ZOriza& media, MediaObserverInfo::ObserverInfo info);
    void Quit(ZOriza& media);
};

class NUVI_API ControlNotify : public Observer<ZOrizaControl> {
public:
    ControlNotify();
    ~ControlNotify() override;
    void Listen(ZOrizaControl& control);
    void Quit(ZOrizaControl& control);
};

#endif /* MEDIA_SUBJECT_H */
