// Audio server management of client layers.
