/*
 * Maps a whole file read-only into memory for the object's lifetime and unmaps it on destruction.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace korvo::note {

MappedFile::MappedFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot read " + path.string());
  }
  size_ = static_cast<std::size_t>(info.st_size);
  // An empty file is never mapped, so data_ stays null.
  if (size_ > 0) {
    // The mapping stays valid after the descriptor is closed.
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      ::close(fd);
      throw std::runtime_error("cannot map " + path.string());
    }
    data_ = static_cast<const char*>(mapped);
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): munmap takes a plain pointer
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace korvo::note
