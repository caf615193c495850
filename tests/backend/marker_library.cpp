// A library that marks its loading: at load it creates the file that
// KS_TEST_MARKER names. Tests put it where no library should be loaded from.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void MarkLoaded() {
  const char* path = getenv("KS_TEST_MARKER");
  if (!path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

}  // namespace
