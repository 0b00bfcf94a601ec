/*
 * Shared fixture of the graphical tests: an Xvfb server of the test's own on a
 * free display, the folder for screenshots, and a main that starts both
 * before the QApplication exists.
 *
 * A test program writes GUI_TEST_MAIN() once (or calls RunGuiTests from its
 * own main). Its tests are GoogleTest cases that drive widgets with QTest and
 * QSignalSpy. A case that needs another logical DPI runs this same program
 * again through RunSelf with GUI_TEST_DPI set.
 */
#ifndef GUI_TEST_SUPPORT_H
#define GUI_TEST_SUPPORT_H

#include <QString>
#include <QtGlobal>

class QWidget;

#include <string>
#include <utility>
#include <vector>

namespace gui_test {

// Environment variable that RunGuiTests reads for the DPI of its Xvfb.
constexpr const char *kDpiEnv = "GUI_TEST_DPI";
// Environment variable with the screen size of that Xvfb ("1024x768");
// 1920x1080 when unset.
constexpr const char *kScreenEnv = "GUI_TEST_SCREEN";
// When "1" and DISPLAY is set, RunGuiTests uses that display instead of
// starting a server (children of RunSelf that need no DPI of their own).
constexpr const char *kUseDisplayEnv = "GUI_TEST_USE_DISPLAY";
// Set in the environment of a child that RunSelf starts for cases that need
// their own DPI, time zone or language; those cases run only there.
constexpr const char *kChildEnv = "GUI_TEST_CHILD";
inline bool InChild()
{
    return qEnvironmentVariableIsSet(kChildEnv);
}

// Starts "Xvfb :N -screen 0 <GUI_TEST_SCREEN or 1920x1080>x24 -dpi <dpi>
// -nolisten tcp" on the first free display number (no lock file
// /tmp/.XN-lock, no socket), waits (bounded) until the server reports
// itself ready through -displayfd and sets DISPLAY to ":N". The server
// ends when this process exits (normally or not); forked children never stop
// it. Returns false when no server came up; calling it again while one runs
// returns true without starting another.
bool StartXvfb(int dpi = 96);

// ":N" of the running server, empty when none runs.
std::string Display();

// Stops the server this process started (also done at exit).
void StopXvfb();

// Folder for the test's screenshots: NUVI_TEST_BINARY_DIR (else the test
// program's folder) + "/artifacts/<program name>/", created on first use.
// Ends with '/'.
std::string ArtifactDir();

// The WM_NAME of an X window of the test display, as a window manager reads
// it; empty when it has none.
std::string XWindowName(unsigned long window);

// Runs this test program again with extra arguments and extra environment
// variables (for example {kDpiEnv, "144"} and "--gtest_filter=..."), no
// shell. Returns the child's raw wait status. The child's output is shown
// only when it fails.
int RunSelf(const std::vector<std::string> &args,
            const std::vector<std::pair<std::string, std::string>> &env);

// Collects the Qt messages (qDebug ... qCritical) of every thread while it
// lives; the handler that was installed before comes back at destruction.
// One capture at a time.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<std::string> Lines() const;
    // Number of messages that contain text.
    int Count(const std::string &text) const;
    bool Contains(const std::string &text) const { return Count(text) > 0; }
    void Clear();
};

// Bound of the wait for a window's exposure, long enough for a loaded
// machine (an X server and a window manager of every test program compete
// for it).
constexpr int kExposeBoundMs = 60000;

// Waits, up to ms, for the window of widget to be exposed; returns as soon
// as its expose event arrives (no polling), false at the bound.
bool WaitExposed(QWidget *widget, int ms = kExposeBoundMs);

// A window manager (openbox) on $DISPLAY for cases that need one: Start
// runs "openbox --sm-disable" and waits, bounded, for the root property
// its start-up command sets once it manages windows (an X event, no
// polling); the destructor stops it by its pid.
class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool Start();

private:
    int m_pid = -1;
};

// A system tray as far as programs can tell: the owner of the display's
// _NET_SYSTEM_TRAY_S0 selection, on an X connection of its own, from
// construction until destruction. It docks nothing.
class TrayOwner {
public:
    TrayOwner();
    ~TrayOwner();
    TrayOwner(const TrayOwner &) = delete;
    TrayOwner &operator=(const TrayOwner &) = delete;

    bool up() const { return m_up; }

private:
    void *m_display = nullptr;  // Display*
    unsigned long m_window = 0;
    bool m_up = false;
};

// The program's built-in style sheet as its start-up sets it (the UI font
// of the sheet replaced by the installed family); empty when unreadable.
QString AppStyleSheet();

// Starts Xvfb (DPI from GUI_TEST_DPI, default 96; none with
// GUI_TEST_USE_DISPLAY), makes the QApplication on the xcb platform, with
// DBUS_SESSION_BUS_ADDRESS "disabled:" unless it is set, and runs every
// GoogleTest case. Returns 1 when Xvfb could not start.
int RunGuiTests(int argc, char **argv);

}  // namespace gui_test

// Skips a case outside such a child.
#define GUI_CHILD_ONLY()                                                \
    do {                                                                \
        if (!gui_test::InChild()) {                                     \
            GTEST_SKIP() << "runs in a child with its own settings";    \
        }                                                               \
    } while (0)

#define GUI_TEST_MAIN()                              \
    int main(int argc, char **argv)                  \
    {                                                \
        return gui_test::RunGuiTests(argc, argv);    \
    }

#endif  // GUI_TEST_SUPPORT_H
