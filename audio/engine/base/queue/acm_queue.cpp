/*
 * Node queues: the queue record (a ring of node pointers under one lock),
 * the handle that holds every queue of a table, and the AcmQue* calls over
 * them. Pools lay their nodes out back to back in one block from the
 * monitored allocator of the audio utilities; nothing is allocated on the
 * get, post and return path.
 */
#include <atomic>
#include <new>

#include "acm_queue_internal.h"
#include "aud_common.h"

// Nodes circulate between two kinds of queue. A pool starts full of its own nodes; a get takes one
// out, a post puts it on a routing queue, which starts empty and only borrows nodes, and a return
// brings it back to the pool named in its header. The AcmQue* calls check arguments and trace
// failures, the handle turns ids into queues, and the queue record does the ring work under its
// own lock. No path holds two queue locks at once. The AcmMalloc and AcmMemAlloc families hand out
// the data area of pool nodes instead of their headers.
static_assert(sizeof(std::mutex) + 6 * sizeof(u32) <= 64, "a queue's lock, head, fill and counters share one cache line");

namespace {

// One hook for the whole process, shared by every handle; null means none.
std::atomic<AcmQuePostHook> g_postHook{nullptr};

/* A queue lock is held for a few stores, and a producer and its consumer
 * take it in turn for every node: try for a moment before sleeping, since a
 * sleeping waiter costs a system call on each side. Only a moment: the
 * holder may have lost its processor, and spinning then takes time from it. */
constexpr int kQueLockSpin = 16;

// Scoped lock for one queue: up to kQueLockSpin tries with a pause after each, then a blocking
// lock. The constructor returns only with the mutex held, so the destructor can unlock without
// asking.
class QueLock {
public:
    explicit QueLock(std::mutex &mutex) : mutex_(mutex)
    {
        int pauses = 1;
        for (int i = 0; i < kQueLockSpin; i++) {
            if (mutex_.try_lock()) {
                return;
            }
            NuviSpinPause(&pauses);
        }
        mutex_.lock();
    }
    ~QueLock()
    {
        mutex_.unlock();
    }
    QueLock(const QueLock &) = delete;
    QueLock &operator=(const QueLock &) = delete;

private:
    std::mutex &mutex_;
};

/* Header plus data bytes of a node, rounded up to the node alignment. */
u64 NodeStride(u32 nodeSize)
{
    // Works in 64 bits so that a node size near UINT32_MAX does not wrap. The mask needs a power
    // of two as alignment: with an alignment of 64, a sum of 100 bytes becomes (100 + 63) & ~63 =
    // 128.
    return (static_cast<u64>(nodeSize) + ACM_QUE_HEADER_SIZE + ACM_QUE_NODE_ALIGN - 1) &
           ~static_cast<u64>(ACM_QUE_NODE_ALIGN - 1);
}

// The inverse of DataOf, and meaningful only for an address that DataOf produced.
AcmStQueHeader *HeaderOf(void *data)
{
    return reinterpret_cast<AcmStQueHeader *>(static_cast<u8 *>(data) - ACM_QUE_HEADER_SIZE);
}

void *DataOf(AcmStQueHeader *node)
{
    return reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
}

}  // namespace

/* ---- one queue ---- */

AcmStQueStatusEx::~AcmStQueStatusEx()
{
    // Only a pool gets node memory, so a routing queue frees nothing. Pointers to this pool's
    // nodes, wherever they are still held, end here.
    if (memory_ != nullptr) {
        AudioMemFree(memory_, __FILE__, __LINE__);
    }
}

// Sets up the ring and, for a pool, carves one block into nodes and fills the ring with them. A
// capacity other than 0 marks a queue that is already set up, which is left as it is.
bool AcmStQueStatusEx::Init(const AcmStQueParam &param)
{
    if (capacity_ != 0) {
        return true;
    }
    def_ = param;
    // Any nonzero flag becomes 1, so that GetStatus reports plain 0 or 1.
    def_.ownsNodes = param.ownsNodes != 0 ? 1 : 0;
    def_.autoAlloc = param.autoAlloc != 0 ? 1 : 0;
    head_ = 0;
    numInQue_ = 0;
    try {
        ringStore_.assign(param.nodeNum, nullptr);
    } catch (const std::bad_alloc &) {
        ACM_QUE_TRACE("queID(%u) ring of %u nodes: out of memory", param.queId, param.nodeNum);
        return false;
    }
    ring_ = ringStore_.data();
    // Set before the node memory is obtained. If that fails, the pool keeps its ring but has a
    // fill of 0, so gets report it as empty.
    capacity_ = param.nodeNum;
    if (!IsPool() || param.nodeNum == 0) {
        return true;
    }
    const u64 stride = NodeStride(param.nodeSize);
    const u64 bytes = stride * param.nodeNum;
    // The allocator is given a 32-bit size, and a larger total would be cut by the cast below.
    if (bytes > UINT32_MAX) {
        ACM_QUE_TRACE("queID(%u) node memory of %llu bytes is too large", param.queId,
                      static_cast<unsigned long long>(bytes));
        return false;
    }
    memory_ = static_cast<u8 *>(AudioMemCalloc(static_cast<u32>(bytes), __FILE__, __LINE__));
    if (memory_ == nullptr) {
        ACM_QUE_TRACE("queID(%u) node memory of %llu bytes: out of memory", param.queId,
                      static_cast<unsigned long long>(bytes));
        return false;
    }
    for (u32 i = 0; i < param.nodeNum; i++) {
        // With a stride of 128, node 3 starts at byte 384. Ring slot and node index agree at the
        // start, so the first gets hand out nodes 0, 1, 2 and so on.
        auto *node = reinterpret_cast<AcmStQueHeader *>(memory_ + stride * i);
        node->ownerQueId = param.queId;
        node->curQueId = param.queId;
        node->stride = static_cast<u32>(stride);
        node->nodeIndex = i;
        node->getFile = ACM_QUE_NO_FILE;
        node->returnFile = ACM_QUE_NO_FILE;
        ring_[i] = node;
    }
    numInQue_ = param.nodeNum;
    return true;
}

// Takes the oldest node, so a queue is first in, first out. err is written on both paths and must
// not be null.
AcmStQueHeader *AcmStQueStatusEx::GetNode(u32 *err, const char *file, u32 line)
{
    QueLock lock(mutex_);
    if (numInQue_ == 0) {
        getFailEmpty_++;
        *err = ACM_QUE_ERR_EMPTY;
        return nullptr;
    }
    AcmStQueHeader *node = ring_[head_];
    numInQue_--;
    // Steps the head with a wrap: in a ring of 4, slot 3 is followed by slot 0.
    head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    getOk_++;
    // Marks the node as held, which is what lets a later return be accepted.
    node->inUse = 1;
    node->getCnt++;
    node->getFile = file;
    node->getLine = line;
    *err = ACM_QUE_OK;
    return node;
}

// Serves both posts and returns. Every write to the node happens under the lock, because another
// task can get it as soon as the lock is released.
u32 AcmStQueStatusEx::PostNode(AcmStQueHeader *node, bool isReturn, const char *file, u32 line)
{
    QueLock lock(mutex_);
    /* A node that is already free is refused before the fill is looked at:
     * into a pool that holds all its nodes it is a double return too. */
    if (isReturn && node->inUse == 0) {
        return ACM_QUE_ERR_NOT_IN_USE;
    }
    if (numInQue_ >= capacity_) {
        postFailFull_++;
        return ACM_QUE_ERR_FULL;
    }
    // The free slot lies behind the last filled one. In a ring of 4 with head 3 and fill 2, slots
    // 3 and 0 are taken, and 3 + 2 = 5 wraps to slot 1.
    u32 tail = head_ + numInQue_;
    if (tail >= capacity_) {
        tail -= capacity_;
    }
    ring_[tail] = node;
    node->curQueId = def_.queId;
    // Back in a pool, the per-use words are cleared so the next holder does not find the previous
    // one's values. The data bytes are left as they are.
    if (IsPool()) {
        node->channelNum = 0;
        node->frameWord[0] = 0;
        node->frameWord[1] = 0;
        node->samplesPerChannel = 0;
        node->returnTaskWord = 0;
        node->returnCnt++;
    } else {
        node->postCnt++;
    }
    numInQue_++;
    postOk_++;
    // Reached only when the node was stored, so a return refused as full leaves the node marked in
    // use.
    if (isReturn) {
        node->inUse = 0;
        node->returnFile = file;
        node->returnLine = line;
    }
    return ACM_QUE_OK;
}

// Empties the queue in one locked step, oldest node first, so no post lands in between. Unlike
// GetNode it neither sets inUse nor records a get site, and an empty queue is not counted as a
// failed get.
void AcmStQueStatusEx::GetAllNode(std::vector<AcmStQueHeader *> *nodes)
{
    QueLock lock(mutex_);
    u32 at = head_;
    for (u32 k = 0; k < numInQue_; k++) {
        AcmStQueHeader *node = ring_[at];
        node->getCnt++;
        nodes->push_back(node); /* within the room the caller reserved */
        at = at + 1 == capacity_ ? 0 : at + 1;
    }
    // Counts one successful get for each node taken. The head may restart at 0 since nothing is
    // left in the ring.
    getOk_ += numInQue_;
    numInQue_ = 0;
    head_ = 0;
}

// The number holds only for the moment of the lock; other tasks may change it before the caller
// looks at it. The same goes for IsFull.
u32 AcmStQueStatusEx::GetNum()
{
    QueLock lock(mutex_);
    return numInQue_;
}

bool AcmStQueStatusEx::IsFull()
{
    QueLock lock(mutex_);
    // A queue of capacity 0 counts as full, and a get finds it empty as well.
    return numInQue_ >= capacity_;
}

// The definition is read without the lock, as it does not change once Init is done. The fill and
// counters are read under one lock so that they fit together, and the caller's record is written
// after it is released.
void AcmStQueStatusEx::GetStatus(AcmStQueStatus *status)
{
    AcmStQueStatus s{};
    s.queId = def_.queId;
    s.name = def_.name;
    s.ownsNodes = def_.ownsNodes;
    s.autoAlloc = def_.autoAlloc;
    s.nodeNum = def_.nodeNum;
    s.nodeSize = def_.nodeSize;
    {
        QueLock lock(mutex_);
        s.numInQue = numInQue_;
        s.getOk = getOk_;
        s.postFailFull = postFailFull_;
        s.getFailEmpty = getFailEmpty_;
        s.postOk = postOk_;
    }
    *status = s;
}

/* ---- the handle ---- */

AcmQueHander::AcmQueHander(u32 queNum) : queNum_(queNum) {}

// Creates all queue records and lists the automatic pools in ascending id order, which is the
// order GetAutoNode tries them in.
bool AcmQueHander::Build(const AcmStQueParam *definitions)
{
    queues_.reset(new (std::nothrow) AcmStQueStatusEx[queNum_]);
    if (!queues_) {
        return false;
    }
    try {
        // Room for every id is reserved here, so that push_back in the loop below cannot throw.
        autoPools_.reserve(queNum_);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The result of Init does not stop the build. A queue whose memory could not be had keeps its
    // place and holds no nodes, so gets on it report empty.
    for (u32 id = 0; id < queNum_; id++) {
        (void)queues_[id].Init(definitions[id]);
        if (definitions[id].autoAlloc != 0) {
            autoPools_.push_back(id);
        }
    }
    return true;
}

AcmStQueHeader *AcmQueHander::GetNode(u32 queId, u32 *err, const char *file, u32 line)
{
    AcmStQueStatusEx *queue = Queue(queId);
    if (queue == nullptr) {
        *err = ACM_QUE_ERR_QUE_ID;
        return nullptr;
    }
    return queue->GetNode(err, file, line);
}

// The pool check comes before the null check, so a null node for a pool id yields
// ACM_QUE_ERR_QUE_ID.
u32 AcmQueHander::PostNode(u32 queId, AcmStQueHeader *node)
{
    AcmStQueStatusEx *queue = Queue(queId);
    if (queue == nullptr || queue->IsPool()) {
        return ACM_QUE_ERR_QUE_ID; /* nodes go back to pools only by a return */
    }
    if (node == nullptr) {
        return ACM_QUE_ERR_NULL_NODE;
    }
    return queue->PostNode(node, false, nullptr, 0);
}

// The caller names no pool: the node's own header says where it belongs, whichever queue it last
// passed through.
u32 AcmQueHander::ReturnNode(AcmStQueHeader *node, const char *file, u32 line)
{
    if (node == nullptr) {
        return ACM_QUE_ERR_NULL_RETURN_NODE;
    }
    /* The owner id is fixed at creation, so it is read without a lock. */
    AcmStQueStatusEx *pool = Queue(node->ownerQueId);
    if (pool == nullptr || !pool->IsPool()) {
        return ACM_QUE_ERR_QUE_ID;
    }
    return pool->PostNode(node, true, file, line);
}

// Takes a node from the first automatic pool in id order that is large enough and not empty, so
// smaller pools should come first in the table to keep large nodes free. The error stays
// ACM_QUE_ERR_NO_AUTO_POOL if no pool is large enough; if some were but had no node, it is the
// error of the last one tried.
AcmStQueHeader *AcmQueHander::GetAutoNode(u32 size, u32 *err, const char *file, u32 line)
{
    if (size == 0) {
        *err = ACM_QUE_ERR_SIZE;
        return nullptr;
    }
    *err = ACM_QUE_ERR_NO_AUTO_POOL;
    const u64 needed = static_cast<u64>(size) + ACM_QUE_HEADER_SIZE; /* the header counts against the node size */
    for (u32 id : autoPools_) {
        AcmStQueStatusEx &pool = queues_[id];
        // For a size of 100, a pool with a node size of 100 is passed over: it needs 100 plus the
        // header size.
        if (pool.NodeSize() < needed) {
            continue;
        }
        u32 got = ACM_QUE_OK;
        AcmStQueHeader *node = pool.GetNode(&got, file, line);
        if (node != nullptr) {
            *err = ACM_QUE_OK;
            return node;
        }
        *err = got;
    }
    return nullptr;
}

u32 AcmQueHander::GetAllNode(u32 queId, std::vector<AcmStQueHeader *> *nodes)
{
    AcmStQueStatusEx *queue = Queue(queId);
    if (queue == nullptr || queue->IsPool()) {
        return ACM_QUE_ERR_QUE_ID;
    }
    try {
        // Reserved before the queue lock is taken, so no allocation happens under it and a failure
        // leaves the queue untouched. The room counts from an empty vector, so nodes should come
        // in empty.
        nodes->reserve(queue->NodeNum());
    } catch (const std::bad_alloc &) {
        return ACM_QUE_ERR_NO_MEM;
    }
    queue->GetAllNode(nodes);
    return ACM_QUE_OK;
}

u32 AcmQueHander::GetQNum(u32 queId, u32 *err)
{
    AcmStQueStatusEx *queue = Queue(queId);
    if (queue == nullptr) {
        *err = ACM_QUE_ERR_QUE_ID;
        return 0;
    }
    *err = ACM_QUE_OK;
    return queue->GetNum();
}

u32 AcmQueHander::GetStatus(u32 queId, AcmStQueStatus *status)
{
    AcmStQueStatusEx *queue = Queue(queId);
    if (queue == nullptr) {
        return ACM_QUE_ERR_QUE_ID;
    }
    queue->GetStatus(status);
    return ACM_QUE_OK;
}

AcmStQueHeader *AcmQueHander::GetHeaderBuf(u32 queId, u32 *nodeNum)
{
    AcmStQueStatusEx *queue = Queue(queId);
    if (queue == nullptr) {
        *nodeNum = 0;
        return nullptr;
    }
    *nodeNum = queue->NodeNum();
    return queue->Base();
}

bool AcmQueHander::QueIsFull(u32 queId)
{
    AcmStQueStatusEx *queue = Queue(queId);
    // An unknown id reads as not full, without an error.
    return queue != nullptr && queue->IsFull();
}

/* ---- the calls ---- */

AcmQueHander *AcmQueCreate(const AcmStQueParam *definitions, u32 count, u32 *errCode)
{
    // Without errCode there is nowhere to report a result, so nothing is created.
    if (errCode == nullptr) {
        ACM_QUE_TRACE("Parameter pointer is NULL");
        return nullptr;
    }
    if (definitions == nullptr) {
        *errCode = ACM_QUE_ERR_NULL_TABLE;
        ACM_QUE_TRACE("Parameter pointer is NULL.");
        return nullptr;
    }
    if (count == 0) {
        *errCode = ACM_QUE_ERR_QUE_NUM;
        ACM_QUE_TRACE("Invalid queNum, queNum[%u]", count);
        return nullptr;
    }
    // All rows are checked before anything is allocated. Row i must carry id i, because queues are
    // stored and looked up by position: a table with ids 0, 2 is refused at its second row.
    for (u32 i = 0; i < count; i++) {
        const AcmStQueParam &row = definitions[i];
        if (row.queId != i) {
            *errCode = ACM_QUE_ERR_QUE_ID;
            ACM_QUE_TRACE("queID(%u) is invalid.", row.queId);
            return nullptr;
        }
        if (row.name == nullptr || row.name[0] == '\0') {
            *errCode = ACM_QUE_ERR_NO_NAME;
            ACM_QUE_TRACE("ID = %u QueName is NULL. !", i);
            return nullptr;
        }
        // Only a pool has nodes of its own to hand out, so a routing queue cannot serve AcmMalloc.
        if (row.autoAlloc != 0 && row.ownsNodes == 0) {
            *errCode = ACM_QUE_ERR_AUTO_ON_ROUTE;
            ACM_QUE_TRACE("Quename = %s  is not empty que. !", row.name);
            return nullptr;
        }
    }
    AcmQueHander *handle = new (std::nothrow) AcmQueHander(count);
    // Build may fail halfway; deleting the handle then releases what it had made. Deleting a null
    // handle does nothing.
    if (handle == nullptr || !handle->Build(definitions)) {
        delete handle;
        *errCode = ACM_QUE_ERR_NO_MEM;
        ACM_QUE_TRACE("Allocating  memory failed !");
        return nullptr;
    }
    *errCode = ACM_QUE_OK;
    return handle;
}

u32 AcmQueDel(AcmQueHander *handle)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandlePtr");
        return ACM_QUE_DEL_NULL_HANDLE;
    }
    // Releases every queue and the pools' node memory, so nodes and data addresses obtained from
    // this handle end with it. No lock covers this, so no other call on the handle may be running
    // or follow.
    delete handle;
    return ACM_QUE_OK;
}

AcmStQueHeader *AcmQueGetEx(AcmQueHander *handle, u32 queId, u32 *errCode, const char *file, u32 line)
{
    if (errCode == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("errCodePtr");
        return nullptr;
    }
    // The node keeps this pointer, not a copy of the text, so it must stay valid as long as the
    // node may be inspected. A string literal such as __FILE__ does.
    if (file == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("fileNamePtr");
        *errCode = ACM_QUE_ERR_PARAM;
        return nullptr;
    }
    if (handle == nullptr) {
        *errCode = ACM_QUE_ERR_NULL_HANDLE;
        ACM_QUE_TRACE("Queue handle pointer is NULL.");
        return nullptr;
    }
    return handle->GetNode(queId, errCode, file, line);
}

u32 AcmQuePostEx(AcmQueHander *handle, AcmStQueHeader *node, u32 queId)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return ACM_QUE_ERR_NULL_HANDLE;
    }
    if (node == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("bufferPtr");
        return ACM_QUE_ERR_NULL_NODE;
    }
    const u32 ret = handle->PostNode(queId, node);
    if (ret != ACM_QUE_OK) {
        ACM_QUE_TRACE("Post Failed! id(%u) 0x%x", queId, ret);
        return ret;
    }
    // Called after the queue lock is released, so the hook may itself use the queue. A consumer
    // may already have taken the node by then, which is why the hook gets only the handle and the
    // id.
    const AcmQuePostHook hook = g_postHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(handle, queId);
    }
    return ret;
}

void AcmQueSetPostHook(AcmQuePostHook hook)
{
    // Null removes the hook. The release pairs with the acquire in AcmQuePostEx, so a poster that
    // sees the hook also sees what was written before it was set. A post that has already loaded
    // the old hook may still call it after this returns.
    g_postHook.store(hook, std::memory_order_release);
}

u32 AcmQueReturnEx(AcmQueHander *handle, AcmStQueHeader *node, const char *file, u32 line)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return ACM_QUE_ERR_NULL_HANDLE;
    }
    if (node == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("bufferPtr");
        return ACM_QUE_ERR_NULL_NODE;
    }
    if (file == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("fileNamePtr");
        return ACM_QUE_ERR_PARAM;
    }
    /* The return site is stamped by the pool under its lock, so a node that
     * another task may already hold again is never written. */
    const u32 ret = handle->ReturnNode(node, file, line);
    if (ret != ACM_QUE_OK) {
        ACM_QUE_TRACE("Return Failed! 0x%x", ret);
    }
    return ret;
}

// Moves every node of a routing queue back to its owner pool, with file and line recorded as the
// return site. A pool id is refused, and an empty queue succeeds. The outcome of the single
// returns does not change the result.
u32 AcmClearQueNodeEx(AcmQueHander *handle, u32 queId, const char *file, u32 line)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return ACM_QUE_ERR_NULL_HANDLE;
    }
    if (file == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("fileNamePtr");
        return ACM_QUE_ERR_PARAM;
    }
    std::vector<AcmStQueHeader *> nodes;
    const u32 ret = handle->GetAllNode(queId, &nodes);
    if (ret != ACM_QUE_OK) {
        ACM_QUE_TRACE("queID(%u) is invalid 0x%x", queId, ret);
        return ret;
    }
    for (AcmStQueHeader *node : nodes) {
        (void)handle->ReturnNode(node, file, line);
    }
    return ACM_QUE_OK;
}

// A result of 0 may mean an empty queue or a failure; errCode tells them apart.
u32 AcmQueGetQNodeNum(AcmQueHander *handle, u32 queId, u32 *errCode)
{
    if (errCode == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("errCodePtr");
        return 0;
    }
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        *errCode = ACM_QUE_ERR_NULL_HANDLE;
        return 0;
    }
    return handle->GetQNum(queId, errCode);
}

// False also stands for a null handle or an unknown id, so it does not prove that a post will
// succeed.
bool AcmQueIsFull(AcmQueHander *handle, u32 queId)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return false;
    }
    return handle->QueIsFull(queId);
}

u32 AcmQueGetStatus(AcmQueHander *handle, AcmStQueStatus *status, u32 queId)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return ACM_QUE_ERR_NULL_HANDLE;
    }
    if (status == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("statusPtr");
        return ACM_QUE_ERR_NULL_STATUS;
    }
    // On failure the caller's status record is left unwritten.
    const u32 ret = handle->GetStatus(queId, status);
    if (ret != ACM_QUE_OK) {
        ACM_QUE_TRACE("Queue GetStatus fail id(%u) 0x%x.", queId, ret);
    }
    return ret;
}

AcmStQueHeader *AcmGetQueHeader(AcmQueHander *handle, u32 queId, u32 *nodeNum)
{
    if (nodeNum == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("num");
        return nullptr;
    }
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        *nodeNum = 0;
        return nullptr;
    }
    return handle->GetHeaderBuf(queId, nodeNum);
}

u32 AcmGetHandleNum(AcmQueHander *handle)
{
    return handle != nullptr ? handle->QueNum() : 0;
}

// Hands out the data area behind a pool node's header. The bytes may still hold what an earlier
// user left, and the address has to go back through AcmFree.
void *AcmMalloc(AcmQueHander *handle, u32 size, const char *file, u32 line, u32 *errCode)
{
    if (errCode == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("errCodePtr");
        return nullptr;
    }
    if (file == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("fileNamePtr");
        *errCode = ACM_QUE_ERR_PARAM;
        return nullptr;
    }
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        *errCode = ACM_QUE_ERR_NULL_HANDLE;
        return nullptr;
    }
    AcmStQueHeader *node = handle->GetAutoNode(size, errCode, file, line);
    if (node == nullptr) {
        ACM_QUE_TRACE("AcmMalloc fail size(%u) 0x%x.", size, *errCode);
        return nullptr;
    }
    return DataOf(node);
}

u32 AcmFree(AcmQueHander *handle, void *data, const char *file, u32 line)
{
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return ACM_QUE_ERR_NULL_HANDLE;
    }
    if (data == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("bufPtr");
        return ACM_QUE_ERR_NULL_DATA;
    }
    // Steps back from the data to the header, so data must be exactly what AcmMalloc returned.
    // Freeing it twice is refused while the node still lies in its pool, but not once the pool has
    // handed it out again.
    const u32 ret = AcmQueReturnEx(handle, HeaderOf(data), file, line);
    if (ret != ACM_QUE_OK) {
        ACM_QUE_TRACE("AcmQueReturn failed, Ret[0x%x]", ret);
    }
    return ret;
}

// Requests alignment bytes more than size, moves the address up to the next boundary and notes the
// distance in the byte just before it, where AcmMemFree finds it.
void *AcmMemAlloc(AcmQueHander *handle, u32 size, u32 alignment, const char *file, u32 line, u32 *errCode)
{
    if (errCode == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("errCodePtr");
        return nullptr;
    }
    if (size == 0 || alignment == 0) {
        ACM_QUE_TRACE("size is invalid!");
        *errCode = ACM_QUE_ERR_SIZE;
        return nullptr;
    }
    // A multiple of 8 is enough, since the gap is computed with a remainder: 24 passes as well as
    // 32. The gap can equal the alignment and is kept in one byte, so ACM_MEM_ALIGN_MAX must not
    // exceed 255.
    if (alignment % 8 != 0 || alignment > ACM_MEM_ALIGN_MAX) {
        ACM_QUE_TRACE("align is invalid!");
        *errCode = ACM_QUE_ERR_ALIGN;
        return nullptr;
    }
    u8 *block = nullptr;
    // A sum beyond 32 bits would wrap to a small request, so it is not tried and ends as out of
    // memory. Any failure of AcmMalloc, even a null handle, is reported with that same code.
    if (static_cast<u64>(size) + alignment <= UINT32_MAX) {
        block = static_cast<u8 *>(AcmMalloc(handle, size + alignment, file, line, errCode));
    }
    if (block == nullptr) {
        *errCode = ACM_QUE_ERR_NO_MEM;
        return nullptr;
    }
    /* 1 to alignment bytes ahead, so there is always a byte for the gap. */
    const u32 gap = alignment - static_cast<u32>(reinterpret_cast<uintptr_t>(block) % alignment);
    // With an alignment of 16, a block at remainder 8 gets a gap of 8, and one already aligned
    // gets 16. As the gap is at most the alignment, size bytes always remain behind it.
    u8 *aligned = block + gap;
    aligned[-1] = static_cast<u8>(gap);
    *errCode = ACM_QUE_OK;
    return aligned;
}

// The size is only checked for 0, not compared with the size that was allocated.
u32 AcmMemFree(AcmQueHander *handle, void *address, u32 size, const char *file, u32 line)
{
    if (file == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("fileNamePtr");
        return ACM_QUE_ERR_PARAM;
    }
    if (handle == nullptr) {
        ACM_QUE_CHECK_PTR_TRACE("queHandle");
        return ACM_QUE_ERR_NULL_HANDLE;
    }
    if (size == 0) {
        ACM_QUE_TRACE("size is invalid!");
        return ACM_QUE_ERR_SIZE;
    }
    if (address == nullptr) {
        ACM_QUE_TRACE("pucBuf pointer is NULL.");
        return ACM_QUE_ERR_NULL_DATA;
    }
    u8 *aligned = static_cast<u8 *>(address);
    // The byte before the address holds the gap: 8 there means the block began 8 bytes earlier.
    // The address must therefore come from AcmMemAlloc, and that byte must not have been
    // overwritten.
    const u32 gap = aligned[-1];
    return AcmFree(handle, aligned - gap, file, line);
}
