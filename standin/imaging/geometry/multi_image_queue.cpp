/*
 * Keeps one mutex-guarded queue for the whole process, refilled in bulk and drained from the front
 * in order.
 */
#include "multi_image_queue.h"

#include <deque>
#include <mutex>

namespace {
std::mutex g_lock;
std::deque<OutputImage> g_further;
}  // namespace

void KeepFurtherImages(std::vector<OutputImage>&& images) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_further.clear();
  // The caller's vector keeps its length, its elements moved from.
  for (OutputImage& image : images) g_further.push_back(std::move(image));
}

bool TakeFurtherImage(OutputImage* image) {
  std::lock_guard<std::mutex> hold(g_lock);
  // On an empty queue *image stays untouched.
  if (g_further.empty()) return false;
  *image = std::move(g_further.front());
  g_further.pop_front();
  return true;
}
