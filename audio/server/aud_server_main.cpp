// Audio server entry and control task.
