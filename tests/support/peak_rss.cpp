// peak_rss OUT PROG ARGS...: runs PROG with ARGS (standard streams as they
// are) and writes its exit status and peak resident memory in KB to the
// file OUT, as "status kb". A test cannot measure a child of its own: a
// forked child starts out holding the test's own pages and keeps their
// count as its peak across exec. This small process's children start small.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int ws = 0;
  rusage ru{};
  if (wait4(pid, &ws, 0, &ru) != pid) return 2;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 2;
  std::fprintf(out, "%d %ld\n", WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws), ru.ru_maxrss);
  return std::fclose(out) == 0 ? 0 : 2;
}
