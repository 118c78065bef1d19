// Drives and watches an X display for the system tests and the host benchmark.
//
//   xtest-key KEYSYM [HOLD_MS]           press exactly KEYSYM's keycode, hold, release
//   xtest-key --button N [HOLD_MS]       the same for pointer button N
//   xtest-key --grab X Y W H             the screen's pixels there as a binary PPM on stdout
//   xtest-key --owner SELECTION          exits 0 when the selection has an owner (WM_S0: a window
//                                        manager runs; _NET_WM_CM_S0: a compositor runs)
//   xtest-key --type PER_MIN SECONDS HOLD_MS KEYSYM...
//                                        types the keys in turn at a steady rate
//   xtest-key --above WINDOW             asks the window manager to keep the window above others
//   xtest-key --pointer SECONDS CX CY RADIUS
//                                        circles the pointer around (CX, CY), one turn in 4 s
//   xtest-key --watch TIMEOUT_MS [--press KEYSYM HOLD_MS] COND...
//        COND = X,Y,W,H,RRGGBB,TOL,match|differ,MIN: at least MIN pixels of the rectangle are
//        within (match) or beyond (differ) TOL of the colour in every channel.
//        Waits until every condition holds and prints "ok MS NS": MS since the press (or the
//        start), NS the CLOCK_MONOTONIC time it was seen; "timeout MS" (exit 1) otherwise, and
//        "already" (exit 2) when the conditions held before the press.
//
// xdotool presses the left Shift when asked for the right one and its clicks are too short for
// a poller to see reliably; this presses the one keycode and holds it as long as asked.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *dpy;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void sleep_ms(double ms) {
    if (ms <= 0) return;
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

static void die(const char *what, const char *arg) {
    fprintf(stderr, "xtest-key: %s%s%s\n", what, arg ? ": " : "", arg ? arg : "");
    exit(64);
}

static KeyCode keycode_of(const char *name) {
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) die("unknown keysym", name);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0) die("no keycode for keysym", name);
    return code;
}

static void key(KeyCode code, Bool down) {
    XTestFakeKeyEvent(dpy, code, down, CurrentTime);
    XSync(dpy, False);
}

static void button(unsigned n, Bool down) {
    XTestFakeButtonEvent(dpy, n, down, CurrentTime);
    XSync(dpy, False);
}

typedef struct {
    int x, y, w, h;
    int r, g, b, tol;
    int differ;
    long min;
} Cond;

static void parse_cond(const char *text, Cond *c) {
    char mode[16] = "";
    unsigned rgb = 0;
    if (sscanf(text, "%d,%d,%d,%d,%6x,%d,%15[a-z],%ld", &c->x, &c->y, &c->w, &c->h, &rgb, &c->tol,
               mode, &c->min) != 8)
        die("bad condition", text);
    c->r = (rgb >> 16) & 255;
    c->g = (rgb >> 8) & 255;
    c->b = rgb & 255;
    if (strcmp(mode, "match") == 0) c->differ = 0;
    else if (strcmp(mode, "differ") == 0) c->differ = 1;
    else die("bad condition mode", mode);
}

static int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

// Calls fn(r, g, b) for every pixel of the rectangle, clipped to the screen.
typedef void (*PixelFn)(void *ctx, int r, int g, int b);

static int each_pixel(int x, int y, int w, int h, PixelFn fn, void *ctx) {
    Window root = DefaultRootWindow(dpy);
    int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > sw) w = sw - x;
    if (y + h > sh) h = sh - y;
    if (w <= 0 || h <= 0) return 0;
    XImage *img = XGetImage(dpy, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!img) return -1;
    int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            unsigned long p = XGetPixel(img, i, j);
            fn(ctx, (int)((p & img->red_mask) >> rs), (int)((p & img->green_mask) >> gs),
               (int)((p & img->blue_mask) >> bs));
        }
    XDestroyImage(img);
    return 0;
}

typedef struct {
    const Cond *c;
    long count;
} Counter;

static void count_pixel(void *ctx, int r, int g, int b) {
    Counter *k = ctx;
    const Cond *c = k->c;
    int near = abs(r - c->r) <= c->tol && abs(g - c->g) <= c->tol && abs(b - c->b) <= c->tol;
    if (near != c->differ) k->count++;
}

static int all_hold(const Cond *conds, int n) {
    for (int i = 0; i < n; i++) {
        Counter k = {&conds[i], 0};
        if (each_pixel(conds[i].x, conds[i].y, conds[i].w, conds[i].h, count_pixel, &k) != 0)
            return 0;
        if (k.count < conds[i].min) return 0;
    }
    return 1;
}

static void write_pixel(void *ctx, int r, int g, int b) {
    (void)ctx;
    putchar(r);
    putchar(g);
    putchar(b);
}

static int grab(int argc, char **argv) {
    if (argc != 4) die("usage: --grab X Y W H", NULL);
    int x = atoi(argv[0]), y = atoi(argv[1]), w = atoi(argv[2]), h = atoi(argv[3]);
    int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > sw || y + h > sh)
        die("rectangle outside the screen", NULL);
    printf("P6\n%d %d\n255\n", w, h);
    if (each_pixel(x, y, w, h, write_pixel, NULL) != 0) die("XGetImage failed", NULL);
    return fflush(stdout) == 0 ? 0 : 1;
}

static int type_keys(int argc, char **argv) {
    if (argc < 4) die("usage: --type PER_MIN SECONDS HOLD_MS KEYSYM...", NULL);
    double per_min = atof(argv[0]), seconds = atof(argv[1]), hold = atof(argv[2]);
    if (per_min <= 0) die("bad rate", argv[0]);
    int nkeys = argc - 3;
    KeyCode *codes = calloc((size_t)nkeys, sizeof *codes);
    for (int i = 0; i < nkeys; i++) codes[i] = keycode_of(argv[3 + i]);
    double period = 60000.0 / per_min, start = now_ms();
    long n = 0;
    // Each press is scheduled from the start, so the rate does not drift.
    for (double at = start; at < start + seconds * 1000; at = start + (++n) * period) {
        sleep_ms(at - now_ms());
        KeyCode code = codes[n % nkeys];
        key(code, True);
        sleep_ms(hold);
        key(code, False);
    }
    printf("%ld\n", n);
    free(codes);
    return 0;
}

static int circle_pointer(int argc, char **argv) {
    if (argc != 4) die("usage: --pointer SECONDS CX CY RADIUS", NULL);
    double seconds = atof(argv[0]), cx = atof(argv[1]), cy = atof(argv[2]), r = atof(argv[3]);
    double start = now_ms();
    for (double t = 0; t < seconds * 1000; t = now_ms() - start) {
        double a = 2 * 3.14159265358979 * t / 4000;
        XTestFakeMotionEvent(dpy, -1, (int)(cx + r * cos(a)), (int)(cy + r * sin(a)), CurrentTime);
        XSync(dpy, False);
        sleep_ms(16);
    }
    return 0;
}

static int watch(int argc, char **argv) {
    if (argc < 2) die("usage: --watch TIMEOUT_MS [--press KEYSYM HOLD_MS] COND...", NULL);
    double timeout = atof(argv[0]);
    argc--, argv++;
    KeyCode press = 0;
    double hold = 0;
    if (argc >= 3 && strcmp(argv[0], "--press") == 0) {
        press = keycode_of(argv[1]);
        hold = atof(argv[2]);
        argc -= 3, argv += 3;
    }
    if (argc < 1) die("no condition", NULL);
    Cond *conds = calloc((size_t)argc, sizeof *conds);
    for (int i = 0; i < argc; i++) parse_cond(argv[i], &conds[i]);

    if (press && all_hold(conds, argc)) {
        puts("already");
        return 2;
    }
    double start = now_ms();
    int down = 0;
    if (press) {
        key(press, True);
        start = now_ms();
        down = 1;
    }
    int result = 1;
    for (;;) {
        double t = now_ms();
        if (down && t - start >= hold) {
            key(press, False);
            down = 0;
        }
        if (all_hold(conds, argc)) {
            long long ns = now_ns();
            printf("ok %.3f %lld\n", (double)ns / 1e6 - start, ns);
            result = 0;
            break;
        }
        if (t - start > timeout) {
            printf("timeout %.0f\n", t - start);
            break;
        }
        sleep_ms(1);
    }
    if (down) {
        sleep_ms(hold - (now_ms() - start));
        key(press, False);
    }
    free(conds);
    return result;
}

// The window manager's "keep above" state, asked for as a pager would.
static void keep_above(Window w) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = (long)XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    e.xclient.data.l[3] = 2;  // from a pager
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
}

int main(int argc, char **argv) {
    if (argc < 2) die("usage: xtest-key KEYSYM [HOLD_MS] | --button N [HOLD_MS] | --owner | --above | --grab | --type | --pointer | --watch", NULL);
    dpy = XOpenDisplay(NULL);
    if (!dpy) die("cannot open the display", getenv("DISPLAY"));
    int ev, er, major, minor;
    if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor)) die("the display has no XTest", NULL);

    int rc = 0;
    if (strcmp(argv[1], "--owner") == 0) {
        if (argc != 3) die("usage: --owner SELECTION", NULL);
        rc = XGetSelectionOwner(dpy, XInternAtom(dpy, argv[2], False)) == None;
    } else if (strcmp(argv[1], "--above") == 0) {
        if (argc != 3) die("usage: --above WINDOW", NULL);
        keep_above((Window)strtoul(argv[2], NULL, 0));
    } else if (strcmp(argv[1], "--grab") == 0) {
        rc = grab(argc - 2, argv + 2);
    } else if (strcmp(argv[1], "--type") == 0) {
        rc = type_keys(argc - 2, argv + 2);
    } else if (strcmp(argv[1], "--pointer") == 0) {
        rc = circle_pointer(argc - 2, argv + 2);
    } else if (strcmp(argv[1], "--watch") == 0) {
        rc = watch(argc - 2, argv + 2);
    } else if (strcmp(argv[1], "--button") == 0) {
        if (argc < 3) die("usage: --button N [HOLD_MS]", NULL);
        unsigned n = (unsigned)atoi(argv[2]);
        double hold = argc > 3 ? atof(argv[3]) : 60;
        button(n, True);
        sleep_ms(hold);
        button(n, False);
    } else {
        KeyCode code = keycode_of(argv[1]);
        double hold = argc > 2 ? atof(argv[2]) : 60;
        key(code, True);
        sleep_ms(hold);
        key(code, False);
    }
    XCloseDisplay(dpy);
    return rc;
}
