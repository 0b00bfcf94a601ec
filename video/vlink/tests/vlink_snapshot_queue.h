/*
 * A bulk queue of the test's own for the snapshots, and a snapshot request.
 */
#ifndef VLINK_SNAPSHOT_QUEUE_H
#define VLINK_SNAPSHOT_QUEUE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_video_component_param.h"
#include "os_queue.h"

/* A queue service of the test's own with one queue of count buffers of a
 * size class, for the snapshots. */
class SnapshotQueue {
public:
    SnapshotQueue(u32 sizeType, u32 count) : m_base(nuvi::testing::UniqueName("snap"))
    {
        if (OsShmAdvancedQueueServerInit(m_base.c_str()) == nullptr) {
            return;
        }
        m_served = true;
        OsShmQueAttr attr{};
        std::snprintf(attr.name, sizeof(attr.name), "%s", m_base.c_str());
        attr.sizeType = sizeType;
        attr.buffNum = count;
        m_ok = OsShmAdvancedBuffCreateQueue(&attr, &m_id) == 0 && OsShmAdvancedActivateQueue(m_id, 1) == 0;
    }
    ~SnapshotQueue()
    {
        if (m_served) {
            EXPECT_EQ(0, OsShmAdvancedQueueDeinit("snapshot test"));
        }
    }
    bool ok() const { return m_ok; }
    u32 id() const { return m_id; }

    /* The one record on the queue, copied, its buffer given back; empty when none. */
    std::vector<u8> Take()
    {
        OsShmBuffer *read[2] = {};
        if (OsShmAdvancedReadBulkQueue(m_id, 0, read, 2) != 1) {
            return {};
        }
        std::vector<u8> bytes(read[0]->pData, read[0]->pData + read[0]->dataLen);
        EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(read[0]));
        return bytes;
    }

private:
    std::string m_base;
    bool m_served = false;
    bool m_ok = false;
    u32 m_id = 0;
};

inline TagNuviVideoSnapshotStorage Request(u32 w, u32 h, u32 queueId)
{
    TagNuviVideoSnapshotStorage req;
    std::memset(&req, 0, sizeof(req));
    req.width = w;
    req.height = h;
    req.bulk.queueId = queueId;
    req.format = 3;
    return req;
}

#endif /* VLINK_SNAPSHOT_QUEUE_H */
