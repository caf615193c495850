// Whether the image library may keep copies of the scanned pages. Page
// images are the user's documents: they are written only when the drivers'
// log configuration, trusted by the same rules as for the drivers' logs,
// asks for them with the line "ImageDump 1" (any nonzero number). Neither
// the log folder's existence nor a raised debug level does.
#ifndef KS_BACKEND_IMAGE_DUMP_REQUEST_H
#define KS_BACKEND_IMAGE_DUMP_REQUEST_H

constexpr const char* kLogConfigPath = "/tmp/DrvLog/Debug.conf";
constexpr const char* kImageDumpKey = "ImageDump";

// True when the trusted configuration at `config_path` asks for image dumps.
// A configuration that another user could have changed is not read, and
// standard error says so once.
bool ImageDumpsRequested(const char* config_path);

#endif
