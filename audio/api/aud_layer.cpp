// Audio client layer "AUDLAYER" and the client copy of the message adapters.
