# The window system uses no library beyond the platform's base ones.
