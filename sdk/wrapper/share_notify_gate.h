/*
 * The gate between the projection client's notify thread and the controller
 * singleton: ProcessNotifyCallback passes through it, the controller's
 * destructor closes it.
 */
#ifndef SHARE_NOTIFY_GATE_H
#define SHARE_NOTIFY_GATE_H

namespace device {
namespace nuvi {

class ShareServiceController;

namespace detail {

/* Resets the singleton pointer when it is controller, then returns once no
 * notification is being dispatched to it (at once when called from inside a
 * dispatch, which is then the last one). */
void CloseNotifyPath(ShareServiceController *controller);

}  // namespace detail
}  // namespace nuvi
}  // namespace device

#endif /* SHARE_NOTIFY_GATE_H */
