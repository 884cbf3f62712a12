/*
 * Answers false on every call, from a constant function-local static.
 */
#include "utils/tv_detector.h"

namespace TvDetector {
bool isTv() {
    static const bool cached = false;
    return cached;
}
} // namespace TvDetector
