// Video client start-up, callback registration and notifications.
