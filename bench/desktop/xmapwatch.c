/*
 * quelmi-xmapwatch: starts a command and reports every top-level X window of its
 * process tree as it is mapped, timed from the exec.
 *
 *   quelmi-xmapwatch REPORT-FILE CMD [ARGS...]
 *
 * The watcher subscribes to SubstructureNotify on the root window before it forks,
 * so no map can be missed; the child takes a CLOCK_MONOTONIC stamp right before
 * exec. There is no window manager on the bench's private X server, so top-level
 * windows are children of the root window. A window counts when its _NET_WM_PID
 * is the command or one of its descendants, or when it has no _NET_WM_PID (the X
 * server is private to the bench).
 *
 * Report lines (flushed as they happen):
 *   pid=N
 *   map n=K ms=T cpu_ms=C override=0|1 w=W h=H title="..."
 *       (T: exec to MapNotify; C: the command's user+system CPU time then)
 *   exit=STATUS            the command has ended
 *   error=TEXT             the watcher could not do its work
 * SIGTERM/SIGINT/SIGHUP sent to the watcher are passed on to the command; the
 * watcher ends once the command has ended.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t child = -1;

static int64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* The fields after the command name in /proc/PID/stat, or NULL. */
static const char* stat_fields(pid_t pid, char* buf, size_t size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return NULL;
    size_t len = fread(buf, 1, size - 1, f);
    fclose(f);
    buf[len] = 0;
    char* p = strrchr(buf, ')');
    return p ? p + 2 : NULL;
}

static long cpu_ms(pid_t pid) {
    char buf[2048];
    const char* p = stat_fields(pid, buf, sizeof buf);
    unsigned long ut = 0, st = 0;
    if (!p || sscanf(p, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) != 2) return -1;
    return (long)((ut + st) * 1000UL / (unsigned long)sysconf(_SC_CLK_TCK));
}

static pid_t parent_of(pid_t pid) {
    char buf[1024];
    const char* p = stat_fields(pid, buf, sizeof buf);
    int pp = -1;
    if (!p || sscanf(p, "%*c %d", &pp) != 1) return -1;
    return pp;
}

static int in_tree(pid_t pid, pid_t root) {
    for (int i = 0; i < 64 && pid > 1; ++i) {
        if (pid == root) return 1;
        pid = parent_of(pid);
    }
    return 0;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0; /* a window may be gone before it is asked about */
}

static void pass_on(int sig) {
    if (child > 0) kill(child, sig);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: quelmi-xmapwatch REPORT-FILE CMD [ARGS...]\n");
        return 2;
    }
    FILE* rep = fopen(argv[1], "a");
    if (!rep) {
        perror(argv[1]);
        return 2;
    }
    setvbuf(rep, NULL, _IOLBF, 0);

    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(rep, "error=cannot_open_display\n");
        return 3;
    }
    XSetErrorHandler(ignore_errors);
    fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);
    Window root = DefaultRootWindow(dpy);
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom nameAtom = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8Atom = XInternAtom(dpy, "UTF8_STRING", False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) < 0) {
        fprintf(rep, "error=pipe\n");
        return 3;
    }
    child = fork();
    if (child < 0) {
        fprintf(rep, "error=fork\n");
        return 3;
    }
    if (child == 0) {
        close(pipefd[0]);
        setpgid(0, 0);
        int64_t t0 = now_ns();
        (void)!write(pipefd[1], &t0, sizeof t0);
        execvp(argv[2], argv + 2);
        int e = errno;
        (void)!write(pipefd[1], &e, sizeof e);
        _exit(127);
    }
    close(pipefd[1]);
    setpgid(child, child);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = pass_on;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);

    int64_t t0 = 0;
    int err = 0;
    ssize_t got = read(pipefd[0], &t0, sizeof t0);
    ssize_t egot = read(pipefd[0], &err, sizeof err); /* EOF when the exec succeeded */
    close(pipefd[0]);
    fprintf(rep, "pid=%d\n", (int)child);
    if (got != (ssize_t)sizeof t0 || egot == (ssize_t)sizeof err) {
        fprintf(rep, "error=exec_failed errno=%d\n", err);
        waitpid(child, NULL, 0);
        return 3;
    }

    int n = 0, status = 0;
    struct pollfd pf = {ConnectionNumber(dpy), POLLIN, 0};
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.event != root) continue;
            int64_t t = now_ns();
            long cms = cpu_ms(child);
            Window w = ev.xmap.window;
            Atom type;
            int fmt;
            unsigned long count, after;
            unsigned char* data = NULL;
            long owner = -1;
            if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &fmt, &count, &after,
                                   &data) == Success &&
                data) {
                if (count == 1 && fmt == 32) owner = (long)*(unsigned long*)data;
                XFree(data);
            }
            if (owner >= 0 && !in_tree((pid_t)owner, child)) continue; /* not the command's */
            char title[160] = "";
            data = NULL;
            if (XGetWindowProperty(dpy, w, nameAtom, 0, 40, False, utf8Atom, &type, &fmt, &count, &after,
                                   &data) == Success &&
                data) {
                snprintf(title, sizeof title, "%s", (char*)data);
                XFree(data);
            }
            for (char* c = title; *c; ++c)
                if (*c == '"' || *c == '\n') *c = '\'';
            XWindowAttributes wa;
            memset(&wa, 0, sizeof wa);
            XGetWindowAttributes(dpy, w, &wa);
            fprintf(rep, "map n=%d ms=%.1f cpu_ms=%ld override=%d w=%d h=%d title=\"%s\"\n", ++n,
                    (t - t0) / 1e6, cms, ev.xmap.override_redirect ? 1 : 0, wa.width, wa.height, title);
        }
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) break;
        if (r < 0 && errno != EINTR) break;
        poll(&pf, 1, 50); /* also looks after the command every 50 ms */
    }
    XCloseDisplay(dpy);
    fprintf(rep, "exit=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    fclose(rep);
    return 0;
}
