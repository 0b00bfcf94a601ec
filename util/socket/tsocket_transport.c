/*
 * Registration tables of the socket layer's transports: socket operations,
 * native set operations and control modules side by side, the OS transport in
 * slot 0. They are changed without a lock, before the layer is used.
 */
#include <string.h>

#include "tsocket_internal.h"

/* Keeps the transports in parallel tables in which one index stands for one transport.
   Registration fills the first free index, the lookups by type scan upwards from slot 0, and init
   and uninit call the registered transports in slot order. The tables hold pointers to the
   callers' records, not copies, so a record has to stay alive while it is registered. */
static const transport_socket_ops *transport[TSOCKET_TRANSPORT_MAX] = { &transport_os_socket };
static const transport_fd_set_ops *transport_fd_set[TSOCKET_TRANSPORT_MAX] = { &transport_fd_set_os };
/* Shared with the control modules' file. */
const tsocket_ctrl_module *tsocket_ctrl[TSOCKET_TRANSPORT_MAX] = { &ctrl_os };

int transport_register_socket(const transport_socket_ops *socket_ops, const transport_fd_set_ops *set_ops,
                              const tsocket_ctrl_module *ctrl)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        /* transport[i] alone decides whether a slot is free, so a slot given up by unregistering
           is filled again before higher ones. */
        if (transport[i] != NULL) {
            continue;
        }
        TSOCKET_ASSERT(transport_fd_set[i] == NULL);
        transport[i] = socket_ops;
        transport_fd_set[i] = set_ops;
        tsocket_ctrl[i] = ctrl;
        TSOCKET_LOG(TSOCKET_LOG_INFO, "transport %s register in %d",
                    socket_ops != NULL && socket_ops->name != NULL ? socket_ops->name : "", i);
        return 0;
    }
    TSOCKET_LOG(TSOCKET_LOG_ERROR, "support socket type is much");
    return -1;
}

int transport_unregister_socket(const char *name)
{
    /* A NULL name skips the loop and ends in the error return below. */
    for (int i = 0; name != NULL && i < TSOCKET_TRANSPORT_MAX; i++) {
        if (transport[i] != NULL && transport[i]->name != NULL && strcmp(transport[i]->name, name) == 0) {
            transport[i] = NULL;
            transport_fd_set[i] = NULL;
            TSOCKET_LOG(TSOCKET_LOG_INFO, "transport %s unregister in %d", name, i);
            return 0;
        }
    }
    TSOCKET_LOG(TSOCKET_LOG_ERROR, "not find socket %s", name != NULL ? name : "");
    return -1;
}

const transport_socket_ops *transport_get_socket_ops(u32 type)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        /* Registration does not compare types, so with two transports of one type the lowest slot
           wins. */
        if (transport[i] != NULL && transport[i]->type == type) {
            return transport[i];
        }
    }
    TSOCKET_LOG(TSOCKET_LOG_ERROR, "not find socket %d", (int)type);
    return NULL;
}

const transport_fd_set_ops *transport_get_fd_set_ops(u32 type)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        if (transport_fd_set[i] != NULL && transport_fd_set[i]->type == type) {
            return transport_fd_set[i];
        }
    }
    TSOCKET_LOG(TSOCKET_LOG_ERROR, "not find socket %d", (int)type);
    return NULL;
}

int transport_init(void)
{
    int sum = 0;
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        if (transport[i] != NULL && transport[i]->init != NULL) {
            /* A failing init does not stop the later ones: results of 0, -1 and -1 add up to -2. */
            sum += transport[i]->init();
        }
    }
    return sum;
}

void transport_uninit(void)
{
    for (int i = 0; i < TSOCKET_TRANSPORT_MAX; i++) {
        if (transport[i] != NULL && transport[i]->uninit != NULL) {
            transport[i]->uninit();
        }
    }
}
