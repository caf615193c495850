// The line-image processor's own debug trace: one formatted message
// appended to a fixed file in the current folder, opened and closed for
// each message. Nothing in the driver calls it; it is kept for debugging a
// stage by hand. The file is written like the driver log's files: never
// through a link, created private to the user, and only when it is the
// user's own regular file.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/chain/image_process.h"
#include "log/private_file.h"

namespace {
constexpr const char* kTraceFile = "C:\\CImageDebug.txt";
}  // namespace

void TRACE(const char* format, ...)
{
    if (format == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n <= 0)
        return;
    const size_t length = std::strlen(text);
    KsWritePrivateFile(kTraceFile, text, length, KsPrivateFileMode::Append);
}
