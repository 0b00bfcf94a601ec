// Audio packet queue bindings.
