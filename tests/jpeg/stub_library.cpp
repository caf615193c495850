// A shared library with only some of libjpeg's names, to stand for a file
// under the right name that is not the library wanted.
extern "C" __attribute__((visibility("default"))) int jpeg_std_error() { return 0; }
