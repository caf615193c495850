// Starting and stopping the JPEG codec library together with the driver.
#ifndef KS_JPEG_LIBRARY_H
#define KS_JPEG_LIBRARY_H

// Creates and initialises the library wrapper; false when it cannot start
// (nothing is left behind then).
bool StartJpegLibrary();
// Terminates the library and deletes the wrapper; harmless when not started.
void StopJpegLibrary();

#endif
