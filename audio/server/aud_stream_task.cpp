// Audio channel stream tasks.
