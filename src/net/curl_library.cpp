/*
 * Loads libcurl at run time and fills a table with its functions. The first call to curl_library
 * does the work inside a static's initialiser, which C++ runs once even when several threads
 * arrive together; later calls return the same table. A failure is kept in the table too, so
 * loading is not tried again.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

#include <fmt/format.h>

namespace vakro::net {

const CurlLibrary& curl_library() {
  // Never closed: its libraries cannot be unloaded safely.
  static const CurlLibrary opened = [] {
    CurlLibrary l;
    // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a later request.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      l.failure = fmt::format("secure connections are unavailable: {}", why != nullptr ? why : "no libcurl");
      return l;
    }
    // Records the first missing function and leaves later ones unreported, so `failure` names one
    // cause.
    const auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      if (function == nullptr && l.failure.empty())
        l.failure = fmt::format("secure connections are unavailable: libcurl has no {}", name);
    };
    // Kept out of the table because it is called once, here.
    decltype(&curl_global_init) global_init = nullptr;
    find(global_init, "curl_global_init");
    find(l.easy_init, "curl_easy_init");
    find(l.easy_setopt, "curl_easy_setopt");
    find(l.easy_getinfo, "curl_easy_getinfo");
    find(l.easy_perform, "curl_easy_perform");
    find(l.easy_reset, "curl_easy_reset");
    find(l.easy_cleanup, "curl_easy_cleanup");
    find(l.easy_strerror, "curl_easy_strerror");
    find(l.share_init, "curl_share_init");
    find(l.share_setopt, "curl_share_setopt");
    find(l.share_cleanup, "curl_share_cleanup");
    find(l.slist_append, "curl_slist_append");
    find(l.slist_free_all, "curl_slist_free_all");
    find(l.url, "curl_url");
    find(l.url_set, "curl_url_set");
    find(l.url_get, "curl_url_get");
    find(l.url_cleanup, "curl_url_cleanup");
    find(l.url_strerror, "curl_url_strerror");
    find(l.free, "curl_free");
    // Skipped when a function is missing, as global_init itself may then be null.
    if (l.ok()) (void)global_init(CURL_GLOBAL_DEFAULT);
    return l;
  }();
  return opened;
}

}  // namespace vakro::net
