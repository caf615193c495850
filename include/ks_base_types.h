// Fixed-width base types of the driver interfaces.
//
// The interface records are shared by the backend and both drivers and their
// sizes are part of the interface, so every name here has one width on every
// 64-bit target: BYTE 8, WORD 16, DWORD 32, QWORD 64 bits. LONG is the
// platform's `long` (64 bits on the LP64 targets), which is what the newer
// interface returns; it never appears inside a packed record, where widths
// are spelled out with the <stdint.h> types instead.
#ifndef KS_BASE_TYPES_H
#define KS_BASE_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef long LONG;
typedef unsigned long ULONG;
typedef char CHAR;
// Flat-interface results: 0 for false, 1 for true.
typedef int BOOL;

typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Calling-convention marker kept in the flat interface's trace texts; it has
// no meaning on this platform.
#ifndef WINAPI
#define WINAPI
#endif

// Compile-time checks usable from C and C++ headers alike.
#ifdef __cplusplus
#define KS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define KS_ASSERT_SIZE(type, size) KS_STATIC_ASSERT(sizeof(type) == (size), "size of " #type)
#define KS_ASSERT_OFFSET(type, field, off) \
  KS_STATIC_ASSERT(offsetof(type, field) == (off), "offset of " #type "." #field)

KS_ASSERT_SIZE(BYTE, 1);
KS_ASSERT_SIZE(WORD, 2);
KS_ASSERT_SIZE(DWORD, 4);
KS_ASSERT_SIZE(QWORD, 8);
KS_ASSERT_SIZE(void*, 8);

#endif
