// A loaded shared library (dlopen) that closes itself: one owner, moved never copied.
#pragma once

#include <dlfcn.h>

#include <utility>

namespace velmo {

class LibraryHandle {
 public:
  LibraryHandle() = default;
  explicit LibraryHandle(void* handle) : handle_(handle) {}
  ~LibraryHandle() { Close(); }
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  LibraryHandle(LibraryHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  LibraryHandle& operator=(LibraryHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  // Opens `path` with RTLD_NOW | RTLD_LOCAL; false (and closed) when it cannot be loaded.
  bool Open(const char* path) {
    Close();
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
  }
  void Close() {
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
  }
  void* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // The address of `symbol`, or null.
  void* Symbol(const char* symbol) const {
    return handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace velmo
