// Video trace library.
