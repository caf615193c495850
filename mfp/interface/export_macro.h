// Marks a name that ksmfp exports; everything else stays hidden, and the
// version script keeps the exported set to the flat interface.
#ifndef KSMFP_EXPORT_MACRO_H
#define KSMFP_EXPORT_MACRO_H

#define KSMFP_EXPORT __attribute__((visibility("default")))

#endif
