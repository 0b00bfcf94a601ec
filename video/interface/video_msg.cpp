// Video client messages: the three send modes.
