// Video frame queues, capabilities and version.
