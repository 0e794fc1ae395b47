// A monitor file that only carries a version.
