// Audio server configuration keys.
