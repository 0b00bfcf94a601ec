// A stand-in projection key behind hidapi's device calls (see the header).
#include "hid_key_standin.h"

#include <hidapi/hidapi.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <mutex>

// Plays one in-memory device whose whole state sits in a single Key, shared under its mutex by the
// test's functions and the link's hid_ calls. Data flows two ways: hid_write appends to written
// for the test to inspect, and SendToHost fills toHost for hid_read_timeout to pop. One condition
// variable serves both directions, so waits test a predicate of their own. Writes and reads give
// -1 until hid_open has succeeded.
struct hid_device_ {
    int id;
};

namespace hid_test {
namespace {

struct Key {
    std::mutex mutex;
    std::condition_variable changed;
    KeyOptions options;
    std::vector<Report> written;
    std::deque<Report> toHost;
    bool reading = false;    // a read holds a report it took
    KeyCounts counts{};
    hid_device_ device{1};
};

// A function-local static is built once, on first use, and that construction is thread-safe, so
// test and link threads reach the same object.
Key &TheKey()
{
    static Key key;
    return key;
}

}  // namespace

void ResetKey(const KeyOptions &options)
{
    Key &k = TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.options = options;
    k.written.clear();
    k.toHost.clear();
    // This also marks the device closed, so a handle opened before the reset gets -1 until
    // hid_open is called again.
    k.counts = KeyCounts{};
}

void ResetKeyWrites()
{
    Key &k = TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.written.clear();
}

void SetWriteFails(bool fails)
{
    Key &k = TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.options.writeFails = fails;
}

std::vector<Report> Written()
{
    Key &k = TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.written;
}

bool WaitWritten(size_t n, std::chrono::milliseconds bound)
{
    Key &k = TheKey();
    std::unique_lock<std::mutex> lock(k.mutex);
    // Returns at once if n reports are already there; the count runs from the last clearing of
    // written.
    return k.changed.wait_for(lock, bound, [&] { return k.written.size() >= n; });
}

void SendToHost(const Report &report)
{
    Key &k = TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.toHost.push_back(report);
    k.changed.notify_all();
}

bool WaitDrained(std::chrono::milliseconds bound)
{
    Key &k = TheKey();
    std::unique_lock<std::mutex> lock(k.mutex);
    // An empty queue is not enough, because the last report may be popped but still in the link's
    // hands; reading drops only when the link asks for its next one.
    return k.changed.wait_for(lock, bound, [&] { return k.toHost.empty() && !k.reading; });
}

KeyCounts Counts()
{
    Key &k = TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.counts;
}

// The message must hold 1024 bytes. Its byte 23 is not carried, since the report id shifts the
// first 23 bytes up by one.
Report ReportOfMessage(const std::vector<uint8_t> &msg)
{
    Report report(1024, 0);
    report[0] = 1;
    memcpy(report.data() + 1, msg.data(), 23);
    memcpy(report.data() + 24, msg.data() + 24, 1000);
    return report;
}

std::vector<uint8_t> KeyMessage(uint16_t id, uint16_t subId)
{
    std::vector<uint8_t> msg(1024, 0);
    // Low byte first: 2612 is 0x0A34 and is stored as 0x34, 0x0A.
    msg[0] = static_cast<uint8_t>(id & 0xFF);
    msg[1] = static_cast<uint8_t>(id >> 8);
    msg[2] = static_cast<uint8_t>(subId & 0xFF);
    msg[3] = static_cast<uint8_t>(subId >> 8);
    return msg;
}

std::vector<uint8_t> StreamFragment(int16_t length, bool last, uint8_t fill)
{
    std::vector<uint8_t> msg = KeyMessage(2612);
    msg[12] = last ? 1 : 0;
    // The unsigned cast keeps the bit pattern of a negative length, so -1 travels as FF FF.
    uint16_t len = static_cast<uint16_t>(length);
    msg[16] = static_cast<uint8_t>(len & 0xFF);
    msg[17] = static_cast<uint8_t>(len >> 8);
    for (size_t i = 24; i < msg.size(); i++) {
        msg[i] = static_cast<uint8_t>(fill + i - 24);
    }
    return msg;
}

}  // namespace hid_test

using hid_test::Report;

extern "C" {

int hid_init(void)
{
    auto &k = hid_test::TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.counts.inits++;
    return k.options.initFails ? -1 : 0;
}

int hid_exit(void)
{
    auto &k = hid_test::TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.counts.exits++;
    return 0;
}

hid_device *hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *serial_number)
{
    (void)serial_number;
    auto &k = hid_test::TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    // Counted before the refusal below, so failed attempts show up in the counts as well.
    k.counts.opens++;
    k.counts.vendor = vendor_id;
    k.counts.product = product_id;
    if (!k.options.present || k.counts.open) {
        return nullptr;
    }
    k.counts.open = true;
    return &k.device;
}

void hid_close(hid_device *dev)
{
    auto &k = hid_test::TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (dev == &k.device && k.counts.open) {
        k.counts.open = false;
        k.counts.closes++;
    }
}

int hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    auto &k = hid_test::TheKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (dev != &k.device || !k.counts.open || k.options.writeFails) {
        return -1;
    }
    k.written.emplace_back(data, data + length);
    k.changed.notify_all();
    return static_cast<int>(length);
}

int hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds)
{
    auto &k = hid_test::TheKey();
    std::unique_lock<std::mutex> lock(k.mutex);
    // Comes before the device check, so even a read that then fails releases WaitDrained.
    if (k.reading) {
        k.reading = false;
        k.changed.notify_all();
    }
    if (dev != &k.device || !k.counts.open) {
        return -1;
    }
    // The wait gives up the lock, which lets SendToHost queue a report meanwhile; a timeout is
    // reported as 0 bytes.
    if (!k.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return !k.toHost.empty(); })) {
        return 0;
    }
    Report report = k.toHost.front();
    k.toHost.pop_front();
    // The report has already left the queue, so whatever does not fit in length is dropped.
    size_t n = report.size() < length ? report.size() : length;
    memcpy(data, report.data(), n);
    // Drained once the link has handled what it read: it takes the next
    // read only after handing this report on.
    k.reading = true;
    return static_cast<int>(n);
}

}  // extern "C"
