// Fixed-size text fields. Every record field that holds text is a char array of a fixed size;
// these helpers copy into them without ever writing past the end and always terminate.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace velmo {

// Size of every path field of a record, terminator included.
constexpr int kPathSize = 260;

// Copies at most size - 1 bytes of src into dst and terminates it. size must be > 0.
inline void CopyText(char* dst, size_t size, std::string_view src) {
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

template <size_t N>
inline void CopyText(char (&dst)[N], std::string_view src) {
  CopyText(dst, N, src);
}

// The text of a fixed field up to its terminator (or its whole size if none).
template <size_t N>
inline std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

}  // namespace velmo
