// libcurl, loaded when the first request is made rather than when the
// program starts. libcurl brings some twenty libraries of its own (TLS,
// Kerberos, LDAP, SSH...); linked into the program they would all be mapped
// and relocated before main(), and the desktop program's login window would
// wait for them.
#pragma once

#include <curl/curl.h>

namespace smevo::gateway {

// The libcurl functions the transport uses. Variadic ones are called with
// the same arguments as the functions themselves.
struct CurlLibrary {
  decltype(&::curl_global_init) globalInit;
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_setopt) easySetopt;
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_reset) easyReset;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
};

// The library, loaded and curl_global_init'ed on the first call (safe from
// any thread; it stays loaded until the process ends). Throws
// std::runtime_error when it cannot be loaded or initialised.
const CurlLibrary& Curl();

} // namespace smevo::gateway
