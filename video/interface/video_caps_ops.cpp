// Video capability, pan-tilt-zoom, overlay and snapshot operations.
