// Stand-in of the audio engine library.
