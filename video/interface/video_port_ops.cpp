// Video input, output and camera operations.
