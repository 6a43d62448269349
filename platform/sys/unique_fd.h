// Ownership of a file descriptor by type: the one owner closes it when it goes, so that no way
// out of a function leaves a descriptor open and none is closed twice.
#pragma once

#include <unistd.h>

#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes fd (-1: none).
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it; -1 when there was none.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes fd. The close's result: 0, or -1 when it
  // failed (the descriptor is gone either way).
  int Reset(int fd = -1) {
    int result = fd_ >= 0 ? close(fd_) : 0;
    fd_ = fd;
    return result;
  }

 private:
  int fd_ = -1;
};
