// A stand-in projection key behind hidapi's device calls: the test program
// builds the link's sources with these definitions of hid_init, hid_open,
// hid_write, hid_read_timeout, hid_close and hid_exit in place of the
// library's. It records every report written to it and hands out the
// reports a test queues, as a key on the other end of the cable would.
#ifndef HID_KEY_STANDIN_H
#define HID_KEY_STANDIN_H

#include <chrono>
#include <cstdint>
#include <vector>

namespace hid_test {

using Report = std::vector<uint8_t>;

struct KeyOptions {
    bool present = true;     // hid_open finds the key
    bool initFails = false;  // hid_init fails
    bool writeFails = false; // every write fails
};

// Forgets everything and sets how the key behaves.
void ResetKey(const KeyOptions &options = KeyOptions());
// Forgets the reports written so far.
void ResetKeyWrites();
void SetWriteFails(bool fails);
// Reports the link wrote, in order.
std::vector<Report> Written();
// Waits (bounded) until at least n reports were written.
bool WaitWritten(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(5));
// Queues a report for the link to read.
void SendToHost(const Report &report);
// Waits (bounded) until the link has read every queued report.
bool WaitDrained(std::chrono::milliseconds bound = std::chrono::seconds(5));

struct KeyCounts {
    int inits;
    int opens;       // hid_open calls
    int closes;
    int exits;
    unsigned vendor; // of the last hid_open
    unsigned product;
    bool open;       // a device is open
};
KeyCounts Counts();

// A key report carrying a 1024-byte message: message bytes 0..22 in report
// bytes 1..23, 24..1023 in place, report id 1.
Report ReportOfMessage(const std::vector<uint8_t> &msg);
// A message of the key: id, sub id, and the stream-fragment fields.
std::vector<uint8_t> KeyMessage(uint16_t id, uint16_t subId = 0);
std::vector<uint8_t> StreamFragment(int16_t length, bool last, uint8_t fill);

}  // namespace hid_test

#endif  // HID_KEY_STANDIN_H
