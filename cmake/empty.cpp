// A shared library made only of archives still needs one source of its own.
