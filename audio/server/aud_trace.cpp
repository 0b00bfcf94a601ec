// Audio server trace, log and message recorder.
