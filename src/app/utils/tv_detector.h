#pragma once
// Whether the program runs on a TV. On the desktop it never does; the answer is cached for
// the process like on platforms where finding out is slow.

namespace TvDetector {
bool isTv();
}
