/* Prepares an Xvfb screen for the screen-capture tests: paints the root window
 * in four vertical bands (red, green, blue, white) that stay after this program
 * ends, and, given a count, splits the screen into that many side-by-side RandR
 * monitors. It prints "ready" and holds its connection until its standard input
 * closes: a server whose last client leaves resets and forgets the picture.
 * Usage: x11_screen_setup [monitors] */
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  Pixmap pixmap = XCreatePixmap(d, root, (unsigned)w, (unsigned)h,
                                (unsigned)DefaultDepth(d, screen));
  GC gc = XCreateGC(d, pixmap, 0, NULL);
  const unsigned long bands[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  Visual* visual = DefaultVisual(d, screen);
  for (int i = 0; i < 4; i++) {
    /* Full or empty channels only, so any TrueColor depth shows them exactly. */
    unsigned long pixel = ((bands[i] & 0xFF0000) ? visual->red_mask : 0) |
                          ((bands[i] & 0x00FF00) ? visual->green_mask : 0) |
                          ((bands[i] & 0x0000FF) ? visual->blue_mask : 0);
    XSetForeground(d, gc, pixel);
    XFillRectangle(d, pixmap, gc, i * w / 4, 0, (unsigned)(w / 4), (unsigned)h);
  }
  XFreeGC(d, gc);
  XSetWindowBackgroundPixmap(d, root, pixmap);
  XClearWindow(d, root);

  int monitors = argc > 1 ? atoi(argv[1]) : 0;
  for (int i = 0; i < monitors; i++) {
    char name[32];
    snprintf(name, sizeof name, "TEST-%d", i + 1);
    XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
    m->name = XInternAtom(d, name, False);
    m->primary = i == 0;
    m->automatic = False;
    m->x = i * w / monitors;
    m->y = 0;
    m->width = w / monitors;
    m->height = h;
    m->mwidth = m->width / 4;
    m->mheight = h / 4;
    XRRSetMonitor(d, root, m);
    XRRFreeMonitors(m);
  }
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  while (getchar() != EOF) {
  }
  XFreePixmap(d, pixmap);
  XCloseDisplay(d);
  return 0;
}
