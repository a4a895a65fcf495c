/*
 * Keeps one process-wide window pointer, published with release and read with acquire.
 */
#include "protocol/WindowAccess.h"

#include <atomic>

namespace {
std::atomic<TWindowAccess*> window{nullptr};
}

TWindowAccess* Window() { return window.load(std::memory_order_acquire); }
void SetWindow(TWindowAccess* access) { window.store(access, std::memory_order_release); }
