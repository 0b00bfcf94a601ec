// Audio service messages: head packing, task and message tables, id maps, sender check.
