#include "gateway/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace smevo::gateway {
namespace {

template <class F> void Bind(void* lib, const char* name, F& target) {
  void* symbol = ::dlsym(lib, name);
  if (!symbol) throw std::runtime_error(std::string("libcurl lacks ") + name);
  target = reinterpret_cast<F>(symbol);
}

CurlLibrary Load() {
  // The library's ABI name; the development link name as a fallback.
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!lib) lib = ::dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    throw std::runtime_error(std::string("libcurl could not be loaded: ") + (why ? why : "libcurl.so.4"));
  }
  CurlLibrary api{};
  Bind(lib, "curl_global_init", api.globalInit);
  Bind(lib, "curl_easy_init", api.easyInit);
  Bind(lib, "curl_easy_setopt", api.easySetopt);
  Bind(lib, "curl_easy_perform", api.easyPerform);
  Bind(lib, "curl_easy_getinfo", api.easyGetinfo);
  Bind(lib, "curl_easy_reset", api.easyReset);
  Bind(lib, "curl_easy_cleanup", api.easyCleanup);
  Bind(lib, "curl_easy_strerror", api.easyStrerror);
  Bind(lib, "curl_slist_append", api.slistAppend);
  Bind(lib, "curl_slist_free_all", api.slistFreeAll);
  if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    throw std::runtime_error("libcurl could not be initialised");
  return api; // the handle is never closed: easy handles live until their threads end
}

} // namespace

const CurlLibrary& Curl() {
  static std::once_flag once;
  static CurlLibrary api;
  std::call_once(once, [] { api = Load(); }); // a throw leaves it for the next call
  return api;
}

} // namespace smevo::gateway
