/*
 * Passes on a terminated copy, cut first because the system refuses longer names.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <string>

namespace vakro::platform {

void name_current_thread(std::string_view name) {
  const std::string cut(name.substr(0, 15));
  (void)pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace vakro::platform
