// Hands work to the main (GTK) thread from any thread; tasks run in the order they were
// posted, so a plugin's events always arrive before its later reply.
#pragma once

#include <functional>

namespace vexmar::shell {

void post_to_main_thread(std::function<void()> task);

}  // namespace vexmar::shell
