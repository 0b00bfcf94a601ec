/*
 * QZThread: the graphical program's base worker thread. Its body repeats one
 * work step until it is told to stop; a pause request holds it between two
 * steps until it is resumed or stopped.
 */
#ifndef QZ_THREAD_H
#define QZ_THREAD_H

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

#include "nuvi_base.h"

class NUVI_API QZThread : public QThread {
    Q_OBJECT
public:
    explicit QZThread(QObject *parent = nullptr);
    // The owner stops and joins a running thread first.
    ~QZThread() override;

public slots:
    virtual void start(QThread::Priority pri = QThread::InheritPriority);
    void stop();
    void pause();
    void resume();

protected:
    virtual void step() = 0;
    void run() override;
    // Up to n yields between two steps; returns at once on a stop or pause.
    void waitStep(int n);

    std::atomic<bool> m_isPause{false};
    std::atomic<bool> m_isStop{false};

private:
    QMutex m_mutex;
    QWaitCondition m_cond;
};

#endif /* QZ_THREAD_H */
