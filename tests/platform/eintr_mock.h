// Scripted system calls for the EINTR test: src/platform/fd_io.cpp, built
// into that test with LASMEAN_SYS_MOCK naming this header, calls these in
// place of the system's. Each call plays the next step of a script the test
// sets (interrupted, a short count, the end, a failure) and is recorded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace lasmean::sys_mock {

ssize_t read(int fd, void* dst, std::size_t n);
ssize_t pread(int fd, void* dst, std::size_t n, off_t at);
ssize_t write(int fd, const void* src, std::size_t n);
ssize_t pwrite(int fd, const void* src, std::size_t n, off_t at);
ssize_t writev(int fd, const struct iovec* iov, int n);
int open(const char* path, int flags, mode_t mode);
int openat(int dir_fd, const char* name, int flags, mode_t mode);
int mkostemp(char* tmpl, int flags);
int fstat(int fd, struct stat* st);
int stat(const char* path, struct stat* st);
int mkdir(const char* path, mode_t mode);
int close(int fd);

}  // namespace lasmean::sys_mock

#define LASMEAN_SYS(name) ::lasmean::sys_mock::name
