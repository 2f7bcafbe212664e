/*
 * Starts a helper program and hands the waiting to a detached thread, so the caller learns just
 * whether the start worked. The helper's exit status is dropped: one that starts and then fails
 * still counts as started.
 */
#include "commands/process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "base/os_error.h"

extern char** environ;

namespace vexmar::commands {

Status start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The array borrows the strings' buffers, which must stay alive until posix_spawnp returns. The
  // program's name is also the first argument, and the null pointer ends the list.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper's chatter must not mix with our own standard output (vexmar-invoke answers
  // on it); its error output stays visible.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  pid_t pid = 0;
  int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (error != 0) return fail(os_error_text(error));

  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the helper ends, so that case tries again; any other
    // failure ends the thread.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok_status();
}

}  // namespace vexmar::commands
