// Video device manager.
