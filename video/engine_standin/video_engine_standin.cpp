// Stand-in of the video engine control task.
