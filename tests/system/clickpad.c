// A plain window for the system tests: another program to give the focus to and to lie under
// the stage. Prints one line per event it receives:
//   ready WINDOW   press BUTTON X_ROOT Y_ROOT   focus in|out
//
//   clickpad X Y W H RRGGBB
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: clickpad X Y W H RRGGBB\n");
        return 64;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "clickpad: cannot open the display\n");
        return 1;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    unsigned w = (unsigned)atoi(argv[3]), h = (unsigned)atoi(argv[4]);
    unsigned long rgb = strtoul(argv[5], NULL, 16);
    int screen = DefaultScreen(dpy);
    XColor colour = {.red = (unsigned short)(((rgb >> 16) & 255) * 257),
                     .green = (unsigned short)(((rgb >> 8) & 255) * 257),
                     .blue = (unsigned short)((rgb & 255) * 257),
                     .flags = DoRed | DoGreen | DoBlue};
    XAllocColor(dpy, DefaultColormap(dpy, screen), &colour);

    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, w, h, 0, 0, colour.pixel);
    XStoreName(dpy, win, "clickpad");
    // Placed where asked, not where the window manager would put it.
    XSizeHints hints = {.flags = USPosition | USSize, .x = x, .y = y, .width = (int)w, .height = (int)h};
    XSetWMNormalHints(dpy, win, &hints);
    XWMHints wm = {.flags = InputHint, .input = True};
    XSetWMHints(dpy, win, &wm);
    XSelectInput(dpy, win, ButtonPressMask | KeyPressMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    printf("ready %lu\n", (unsigned long)win);
    fflush(stdout);

    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == ButtonPress)
            printf("press %u %d %d\n", e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root);
        else if (e.type == KeyPress)
            printf("key %u\n", e.xkey.keycode);
        else if (e.type == FocusIn)
            printf("focus in\n");
        else if (e.type == FocusOut)
            printf("focus out\n");
        else if (e.type == DestroyNotify)
            break;
        fflush(stdout);
    }
    XCloseDisplay(dpy);
    return 0;
}
