// What the Wayland harness and the start-up benchmark share of a client's connection: owners of its
// proxies, each ended with its protocol's destructor, and a file in memory, mapped, where the
// compositor copies a frame.
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace e2e::wayland {

template <auto destroy>
struct Destroy {
  template <class T>
  void operator()(T* proxy) const {
    destroy(proxy);
  }
};
template <class T, auto destroy>
using Owned = std::unique_ptr<T, Destroy<destroy>>;
// For the proxies of a protocol without a destructor request.
inline void DestroyProxy(void* proxy) {
  wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
}

class SharedMemory {
 public:
  // Empty (no data) when the system gives no such file or mapping.
  SharedMemory(const char* name, std::size_t size) : size_(size) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0) return;
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (data != MAP_FAILED) data_ = static_cast<const unsigned char*>(data);
  }
  ~SharedMemory() {
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
    if (fd_ >= 0) close(fd_);
  }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  int fd() const { return fd_; }
  const unsigned char* data() const { return data_; }
  std::string_view bytes() const {
    return data_ ? std::string_view(reinterpret_cast<const char*>(data_), size_) : "";
  }

 private:
  std::size_t size_;
  int fd_ = -1;
  const unsigned char* data_ = nullptr;
};

}  // namespace e2e::wayland
