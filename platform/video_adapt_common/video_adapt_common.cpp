// Platform tests of the video adaptation library.
