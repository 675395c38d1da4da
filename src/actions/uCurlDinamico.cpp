// libcurl loaded on first use (uPonteBiblioteca.h): a run whose actions send nothing over
// the network never maps libcurl and the twenty-odd libraries it pulls in.

#define CURL_DISABLE_TYPECHECK // the variadic functions are defined here, not called
#include <curl/curl.h>

#include <cstdarg>

#include "base/uPonteBiblioteca.h"

namespace vc {
namespace {

TLazyLibrary& Curl() {
  static TLazyLibrary biblioteca({"libcurl.so.4"});
  return biblioteca;
}

} // namespace
} // namespace vc

using vc::Curl;

extern "C" {

VC_PONTE(Curl(), CURLcode, curl_global_init, (long a), (a))
VC_PONTE(Curl(), CURL*, curl_easy_init, (void), ())
VC_PONTE(Curl(), CURLcode, curl_easy_perform, (CURL * a), (a))
VC_PONTE(Curl(), void, curl_easy_cleanup, (CURL * a), (a))
VC_PONTE(Curl(), const char*, curl_easy_strerror, (CURLcode a), (a))
VC_PONTE(Curl(), char*, curl_easy_escape, (CURL * a, const char* b, int c), (a, b, c))
VC_PONTE(Curl(), void, curl_free, (void* a), (a))
VC_PONTE(Curl(), curl_slist*, curl_slist_append, (curl_slist * a, const char* b), (a, b))
VC_PONTE(Curl(), void, curl_slist_free_all, (curl_slist * a), (a))
VC_PONTE(Curl(), CURLM*, curl_multi_init, (void), ())
VC_PONTE(Curl(), CURLMcode, curl_multi_cleanup, (CURLM * a), (a))
VC_PONTE(Curl(), CURLMcode, curl_multi_add_handle, (CURLM * a, CURL* b), (a, b))
VC_PONTE(Curl(), CURLMcode, curl_multi_remove_handle, (CURLM * a, CURL* b), (a, b))
VC_PONTE(Curl(), CURLMcode, curl_multi_perform, (CURLM * a, int* b), (a, b))
VC_PONTE(Curl(), CURLMsg*, curl_multi_info_read, (CURLM * a, int* b), (a, b))
VC_PONTE(Curl(), CURLMcode, curl_multi_poll,
         (CURLM * a, curl_waitfd b[], unsigned int c, int d, int* e), (a, b, c, d, e))
VC_PONTE(Curl(), CURLU*, curl_url, (void), ())
VC_PONTE(Curl(), void, curl_url_cleanup, (CURLU * a), (a))
VC_PONTE(Curl(), CURLUcode, curl_url_get, (CURLU * a, CURLUPart b, char** c, unsigned int d),
         (a, b, c, d))
VC_PONTE(Curl(), CURLUcode, curl_url_set, (CURLU * a, CURLUPart b, const char* c, unsigned int d),
         (a, b, c, d))

// The two variadic functions take one value after the option; its kind follows from the
// option's number, as libcurl itself reads it.
__attribute__((visibility("hidden"))) CURLcode curl_easy_setopt(CURL* a, CURLoption b, ...) {
  using TFuncao = CURLcode (*)(CURL*, CURLoption, ...);
  static const auto funcao = reinterpret_cast<TFuncao>(Curl().Resolver("curl_easy_setopt"));
  va_list valores;
  va_start(valores, b);
  CURLcode r;
  if (b < CURLOPTTYPE_OBJECTPOINT) {
    r = funcao(a, b, va_arg(valores, long));
  } else if (b >= CURLOPTTYPE_OFF_T && b < CURLOPTTYPE_BLOB) {
    r = funcao(a, b, va_arg(valores, curl_off_t));
  } else {
    r = funcao(a, b, va_arg(valores, void*)); // data, text, list, callback or blob pointer
  }
  va_end(valores);
  return r;
}

__attribute__((visibility("hidden"))) CURLcode curl_easy_getinfo(CURL* a, CURLINFO b, ...) {
  using TFuncao = CURLcode (*)(CURL*, CURLINFO, ...);
  static const auto funcao = reinterpret_cast<TFuncao>(Curl().Resolver("curl_easy_getinfo"));
  va_list valores;
  va_start(valores, b);
  const CURLcode r = funcao(a, b, va_arg(valores, void*)); // where the answer goes
  va_end(valores);
  return r;
}

} // extern "C"
