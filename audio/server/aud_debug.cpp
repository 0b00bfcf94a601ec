// Audio server debug commands.
