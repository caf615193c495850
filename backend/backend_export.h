// Marks the names the backend library exports; everything else is hidden.
#ifndef KS_BACKEND_EXPORT_H
#define KS_BACKEND_EXPORT_H
#define KS_EXPORT __attribute__((visibility("default")))
#endif
