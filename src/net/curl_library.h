#pragma once
// libcurl, opened at the first request instead of being linked into the
// program: the window's first frame needs none of it, and it brings some
// thirty libraries of its own (TLS, HTTP/2, Kerberos, LDAP, SSH) whose
// loading was most of the time before main(). Opened and initialised once,
// then kept for the process; where it cannot be opened, every request fails
// with the reason. The functions below are libcurl's own. Any thread.
#include <curl/curl.h>

#include <string>

namespace vakro::net {

struct CurlLibrary {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_strerror) url_strerror = nullptr;
  decltype(&curl_free) free = nullptr;
  // Why libcurl cannot be used; empty when it can.
  std::string failure;

  [[nodiscard]] bool ok() const { return failure.empty(); }
};

// Opens and initialises libcurl on the first call.
[[nodiscard]] const CurlLibrary& curl_library();

}  // namespace vakro::net
