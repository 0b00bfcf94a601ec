// Audio client operations.
