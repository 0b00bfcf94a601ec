// Audio server inspection items.
