# The graphics engine uses no library beyond the platform's base ones.
