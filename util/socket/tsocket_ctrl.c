/*
 * Control modules run when the socket layer starts and stops, and the list of
 * event callbacks that control modules notify.
 */
#include "tsocket_internal.h"

extern const tsocket_ctrl_module *tsocket_ctrl[TSOCKET_TRANSPORT_MAX];

typedef struct event_entry {
    tsocket_event_func fn;
    struct event_entry *prev;
    struct event_entry *next;
} event_entry;

static event_entry *s_events;

const tsocket_ctrl_module ctrl_os = { "os_socket", "os_ctrl", os_ctrl_init, os_ctrl_uninit };

int os_ctrl_init(void)
{
    return 0;
}

void os_ctrl_uninit(void)
{
}

int ctrl_init(void)
{
    int ret = -1;
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        if (tsocket_ctrl[i] == NULL) {
            continue;
        }
        ret = tsocket_ctrl[i]->init != NULL ? tsocket_ctrl[i]->init() : -1;
        if (ret != 0) {
            break;
        }
    }
    if (ret != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "ctrl_init failed");
    }
    return ret;
}

void ctrl_uninit(void)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        if (tsocket_ctrl[i] != NULL && tsocket_ctrl[i]->uninit != NULL) {
            tsocket_ctrl[i]->uninit();
        }
    }
}

int tsocket_register_event_func(tsocket_event_func fn)
{
    event_entry *entry = tsocket_malloc(sizeof(*entry));
    if (entry == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed, sizeof=%zu", sizeof(*entry));
        return -1;
    }
    entry->fn = fn;
    entry->prev = NULL;
    entry->next = s_events;
    if (s_events != NULL) {
        s_events->prev = entry;
    }
    s_events = entry;
    return 0;
}

int tsocket_ctrl_event_notify(int a, int b, int c)
{
    for (event_entry *e = s_events; e != NULL; e = e->next) {
        if (e->fn != NULL) {
            return e->fn(a, b, c);
        }
    }
    return -1;
}
