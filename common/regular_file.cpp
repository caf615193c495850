#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Refuse(int fd, const char* reason, const char** why) {
  if (fd >= 0) close(fd);
  if (why) *why = reason;
  return -1;
}

}  // namespace

int OpenRegularFile(const char* path, uint64_t max_bytes, const char** why) {
  if (!path || !*path) return Refuse(-1, "no path", why);
  // Non-blocking, so that opening a FIFO without a writer returns at once;
  // the type is then checked on the descriptor itself, not on the name.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Refuse(-1, "cannot be opened", why);
  struct stat st;
  if (fstat(fd, &st) != 0) return Refuse(fd, "cannot be examined", why);
  if (!S_ISREG(st.st_mode)) return Refuse(fd, "not a regular file", why);
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > max_bytes) return Refuse(fd, "too large", why);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Refuse(fd, "cannot be read", why);
  return fd;
}

FILE* OpenRegularFileStream(const char* path, uint64_t max_bytes, const char** why) {
  const int fd = OpenRegularFile(path, max_bytes, why);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "r");
  if (!f) Refuse(fd, "cannot be read", why);
  return f;
}
