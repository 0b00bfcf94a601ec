// Video cursor and UVC operations.
