/*
 * Runs a callable on a new pthread with a stack of kWorkerStackBytes and blocks until it has
 * ended. The job record sits on the caller's stack, which works because the join comes before the
 * function returns.
 */
#include "merge/worker_thread.h"

#include <pthread.h>

#include "base/os_error.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

namespace {

struct ThreadJob {
  const std::function<void()>* body;
  bool panicked = false;
};

void* thread_main(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  // An exception must not leave a pthread start routine, so it becomes a flag that the caller
  // reads after the join.
  try {
    (*job->body)();
  } catch (...) {
    // The detail is dropped: the command answers with its fixed panic text.
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> run_joined_thread(const std::function<void()>& body, bool& panicked) {
  pthread_attr_t attributes;
  int rc = pthread_attr_init(&attributes);
  if (rc != 0) return errors::failed_to_spawn_thread(os_error_text(rc));
  rc = pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  ThreadJob job{&body};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attributes, thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return errors::failed_to_spawn_thread(os_error_text(rc));
  pthread_join(thread, nullptr);
  panicked = job.panicked;
  return std::nullopt;
}

}  // namespace vexmar::merge
