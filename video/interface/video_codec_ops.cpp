// Video encoder and decoder operations.
