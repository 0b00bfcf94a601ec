// Audio engine bridge and engine setup.
