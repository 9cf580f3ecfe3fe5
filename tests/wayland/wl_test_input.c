/* Input for the Wayland tests, as a user's hands would give it: a virtual
 * pointer that drags with the left button, and an activation token, the one a
 * launcher hands the program it starts.
 *
 *   wl_test_input drag X1 Y1 X2 Y2 WIDTH HEIGHT   (layout of WIDTH x HEIGHT)
 *   wl_test_input token                           (prints the token)
 *
 * Every wait is bounded; exits 1 on any failure. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "virtual-pointer-v1-client.h"
#include "xdg-activation-v1-client.h"

/* Linux input event code of the left mouse button (BTN_LEFT), the numbering this protocol's button
   request uses; PRESSED and RELEASED are its button states. */
#define BUTTON_LEFT 0x110
#define PRESSED 1
#define RELEASED 0

/* Set by global() during main's first roundtrip and left null when the compositor offers no
   virtual pointer manager, which makes drag fail. */
static struct zwlr_virtual_pointer_manager_v1* pointers;
static struct xdg_activation_v1* activation;
/* Holds the token until main prints it; snprintf truncates a longer token to 511 characters plus
   the terminator. */
static char token_text[512];
/* Set only by token_received; token() polls it to end its wait. */
static int token_done;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    /* Binds at version 1 whatever version is advertised; every other global is ignored. */
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void token_received(void* data, struct xdg_activation_token_v1* token, const char* text) {
    (void)data;
    (void)token;
    snprintf(token_text, sizeof token_text, "%s", text);
    token_done = 1;
}

static const struct xdg_activation_token_v1_listener token_listener = {token_received};

static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    /* Milliseconds on the monotonic clock, cut to 32 bits to fit the protocol's time arguments. */
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void pause_ms(int ms) {
    /* Splits into whole seconds and nanoseconds, because nanosleep needs nanoseconds below one
       second: 1500 gives 1 s and 500000000 ns. */
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static int drag(struct wl_display* display, int argc, char** argv) {
    /* Eight arguments: the program, "drag" and six numbers; atoi turns text that is not a number
       into 0. */
    if (argc != 8 || pointers == NULL) return 1;
    const int x1 = atoi(argv[2]), y1 = atoi(argv[3]), x2 = atoi(argv[4]), y2 = atoi(argv[5]);
    const int width = atoi(argv[6]), height = atoi(argv[7]);
    if (width <= 0 || height <= 0) return 1;
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, NULL);
    /* The roundtrip makes the compositor create the pointer before the fixed pause starts. */
    wl_display_roundtrip(display);
    pause_ms(700); /* the clients bind the seat's new pointer */
    /* The point is given within a WIDTH x HEIGHT extent, which the compositor maps onto its
       layout, so X and Y are in those units. */
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x1, (uint32_t)y1, (uint32_t)width,
                                            (uint32_t)height);
    zwlr_virtual_pointer_v1_frame(pointer);
    /* Each frame is followed by a roundtrip so the compositor has taken the events before the
       pause starts. */
    wl_display_roundtrip(display);
    pause_ms(300);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BUTTON_LEFT, PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    pause_ms(1000); /* the window hands the move to the compositor */
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        /* Ten evenly spaced points, the last exactly X2 Y2: from 100 to 300, step i gives 100 +
           200*i/10, so 120, 140 and so on up to 300; the division truncates. */
        const int x = x1 + (x2 - x1) * i / steps, y = y1 + (y2 - y1) * i / steps;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y, (uint32_t)width,
                                                (uint32_t)height);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        pause_ms(40);
    }
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), BUTTON_LEFT, RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    pause_ms(300);
    /* The roundtrip sends the destroy request before main tears the connection down. */
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    return 0;
}

static int token(struct wl_display* display) {
    if (activation == NULL) return 1;
    struct xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &token_listener, NULL);
    xdg_activation_token_v1_commit(request);
    /* At most 50 waits of 100 ms each, about five seconds, before giving up without a token. */
    for (int i = 0; i < 50 && !token_done; ++i) {
        /* Flushing first sends the commit to the compositor before poll waits for its reply. */
        wl_display_flush(display);
        struct pollfd p = {wl_display_get_fd(display), POLLIN, 0};
        /* Reads only when the socket is readable; a read or dispatch error ends the loop with
           token_done still unset. */
        if (poll(&p, 1, 100) > 0 && wl_display_dispatch(display) < 0) break;
        /* Handles events already queued without blocking. */
        wl_display_dispatch_pending(display);
    }
    /* The request object is destroyed whether or not a token arrived. */
    xdg_activation_token_v1_destroy(request);
    wl_display_roundtrip(display);
    if (!token_done) return 1;
    printf("%s\n", token_text);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wl_test_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* This roundtrip delivers the globals, so pointers and activation are set before either
       subcommand runs. */
    wl_display_roundtrip(display);
    int result = 1;
    /* An unknown subcommand leaves result at 1 and is reported as failed. */
    if (strcmp(argv[1], "drag") == 0)
        result = drag(display, argc, argv);
    else if (strcmp(argv[1], "token") == 0)
        result = token(display);
    if (result != 0) fprintf(stderr, "wl_test_input %s failed\n", argv[1]);
    if (pointers != NULL) zwlr_virtual_pointer_manager_v1_destroy(pointers);
    if (activation != NULL) xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    /* Sends the destroy requests to the compositor before disconnecting. */
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return result;
}
