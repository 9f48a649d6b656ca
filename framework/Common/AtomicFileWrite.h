// Whole-file writes that never leave a half-written file under the target's name, and the sweep of what
// interrupted writes left. Safe on any thread; two writers of one target at once end with one of the
// two contents whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace veldrin {

// Writes `bytes` to a fresh temporary file beside `target`, flushes it to disk and renames it over the
// target, creating the target's folder when missing. On any failure (std::system_error or
// std::filesystem::filesystem_error) the temporary is removed and the target is left as it was. A file
// that is replaced keeps its permission bits (made writable for its owner), as an in-place write would.
// The temporary is named ".vtmp-" + a hash of the target's file name + the writer's process id and a
// counter (40 bytes, so it fits wherever the target's name fits), and the writer holds an exclusive
// lock on it while it writes. Each write first removes what interrupted writes of the same target left
// (their process gone or their lock free), and a process's first write into a folder removes every
// such leftover there.
void WriteFileAtomically(const std::string& target, std::span<const std::uint8_t> bytes);

}  // namespace veldrin
