// The reverse-control input agent, run as the real program. Each test is
// the agent's parent: it starts PontivarRvrsCtl with a plain file in place
// of the uinput node, connects to the agent's socket, writes input records
// and decodes the device descriptions and input events the file received.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/sockios.h>
#include <linux/uinput.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "pontivar_types.h"

extern char **environ;

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

constexpr size_t kDevLen = sizeof(struct uinput_user_dev);
constexpr size_t kEventLen = sizeof(struct input_event);
constexpr size_t kHeaderLen = 3 * kDevLen;
constexpr size_t kRecordLen = PONTIVAR_RVRS_EVENT_LEN;
constexpr int kBoundMs = 10000;

// ---- events and records ----

struct Ev {
    int type;
    int code;
    int value;
    bool operator==(const Ev &o) const { return type == o.type && code == o.code && value == o.value; }
};

std::ostream &operator<<(std::ostream &os, const Ev &e)
{
    return os << "{" << e.type << ", " << e.code << ", " << e.value << "}";
}

const Ev kSyn{EV_SYN, SYN_REPORT, 0};

std::vector<Ev> Cat(std::initializer_list<std::vector<Ev>> parts)
{
    std::vector<Ev> all;
    for (const auto &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

PontivarReverseCtrlEvent Record(int type, int action)
{
    PontivarReverseCtrlEvent r;
    std::memset(&r, 0, sizeof(r));
    r.type = type;
    r.action = action;
    return r;
}

PontivarReverseCtrlEvent Mouse(int action, int x, int y, int button = 0, int wheelCount = 0)
{
    PontivarReverseCtrlEvent r = Record(PONTIVAR_RVRS_TYPE_MOUSE, action);
    r.x = x;
    r.y = y;
    r.button = button;
    r.wheelCount = wheelCount;
    return r;
}

PontivarReverseCtrlEvent Key(int action, int code, int aux = 0)
{
    PontivarReverseCtrlEvent r = Record(PONTIVAR_RVRS_TYPE_KEYBOARD, action);
    r.y = code;
    r.x = aux;
    return r;
}

PontivarReverseCtrlEvent Touch(int action, int kind, int tx = 0, int ty = 0)
{
    PontivarReverseCtrlEvent r = Record(PONTIVAR_RVRS_TYPE_TOUCH, action);
    r.touchKind = kind;
    r.touchX = tx;
    r.touchY = ty;
    return r;
}

std::string Bytes(const std::vector<PontivarReverseCtrlEvent> &records)
{
    std::string out;
    for (const auto &r : records) {
        out.append(reinterpret_cast<const char *>(&r), sizeof(r));
    }
    return out;
}

std::vector<Ev> MouseMove(int x, int y)
{
    return {{EV_ABS, ABS_X, x}, {EV_ABS, ABS_Y, y}, kSyn};
}

// count wheel steps of step, each with its sync.
std::vector<Ev> Wheel(int count, int step)
{
    std::vector<Ev> events;
    for (int i = 0; i < count; i++) {
        events.insert(events.end(), {{EV_REL, REL_WHEEL, step}, kSyn});
    }
    return events;
}

std::vector<Ev> TouchMove(int tx, int ty)
{
    return {{EV_ABS, ABS_MT_TRACKING_ID, 3}, {EV_ABS, ABS_MT_POSITION_X, tx}, {EV_ABS, ABS_MT_POSITION_Y, ty}, kSyn};
}

// Events of a byte range, each checked for its zero time stamp.
std::vector<Ev> DecodeEvents(const std::string &bytes)
{
    EXPECT_EQ(0u, bytes.size() % kEventLen) << "events are whole";
    std::vector<Ev> events;
    for (size_t off = 0; off + kEventLen <= bytes.size(); off += kEventLen) {
        struct input_event ev;
        std::memcpy(&ev, bytes.data() + off, kEventLen);
        EXPECT_EQ(0, ev.input_event_sec);
        EXPECT_EQ(0, ev.input_event_usec);
        events.push_back({ev.type, ev.code, ev.value});
    }
    return events;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) {
        n++;
    }
    return n;
}

std::string AgentPath()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return "";
    }
    std::string exe(self, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/')) + "/../PontivarRvrsCtl";
}

int ConnectTo(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes to a socket; a closed peer fails the write instead of raising SIGPIPE.
bool WriteAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// True once the peer has read every byte written on fd.
bool PeerReadAll(int fd)
{
    int queued = -1;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
}

// True when the peer closed fd within the bound (a reset when it closed
// with our bytes unread).
bool SeesClose(int fd)
{
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, kBoundMs) != 1) {
        return false;
    }
    char c;
    ssize_t n = read(fd, &c, 1);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// ---- the agent as a child process ----

// Forks and runs the agent with these arguments, its standard output and
// error on outFd, the uinput variable set to uinputPath (unset when empty).
pid_t SpawnAgent(const std::vector<std::string> &args, const std::string &uinputPath, int outFd)
{
    std::vector<std::string> argStore = {AgentPath()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char **e = environ; *e != nullptr; e++) {
        if (std::strncmp(*e, "PONTIVAR_UINPUT_PATH=", 21) != 0) {
            envStore.push_back(*e);
        }
    }
    if (!uinputPath.empty()) {
        envStore.push_back("PONTIVAR_UINPUT_PATH=" + uinputPath);
    }
    std::vector<char *> argv;
    std::vector<char *> envp;
    for (auto &a : argStore) {
        argv.push_back(&a[0]);
    }
    for (auto &e : envStore) {
        envp.push_back(&e[0]);
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

class Agent {
public:
    explicit Agent(const TempDir &dir) : socketPath(dir.file("rc.sock")), uinputPath(dir.file("uinput"))
    {
        nuvi::testing::WriteFile(uinputPath, "");
    }
    ~Agent()
    {
        if (conn_ >= 0) {
            close(conn_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;

    std::string socketPath;
    std::string uinputPath;  // empty: the variable is not set

    // Starts the agent with these arguments (the socket path by default).
    void Start() { Start({socketPath}); }
    void Start(const std::vector<std::string> &args)
    {
        int pipeFds[2];
        ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
        pid_ = SpawnAgent(args, uinputPath, pipeFds[1]);
        close(pipeFds[1]);
        out_ = pipeFds[0];
        ASSERT_GT(pid_, 0);
    }

    // Waits until the agent has printed text `times` times.
    bool WaitOutput(const std::string &text, size_t times = 1)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
        while (Count(output_, text) < times) {
            if (outEof_ || std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            Pump(50);
        }
        return true;
    }

    // Connects as the parent once the agent listens.
    bool ConnectAsParent()
    {
        if (!WaitOutput("Waiting for a connection...\n")) {
            return false;
        }
        size_t accepted = Count(output_, "connect success\n");
        conn_ = ConnectTo(socketPath);
        return conn_ >= 0 && WaitOutput("connect success\n", accepted + 1);
    }

    // Connects the moment the socket takes connections, as the parent does.
    bool ConnectAtOnce()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
        while ((conn_ = ConnectTo(socketPath)) < 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
        }
        return true;
    }

    int conn() const { return conn_; }

    bool Send(const std::string &bytes) { return WriteAll(conn_, bytes.data(), bytes.size()); }

    // Waits until the agent ends by itself; its wait status, -1 past the bound.
    int WaitExit()
    {
        int status = -1;
        bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                             std::chrono::milliseconds(kBoundMs));
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
        while (!outEof_ && std::chrono::steady_clock::now() < deadline) {
            Pump(50);
        }
        return status;
    }

    // Closes the connection; true when the agent then ended with status 0.
    bool Finish()
    {
        if (conn_ >= 0) {
            close(conn_);
            conn_ = -1;
        }
        int status = WaitExit();
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    const std::string &output() const { return output_; }
    std::string File() const { return ReadFile(uinputPath); }

    // Events after the descriptions and the touch slot selection.
    std::vector<Ev> RecordEvents() const
    {
        std::string bytes = File();
        if (bytes.size() < kHeaderLen + 2 * kEventLen) {
            ADD_FAILURE() << "the file holds " << bytes.size() << " bytes";
            return {};
        }
        std::vector<Ev> events = DecodeEvents(bytes.substr(kHeaderLen));
        std::vector<Ev> slot(events.begin(), events.begin() + 2);
        EXPECT_EQ((std::vector<Ev>{{EV_ABS, ABS_MT_SLOT, 2}, kSyn}), slot);
        return std::vector<Ev>(events.begin() + 2, events.end());
    }

private:
    void Pump(int ms)
    {
        struct pollfd p = {out_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) {
            return;
        }
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof(buf));
        if (n > 0) {
            output_.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            outEof_ = true;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int conn_ = -1;
    bool outEof_ = false;
    std::string output_;
};

// Runs one agent over the records; the events they wrote and the output.
struct Replay {
    bool ok = false;
    std::vector<Ev> events;
    std::string output;
};

Replay RunRecords(const std::vector<PontivarReverseCtrlEvent> &records)
{
    TempDir dir;
    Agent agent(dir);
    Replay r;
    agent.Start();
    if (!agent.ConnectAsParent() || !agent.Send(Bytes(records)) || !agent.Finish()) {
        ADD_FAILURE() << "agent run failed; output:\n" << agent.output();
        return r;
    }
    r.ok = true;
    r.events = agent.RecordEvents();
    r.output = agent.output();
    return r;
}

struct DispatchCase {
    const char *name;
    std::vector<PontivarReverseCtrlEvent> records;
    std::vector<Ev> expected;
    const char *text;  // printed by the agent, or null
};

void RunCases(const std::vector<DispatchCase> &cases)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Replay r = RunRecords(c.records);
        if (!r.ok) {
            continue;
        }
        EXPECT_EQ(c.expected, r.events);
        if (c.text != nullptr) {
            EXPECT_NE(std::string::npos, r.output.find(c.text)) << r.output;
        }
    }
}

// ---- device descriptions ----

TEST(RvrsCtlAgent, DescribesTheThreeDevicesBeforeAnyEvent)
{
    TempDir dir;
    Agent agent(dir);
    agent.Start();
    ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
    ASSERT_TRUE(agent.Finish()) << agent.output();

    std::string file = agent.File();
    ASSERT_EQ(kHeaderLen + 2 * kEventLen, file.size());
    struct uinput_user_dev devs[3];
    std::memcpy(devs, file.data(), kHeaderLen);

    const char *names[] = {"virtual_mouse_kbd", "virtual_mouse_abs", "nuvi_virtual_touch"};
    std::map<int, int> maxima[3];
    maxima[1] = {{ABS_X, 65536}, {ABS_Y, 65536}};
    maxima[2] = {{ABS_MT_SLOT, 9},          {ABS_MT_TOUCH_MAJOR, 2202}, {ABS_MT_TOUCH_MINOR, 2202},
                 {ABS_MT_ORIENTATION, 1},   {ABS_MT_POSITION_X, 65536}, {ABS_MT_POSITION_Y, 65536},
                 {ABS_MT_PRESSURE, 255}};
    for (int d = 0; d < 3; d++) {
        SCOPED_TRACE(names[d]);
        EXPECT_STREQ(names[d], devs[d].name);
        EXPECT_EQ(BUS_VIRTUAL, devs[d].id.bustype);
        EXPECT_EQ(1, devs[d].id.vendor);
        EXPECT_EQ(1, devs[d].id.product);
        EXPECT_EQ(1, devs[d].id.version);
        EXPECT_EQ(0u, devs[d].ff_effects_max);
        for (int a = 0; a < ABS_CNT; a++) {
            auto it = maxima[d].find(a);
            EXPECT_EQ(it == maxima[d].end() ? 0 : it->second, devs[d].absmax[a]) << "axis " << a;
            EXPECT_EQ(0, devs[d].absmin[a]) << "axis " << a;
            EXPECT_EQ(0, devs[d].absfuzz[a]) << "axis " << a;
            EXPECT_EQ(0, devs[d].absflat[a]) << "axis " << a;
        }
    }
    // Then the touch device selects slot 2.
    EXPECT_EQ((std::vector<Ev>{{EV_ABS, ABS_MT_SLOT, 2}, kSyn}), DecodeEvents(file.substr(kHeaderLen)));

    // A plain file takes no uinput ioctl: each failure is printed and set-up goes on.
    EXPECT_EQ(3u, Count(agent.output(), "UI_DEV_CREATE ioctl failed\n")) << agent.output();
    EXPECT_EQ(3u, Count(agent.output(), "UI_SET_EVBIT EV_KEY failed\n"));
    EXPECT_EQ(1u, Count(agent.output(), "UI_SET_EVBIT EV_REL failed\n"));
    EXPECT_EQ(2u, Count(agent.output(), "UI_SET_EVBIT EV_ABS failed\n"));
    EXPECT_EQ(1u, Count(agent.output(), "UI_SET_RELBIT 4 failed\n"));
    EXPECT_EQ(1u, Count(agent.output(), "UI_SET_ABSBIT 7 failed\n"));
    EXPECT_EQ(1u, Count(agent.output(), "UI_SET_KEYBIT 107 failed\n"));
}

// ---- dispatch ----

TEST(RvrsCtlAgent, MouseRecordsMovePressAndScroll)
{
    const int mid = 32768;
    RunCases({
        {"press right in the middle", {Mouse(0, mid, mid, 2)},
         Cat({MouseMove(mid, mid), {{EV_KEY, BTN_RIGHT, 1}, kSyn}}), nullptr},
        {"press left (11)", {Mouse(11, 10, 20, 1)}, Cat({MouseMove(10, 20), {{EV_KEY, BTN_LEFT, 1}, kSyn}}), nullptr},
        {"press middle", {Mouse(0, 0, 65536, 4)}, Cat({MouseMove(0, 65536), {{EV_KEY, BTN_MIDDLE, 1}, kSyn}}),
         nullptr},
        {"press with no such button moves only", {Mouse(0, 5, 6, 3)}, MouseMove(5, 6), nullptr},
        {"release left, no move", {Mouse(1, 5, 6, 1)}, {{EV_KEY, BTN_LEFT, 0}, kSyn}, nullptr},
        {"release middle (12)", {Mouse(12, 5, 6, 4)}, {{EV_KEY, BTN_MIDDLE, 0}, kSyn}, nullptr},
        {"release with no such button", {Mouse(1, 5, 6, 8)}, {}, nullptr},
        {"move (2)", {Mouse(2, 100, 200)}, MouseMove(100, 200), nullptr},
        {"move (7)", {Mouse(7, 300, 400)}, MouseMove(300, 400), nullptr},
        {"wheel up three", {Mouse(21, 0, 0, 0, 3)},
         {{EV_REL, REL_WHEEL, 1}, kSyn, {EV_REL, REL_WHEEL, 1}, kSyn, {EV_REL, REL_WHEEL, 1}, kSyn}, nullptr},
        {"wheel down two", {Mouse(22, 0, 0, 0, 2)}, {{EV_REL, REL_WHEEL, -1}, kSyn, {EV_REL, REL_WHEEL, -1}, kSyn},
         nullptr},
        {"wheel count 0", {Mouse(21, 0, 0, 0, 0)}, {}, nullptr},
        {"negative wheel count", {Mouse(22, 0, 0, 0, -4)}, {}, nullptr},
        {"wheel up at the bound", {Mouse(21, 0, 0, 0, PONTIVAR_RVRS_WHEEL_COUNT_MAX)},
         Wheel(PONTIVAR_RVRS_WHEEL_COUNT_MAX, 1), nullptr},
        // A count past the bound is refused whole; the record after it is replayed.
        {"wheel down one past the bound", {Mouse(22, 0, 0, 0, PONTIVAR_RVRS_WHEEL_COUNT_MAX + 1), Key(0, KEY_A)},
         {{EV_KEY, KEY_A, 1}, kSyn}, "wheel count 201 refused.\n"},
        {"wheel up 0x7fffffff", {Mouse(21, 0, 0, 0, 0x7fffffff), Key(0, KEY_A)}, {{EV_KEY, KEY_A, 1}, kSyn},
         "wheel count 2147483647 refused.\n"},
        {"other action", {Mouse(5, 1, 2, 1)}, {}, nullptr},
        {"other record types", {Record(0, 2), Record(4, 2), Record(-1, 0)}, {}, nullptr},
    });
}

TEST(RvrsCtlAgent, KeyboardRecordsPressTableKeys)
{
    const std::vector<Ev> escDown = {{EV_KEY, KEY_ESC, 1}, kSyn, {EV_KEY, KEY_ESC, 0}, kSyn, {EV_KEY, KEY_ESC, 1}, kSyn};
    RunCases({
        {"A down", {Key(0, KEY_A)}, {{EV_KEY, KEY_A, 1}, kSyn}, nullptr},
        {"A down (11)", {Key(11, KEY_A)}, {{EV_KEY, KEY_A, 1}, kSyn}, nullptr},
        {"A up", {Key(1, KEY_A)}, {{EV_KEY, KEY_A, 0}, kSyn}, nullptr},
        {"A up (12)", {Key(12, KEY_A)}, {{EV_KEY, KEY_A, 0}, kSyn}, nullptr},
        {"Escape down presses, releases, presses", {Key(0, KEY_ESC)}, escDown, nullptr},
        {"Escape up releases once", {Key(1, KEY_ESC)}, {{EV_KEY, KEY_ESC, 0}, kSyn}, nullptr},
        {"84 down is no key", {Key(0, 84, 7)}, {}, "no such key 84 7.\n"},
        {"84 up is no key", {Key(1, 84, 7)}, {}, "no such key 84.\n"},
        {"code 0 is no key", {Key(0, 0, 0)}, {}, "no such key 0 0.\n"},
        {"only the whole code matches", {Key(11, 256 + KEY_A, 1)}, {}, "no such key 286 1.\n"},
        {"other action", {Key(3, KEY_A)}, {}, nullptr},
    });
}

// The table holds the keys of a full PC keyboard with numeric keypad.
TEST(RvrsCtlAgent, KeyTableHoldsTheFullKeyboard)
{
    std::set<int> keys;
    for (int c = 1; c <= 83; c++) {
        keys.insert(c);
    }
    for (int c : {87, 88, 96, 97, 98, 99, 100, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 119, 125, 126, 127}) {
        keys.insert(c);
    }
    ASSERT_EQ(104u, keys.size());

    std::vector<PontivarReverseCtrlEvent> records;
    std::vector<Ev> expected;
    size_t missing = 0;
    for (int c = 0; c <= 130; c++) {
        records.push_back(Key(0, c));
        if (keys.count(c) == 0) {
            missing++;
        } else if (c == KEY_ESC) {
            expected.insert(expected.end(), {{EV_KEY, c, 1}, kSyn, {EV_KEY, c, 0}, kSyn, {EV_KEY, c, 1}, kSyn});
        } else {
            expected.insert(expected.end(), {{EV_KEY, c, 1}, kSyn});
        }
    }
    Replay r = RunRecords(records);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(expected, r.events);
    EXPECT_EQ(missing, Count(r.output, "no such key "));
}

TEST(RvrsCtlAgent, TouchRecordsDriveOneContact)
{
    const std::vector<Ev> down = {{EV_KEY, BTN_TOUCH, 1},
                                  {EV_ABS, ABS_MT_TRACKING_ID, 3},
                                  {EV_ABS, ABS_MT_POSITION_X, 100},
                                  {EV_ABS, ABS_MT_POSITION_Y, 200},
                                  {EV_ABS, ABS_MT_PRESSURE, 255},
                                  kSyn};
    const std::vector<Ev> up = {
        {EV_KEY, BTN_TOUCH, 0}, {EV_ABS, ABS_MT_PRESSURE, 0}, {EV_ABS, ABS_MT_TRACKING_ID, -1}, kSyn};
    RunCases({
        {"single down", {Touch(0, 1, 100, 200)}, Cat({down, TouchMove(100, 200)}), nullptr},
        {"single down (11)", {Touch(11, 1, 100, 200)}, Cat({down, TouchMove(100, 200)}), nullptr},
        {"single move (2)", {Touch(2, 1, 7, 8)}, TouchMove(7, 8), nullptr},
        {"single move (7)", {Touch(7, 1, 65536, 0)}, TouchMove(65536, 0), nullptr},
        {"single up", {Touch(1, 1, 7, 8)}, up, nullptr},
        {"single up (12)", {Touch(12, 1, 7, 8)}, up, nullptr},
        {"single 23 does nothing", {Touch(23, 1, 7, 8)}, {}, nullptr},
        {"kind 2 down does nothing", {Touch(0, 2, 7, 8)}, {}, nullptr},
        {"kind 2 move", {Touch(7, 2, 9, 10)}, TouchMove(9, 10), nullptr},
        {"kind 3 move", {Touch(2, 3, 11, 12)}, TouchMove(11, 12), nullptr},
        {"kind 3 up does nothing", {Touch(1, 3, 7, 8)}, {}, nullptr},
        {"other kinds do nothing", {Touch(2, 0, 7, 8), Touch(7, 4, 7, 8), Touch(0, -1, 7, 8)}, {}, nullptr},
    });
}

// ---- framing ----

TEST(RvrsCtlAgent, RecordsInChunksAreReplayedOnceEach)
{
    const std::vector<PontivarReverseCtrlEvent> records = {Mouse(0, 32768, 16384, 2), Key(0, KEY_A)};
    const std::vector<Ev> expected =
        Cat({MouseMove(32768, 16384), {{EV_KEY, BTN_RIGHT, 1}, kSyn}, {{EV_KEY, KEY_A, 1}, kSyn}});
    const std::string bytes = Bytes(records);
    struct Split {
        const char *name;
        std::vector<size_t> chunks;  // the rest of the bytes goes last
    };
    const Split splits[] = {
        {"one record per write", {kRecordLen}},
        {"100, 4, 100 bytes, then the next record", {100, 4, 100}},
        {"one byte, then the rest", {1}},
        {"both records in one write", {}},
        {"a write across the record boundary", {150}},
        {"the last byte of the first alone", {kRecordLen - 1, 1, 10}},
    };
    for (const auto &s : splits) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        Agent agent(dir);
        agent.Start();
        ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
        size_t off = 0;
        for (size_t len : s.chunks) {
            ASSERT_TRUE(WriteAll(agent.conn(), bytes.data() + off, len));
            off += len;
            // The agent reads each chunk on its own.
            ASSERT_TRUE(WaitFor([&] { return PeerReadAll(agent.conn()); }));
        }
        ASSERT_TRUE(WriteAll(agent.conn(), bytes.data() + off, bytes.size() - off));
        ASSERT_TRUE(agent.Finish()) << agent.output();
        EXPECT_EQ(expected, agent.RecordEvents());
    }
}

// ---- connection and lifetime ----

TEST(RvrsCtlAgent, EndOfConnectionEndsTheAgent)
{
    struct Case {
        const char *name;
        size_t bytes;  // written before the close
    };
    for (const Case &c : {Case{"nothing sent", 0}, Case{"part of a record pending", 100}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Agent agent(dir);
        agent.Start();
        ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
        ASSERT_TRUE(agent.Send(Bytes({Mouse(2, 1, 2)}).substr(0, c.bytes)));
        EXPECT_TRUE(agent.Finish()) << agent.output();
        EXPECT_TRUE(agent.RecordEvents().empty());
    }
}

// The agent goes with the process that started it.
TEST(RvrsCtlAgent, EndsWhenItsParentDies)
{
    TempDir dir;
    const std::string socketPath = dir.file("rc.sock");
    const std::string uinputPath = dir.file("uinput");
    nuvi::testing::WriteFile(uinputPath, "");
    int outFds[2];
    int pidFds[2];
    ASSERT_EQ(0, pipe2(outFds, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(pidFds, O_CLOEXEC));

    // A go-between starts the agent and ends once the agent listens.
    int status = nuvi::testing::RunInChild([&] {
        pid_t agent = SpawnAgent({socketPath}, uinputPath, outFds[1]);
        ASSERT_GT(agent, 0);
        ASSERT_EQ(static_cast<ssize_t>(sizeof(agent)), write(pidFds[1], &agent, sizeof(agent)));
        EXPECT_TRUE(WaitFor([&] { return nuvi::testing::FileExists(socketPath); }));
    });
    close(outFds[1]);
    close(pidFds[1]);
    pid_t agent = -1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof(agent)), read(pidFds[0], &agent, sizeof(agent)));
    close(pidFds[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Once the agent is gone nobody holds the output pipe open.
    bool ended = false;
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        struct pollfd p = {outFds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buf[4096];
        ssize_t n = read(outFds[0], buf, sizeof(buf));
        if (n > 0) {
            output.append(buf, static_cast<size_t>(n));
        }
        ended = n == 0;
    }
    close(outFds[0]);
    if (!ended) {
        kill(agent, SIGKILL);
    }
    EXPECT_TRUE(ended) << output;
}

TEST(RvrsCtlAgent, RefusesPeersOtherThanItsParent)
{
    TempDir dir;
    Agent agent(dir);
    agent.Start();
    ASSERT_TRUE(agent.WaitOutput("Waiting for a connection...\n"));

    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    int status = nuvi::testing::RunInChild([&] {
        close(pipeFds[0]);
        pid_t self = getpid();
        ASSERT_EQ(static_cast<ssize_t>(sizeof(self)), write(pipeFds[1], &self, sizeof(self)));
        int fd = ConnectTo(agent.socketPath);
        ASSERT_GE(fd, 0);
        // The record of a stranger is never replayed: the agent closes.
        WriteAll(fd, Bytes({Key(0, KEY_B)}).data(), kRecordLen);
        EXPECT_TRUE(SeesClose(fd));
        close(fd);
    });
    close(pipeFds[1]);
    pid_t stranger = -1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof(stranger)), read(pipeFds[0], &stranger, sizeof(stranger)));
    close(pipeFds[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's connection stayed open";

    const std::string refusal = "pid not equal: " + std::to_string(stranger) + " " + std::to_string(getpid()) + " \n";
    ASSERT_TRUE(agent.WaitOutput(refusal)) << agent.output();
    EXPECT_TRUE(agent.WaitOutput("AcceptSocket error\n"));
    EXPECT_TRUE(agent.WaitOutput("Waiting for a connection...\n", 2)) << "the agent waits for the next one";

    ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
    ASSERT_TRUE(agent.Send(Bytes({Key(0, KEY_A)})));
    ASSERT_TRUE(agent.Finish()) << agent.output();
    EXPECT_EQ((std::vector<Ev>{{EV_KEY, KEY_A, 1}, kSyn}), agent.RecordEvents());
}

TEST(RvrsCtlAgent, SocketIsOwnerOnly)
{
    TempDir dir;
    Agent agent(dir);
    agent.Start();
    ASSERT_TRUE(agent.WaitOutput("Waiting for a connection...\n")) << agent.output();
    struct stat st;
    ASSERT_EQ(0, lstat(agent.socketPath.c_str(), &st));
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// The parent removes the name once connected: the socket must already be
// owner-only and the agent must not need its name any more.
TEST(RvrsCtlAgent, ASocketThatTakesConnectionsIsOwnerOnlyAndItsNameCanGo)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        Agent agent(dir);
        agent.Start();
        ASSERT_TRUE(agent.ConnectAtOnce()) << agent.output();
        struct stat st;
        ASSERT_EQ(0, lstat(agent.socketPath.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        ASSERT_EQ(0, unlink(agent.socketPath.c_str()));
        EXPECT_TRUE(agent.WaitOutput("connect success\n")) << agent.output();
        EXPECT_EQ(0u, Count(agent.output(), "AcceptSocket error\n")) << agent.output();
    }
}

TEST(RvrsCtlAgent, WithoutArgumentReturnsAtOnce)
{
    TempDir dir;
    Agent agent(dir);
    agent.Start({});
    int status = agent.WaitExit();
    ASSERT_NE(-1, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("", agent.output());
    EXPECT_EQ("", agent.File()) << "no device is made";
}

TEST(RvrsCtlAgent, SocketPathChecks)
{
    TempDir dir;
    // The longest path a socket address holds, and one more.
    const std::string base = dir.path() + "/";
    ASSERT_LT(base.size(), 100u);
    const std::string longest = base + std::string(107 - base.size(), 'a');
    const std::string tooLong = base + std::string(108 - base.size(), 'b');
    const std::string stale = dir.file("stale");
    nuvi::testing::WriteFile(stale, "left behind");
    const std::string folder = dir.file("folder");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));

    struct Case {
        const char *name;
        std::string path;
        const char *refusal;  // null when the agent listens
    };
    const Case cases[] = {
        {"empty", "", "ProjectionReverseCtrlSetupSocket: invalid input!\n"},
        {"108 characters", tooLong, "ProjectionReverseCtrlSetupSocket: invalid input!\n"},
        {"107 characters", longest, nullptr},
        {"a file is in the way", stale, nullptr},
        {"a folder is in the way", folder, "ProjectionReverseCtrlSetupSocket: socket exist, remove failed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Agent agent(dir);
        agent.socketPath = c.path;
        agent.Start();
        if (c.refusal == nullptr) {
            ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
            ASSERT_TRUE(agent.Send(Bytes({Key(0, KEY_A)})));
            ASSERT_TRUE(agent.Finish()) << agent.output();
            EXPECT_EQ((std::vector<Ev>{{EV_KEY, KEY_A, 1}, kSyn}), agent.RecordEvents());
            continue;
        }
        // Without a socket nothing can connect: the agent says so and ends.
        int status = agent.WaitExit();
        ASSERT_NE(-1, status) << agent.output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(1u, Count(agent.output(), c.refusal)) << agent.output();
        EXPECT_EQ(1u, Count(agent.output(), "AcceptSocket error\n")) << agent.output();
        EXPECT_EQ(0u, Count(agent.output(), "connect success")) << agent.output();
    }
    struct stat st;
    EXPECT_EQ(0, stat(folder.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the folder is left alone";
}

TEST(RvrsCtlAgent, MissingUinputNodeEndsTheAgent)
{
    TempDir dir;
    Agent agent(dir);
    agent.uinputPath = dir.file("no-such-node");
    agent.Start();
    int status = agent.WaitExit();
    ASSERT_NE(-1, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(1u, Count(agent.output(), "failed to open uinput device\n")) << agent.output();
    EXPECT_FALSE(nuvi::testing::FileExists(agent.socketPath));
}

// /dev/full refuses every write: each lost event is printed and the agent goes on.
TEST(RvrsCtlAgent, LostEventsArePrinted)
{
    TempDir dir;
    Agent agent(dir);
    agent.uinputPath = "/dev/full";
    agent.Start();
    ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
    EXPECT_EQ(3u, Count(agent.output(), "UI_DEV_CREATE ioctl failed\n"));
    const std::string eventError = "UinputEmit write error. " + std::to_string(ENOSPC) + "\n";
    const std::string syncError = "UinputEmit write error.\n";
    // The slot selection: one event and its sync.
    EXPECT_EQ(1u, Count(agent.output(), eventError)) << agent.output();
    EXPECT_EQ(1u, Count(agent.output(), syncError)) << agent.output();

    // A move is two events and a sync, the key after it one event and a sync.
    ASSERT_TRUE(agent.Send(Bytes({Mouse(2, 1, 2), Key(0, KEY_A)})));
    ASSERT_TRUE(agent.Finish()) << agent.output();
    EXPECT_EQ(4u, Count(agent.output(), eventError)) << agent.output();
    EXPECT_EQ(3u, Count(agent.output(), syncError)) << agent.output();
}

// ---- the kernel's uinput ----

// Event nodes of the input devices with this name.
std::vector<std::string> EventNodes(const std::string &name)
{
    std::vector<std::string> nodes;
    for (const std::string &entry : nuvi::testing::DirEntries("/sys/class/input")) {
        if (entry.rfind("event", 0) != 0) {
            continue;
        }
        std::string devName = ReadFile("/sys/class/input/" + entry + "/device/name");
        while (!devName.empty() && devName.back() == '\n') {
            devName.pop_back();
        }
        if (devName == name) {
            nodes.push_back("/dev/input/" + entry);
        }
    }
    return nodes;
}

// Reads events from the nodes until `want` arrived in order (others are
// skipped); true when it did within the bound.
bool ReadsInOrder(const std::vector<int> &fds, const std::vector<Ev> &want)
{
    std::vector<struct pollfd> polls;
    for (int fd : fds) {
        polls.push_back({fd, POLLIN, 0});
    }
    size_t next = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (next < want.size() && std::chrono::steady_clock::now() < deadline) {
        if (poll(polls.data(), polls.size(), 100) <= 0) {
            continue;
        }
        for (auto &p : polls) {
            struct input_event ev;
            if ((p.revents & POLLIN) == 0 || read(p.fd, &ev, sizeof(ev)) != static_cast<ssize_t>(sizeof(ev))) {
                continue;
            }
            if (next < want.size() && Ev{ev.type, ev.code, ev.value} == want[next]) {
                next++;
            }
        }
    }
    return next == want.size();
}

TEST(RvrsCtlAgent, ReplaysOnTheKernelsDevices)
{
    if (access("/dev/uinput", W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/uinput on this machine";
    }
    TempDir dir;
    Agent agent(dir);
    agent.uinputPath.clear();  // the default node
    agent.Start();
    ASSERT_TRUE(agent.ConnectAsParent()) << agent.output();
    EXPECT_EQ(0u, Count(agent.output(), "failed")) << agent.output();

    std::vector<std::string> kbdNodes;
    std::vector<std::string> absNodes;
    ASSERT_TRUE(WaitFor([&] {
        kbdNodes = EventNodes("virtual_mouse_kbd");
        absNodes = EventNodes("virtual_mouse_abs");
        return !kbdNodes.empty() && !absNodes.empty();
    }));
    auto openAll = [](const std::vector<std::string> &nodes) {
        std::vector<int> fds;
        for (const auto &n : nodes) {
            int fd = open(n.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fds.push_back(fd);
            }
        }
        return fds;
    };
    std::vector<int> kbd = openAll(kbdNodes);
    std::vector<int> abs = openAll(absNodes);
    ASSERT_FALSE(kbd.empty());
    ASSERT_FALSE(abs.empty());

    ASSERT_TRUE(agent.Send(Bytes({Mouse(2, 1000, 2000), Key(0, KEY_A), Key(1, KEY_A)})));
    EXPECT_TRUE(ReadsInOrder(abs, Cat({MouseMove(1000, 2000)})));
    EXPECT_TRUE(ReadsInOrder(kbd, {{EV_KEY, KEY_A, 1}, kSyn, {EV_KEY, KEY_A, 0}, kSyn}));
    for (int fd : kbd) {
        close(fd);
    }
    for (int fd : abs) {
        close(fd);
    }
    EXPECT_TRUE(agent.Finish()) << agent.output();
}

}  // namespace
