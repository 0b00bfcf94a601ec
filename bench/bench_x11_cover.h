// A black window over the whole screen, above every other window
// (override-redirect), for a bench to draw on while the programs it
// measures capture the screen. Include it after every other header: Xlib's
// macros come last.
#ifndef BENCH_X11_COVER_H
#define BENCH_X11_COVER_H

#include <X11/Xlib.h>

namespace bench {

class CoverWindow {
public:
    CoverWindow() = default;
    ~CoverWindow() { Close(); }
    CoverWindow(const CoverWindow &) = delete;
    CoverWindow &operator=(const CoverWindow &) = delete;

    // Opens the display (null: $DISPLAY) and maps the window at 0,0.
    bool Open(const char *display, int width, int height)
    {
        dpy_ = XOpenDisplay(display);
        if (dpy_ == nullptr) {
            return false;
        }
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
        win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(dpy_, win_);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        XSync(dpy_, False);
        return true;
    }

    void Close()
    {
        if (dpy_ != nullptr) {
            XFreeGC(dpy_, gc_);
            XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
            dpy_ = nullptr;
        }
    }

    Display *dpy() const { return dpy_; }
    ::Window win() const { return win_; }
    GC gc() const { return gc_; }

private:
    Display *dpy_ = nullptr;
    ::Window win_ = 0;
    GC gc_ = nullptr;
};

}  // namespace bench

#endif  // BENCH_X11_COVER_H
