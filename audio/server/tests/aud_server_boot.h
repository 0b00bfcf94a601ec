// The audio server's tasks started as the service boot starts them, for the
// tests that boot it in their own process: its runner on a thread of its
// own and a small "sysctrl" task of the controller that notes the server's
// created notice. Needs the message system up; once per process.
#ifndef AUD_SERVER_BOOT_H
#define AUD_SERVER_BOOT_H

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "aud_server_main.h"
#include "nuvi_testing.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"

namespace aud_test {

// The controller's task as the service boot has it.
struct AudioBootSink {
    static std::mutex &Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static bool &Flag()
    {
        static bool created = false;
        return created;
    }
    static bool Created()
    {
        std::lock_guard<std::mutex> hold(Lock());
        return Flag();
    }
    static u32 Handle(TagMsgBlock *block)
    {
        OsSysctrlMsg m;
        if (block->msgId != OS_SYSCTRL_MSG_CREATED || block->dataLen < sizeof(m)) {
            return 0;
        }
        std::memcpy(&m, block->data, sizeof(m));
        if (std::strncmp(m.name, AUD_SERVER_PROC_NAME, sizeof(m.name)) == 0) {
            std::lock_guard<std::mutex> hold(Lock());
            Flag() = true;
        }
        return 0;
    }
};

// True once the server's created notice came within bound.
inline bool StartAudioServer(std::chrono::milliseconds bound)
{
    if (OsMsgRegTask(OS_SYSCTRL_NAME, 0, AudioBootSink::Handle) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName(OS_SYSCTRL_NAME); }).detach();
    std::thread([] { (void)NuviAudioTaskMain(nullptr); }).detach();
    return nuvi::testing::WaitFor([] { return AudioBootSink::Created(); }, bound);
}

}  // namespace aud_test

#endif  // AUD_SERVER_BOOT_H
