# Code-page tables come from glibc's iconv, part of libc itself: nothing more to link.
