// Lock checks for tests of lock order.
#ifndef NUVI_TESTING_LOCKS_H
#define NUVI_TESTING_LOCKS_H

#include <future>

namespace nuvi::testing {

// True when another thread can take lock at this moment: neither the calling
// thread nor any other holds it. An observer calls it to show that it is
// called without its subject's lock.
template <class Mutex> bool FreeForOtherThreads(Mutex &lock)
{
    return std::async(std::launch::async, [&lock] {
               if (!lock.try_lock()) {
                   return false;
               }
               lock.unlock();
               return true;
           }).get();
}

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_LOCKS_H
