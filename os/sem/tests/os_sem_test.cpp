// Semaphores: in place, named and System V.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "os_sem.h"

namespace {

// Checks the OsSem wrappers by their return values, errno and the tag field. In-place and named
// semaphores go through one shared sequence of calls, time-outs and refused arguments have tests
// of their own, and the System V calls run on a private set. Each test creates the semaphores it
// uses, so the tests do not depend on their order.
TEST(OsSem, InPlaceAndNamedShareTheSameCalls)
{
    OsSem inPlace;
    ASSERT_EQ(0, OsSemInit(&inPlace, 0, 0));
    EXPECT_EQ(OS_SEM_TAG_UNNAMED, inPlace.tag);

    // The process id keeps parallel runs apart, since O_EXCL fails on a name that already exists.
    std::string name = "/nuvi-sem-test-" + std::to_string(getpid());
    OsSem *named = OsSemOpen(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(OS_SEM_TAG_NAMED, named->tag);

    // Both start at count 0, so the try must fail. The thread's post releases the wait, and the
    // second post leaves 1 for the timed wait to take without blocking.
    for (OsSem *sem : {&inPlace, named}) {
        EXPECT_EQ(-1, OsSemTryWait(sem));
        EXPECT_EQ(EAGAIN, errno);
        std::thread poster([sem] { OsSemPost(sem); });
        EXPECT_EQ(0, OsSemWait(sem));
        poster.join();
        EXPECT_EQ(0, OsSemPost(sem));
        EXPECT_EQ(0, OsSemWaitTimeOut(sem, 1000));
    }

    EXPECT_EQ(0, OsSemClose(named));
    EXPECT_EQ(0, OsSemUnLink(name.c_str()));
    EXPECT_EQ(0, OsSemDestroy(&inPlace));
    EXPECT_EQ(OS_SEM_TAG_DESTROYED, inPlace.tag);
}

TEST(OsSem, WaitTimeOutExpires)
{
    OsSem sem;
    ASSERT_EQ(0, OsSemInit(&sem, 0, 0));
    EXPECT_EQ(-1, OsSemWaitTimeOut(&sem, 30));
    EXPECT_EQ(ETIMEDOUT, errno);
    // A time-out with a millisecond part that carries into the seconds.
    EXPECT_EQ(-1, OsSemWaitTimeOut(&sem, 999));
    EXPECT_EQ(ETIMEDOUT, errno);
    OsSemDestroy(&sem);
}

TEST(OsSem, RefusedArguments)
{
    struct timespec ts = {0, 0};
    // Zeroed rather than initialised, so closing it below has no named semaphore to act on.
    OsSem sem{};
    EXPECT_EQ(-1, OsSemInit(nullptr, 0, 0));
    EXPECT_EQ(-1, OsSemDestroy(nullptr));
    EXPECT_EQ(-1, OsSemClose(nullptr));
    EXPECT_EQ(-1, OsSemClose(&sem));  // no named semaphore inside
    EXPECT_EQ(-1, OsSemUnLink(nullptr));
    EXPECT_EQ(-1, OsSemUnLink(""));
    EXPECT_EQ(-1, OsSemPost(nullptr));
    EXPECT_EQ(-1, OsSemWait(nullptr));
    EXPECT_EQ(-1, OsSemTryWait(nullptr));
    EXPECT_EQ(-1, OsSemTimedWait(nullptr, &ts));
    EXPECT_EQ(-1, OsSemTimedWait(&sem, nullptr));
    EXPECT_EQ(-1, OsSemOp(0, nullptr, 1));
    EXPECT_EQ(nullptr, OsSemOpen(nullptr, O_CREAT, 0600, 0));
    EXPECT_EQ(nullptr, OsSemOpen("/nuvi-sem-absent-no-create", 0, 0600, 0));
}

TEST(OsSem, SystemVSemaphore)
{
    // IPC_PRIVATE makes a new set on each call. A set outlives its process, so IPC_RMID must end
    // the test.
    int id = OsSemGet(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    EXPECT_EQ(0, OsSemCtl(id, 0, SETVAL, 2));
    EXPECT_EQ(2, OsSemCtl(id, 0, GETVAL));
    // Subtracts 1 from semaphore 0: the value set to 2 reads 1 afterwards.
    struct sembuf op = {0, -1, 0};
    EXPECT_EQ(0, OsSemOp(id, &op, 1));
    EXPECT_EQ(1, OsSemCtl(id, 0, GETVAL));
    EXPECT_EQ(0, OsSemCtl(id, 0, IPC_RMID));
}

}  // namespace
