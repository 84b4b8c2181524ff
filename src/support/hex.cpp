/*
 * Writes bytes as lower-case hex, two digits each with the high half first, so 0xaf gives "af".
 * Random text takes the same path after its buffer is filled.
 */
#include "support/hex.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "support/failure.h"

namespace norla {

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// n counts bytes, not digits: 16 gives 32 characters. If the system yields no randomness, fatal()
// ends the call, so a partly filled buffer is never returned.
std::string random_hex(std::size_t n) {
  if (n == 0) return {};
  std::vector<std::uint8_t> buffer(n);
  std::size_t filled = 0;
  while (filled < n) {
    // Large requests may come back short or be interrupted; ask for the rest.
    ssize_t got = getrandom(buffer.data() + filled, n - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal("no system randomness");
    }
    filled += static_cast<std::size_t>(got);
  }
  return hex_lower(std::span<const std::uint8_t>(buffer));
}

}  // namespace norla
