// libcurl loaded on first use (uPonteBiblioteca.h): a run whose actions send nothing over
// the network never maps libcurl and the twenty-odd libraries it pulls in.

#define CURL_DISABLE_TYPECHECK // the variadic functions are defined here, not called
#include <curl/curl.h>

#include <cstdarg>

#include "base/uPonteBiblioteca.h"

VC_BIBLIOTECA(Curl, "libcurl.so.4")

extern "C" {

VC_PONTE(Curl(), CURLcode, curl_global_init, (long A1), (A1))
VC_PONTE(Curl(), CURL*, curl_easy_init, (void), ())
VC_PONTE(Curl(), CURLcode, curl_easy_perform, (CURL * A1), (A1))
VC_PONTE(Curl(), void, curl_easy_cleanup, (CURL * A1), (A1))
VC_PONTE(Curl(), const char*, curl_easy_strerror, (CURLcode A1), (A1))
VC_PONTE(Curl(), char*, curl_easy_escape, (CURL * A1, const char* A2, int A3), (A1, A2, A3))
VC_PONTE(Curl(), void, curl_free, (void* A1), (A1))
VC_PONTE(Curl(), curl_slist*, curl_slist_append, (curl_slist * A1, const char* A2), (A1, A2))
VC_PONTE(Curl(), void, curl_slist_free_all, (curl_slist * A1), (A1))
VC_PONTE(Curl(), CURLM*, curl_multi_init, (void), ())
VC_PONTE(Curl(), CURLMcode, curl_multi_cleanup, (CURLM * A1), (A1))
VC_PONTE(Curl(), CURLMcode, curl_multi_add_handle, (CURLM * A1, CURL* A2), (A1, A2))
VC_PONTE(Curl(), CURLMcode, curl_multi_remove_handle, (CURLM * A1, CURL* A2), (A1, A2))
VC_PONTE(Curl(), CURLMcode, curl_multi_perform, (CURLM * A1, int* A2), (A1, A2))
VC_PONTE(Curl(), CURLMsg*, curl_multi_info_read, (CURLM * A1, int* A2), (A1, A2))
VC_PONTE(Curl(), CURLMcode, curl_multi_poll,
         (CURLM * A1, curl_waitfd A2[], unsigned int A3, int A4, int* A5), (A1, A2, A3, A4, A5))
VC_PONTE(Curl(), CURLU*, curl_url, (void), ())
VC_PONTE(Curl(), void, curl_url_cleanup, (CURLU * A1), (A1))
VC_PONTE(Curl(), CURLUcode, curl_url_get, (CURLU * A1, CURLUPart A2, char** A3, unsigned int A4),
         (A1, A2, A3, A4))
VC_PONTE(Curl(), CURLUcode, curl_url_set,
         (CURLU * A1, CURLUPart A2, const char* A3, unsigned int A4), (A1, A2, A3, A4))

// The two variadic functions take one value after the option; its kind follows from the
// option's number, as libcurl itself reads it.
__attribute__((visibility("hidden"))) CURLcode curl_easy_setopt(CURL* A1, CURLoption A2, ...) {
  using TFuncao = CURLcode (*)(CURL*, CURLoption, ...);
  static const auto KFuncao = reinterpret_cast<TFuncao>(Curl().Resolver("curl_easy_setopt"));
  va_list valores;
  va_start(valores, A2);
  // A number (long, or curl_off_t of the same width here) or a pointer (data, text, list,
  // callback or blob).
  static_assert(sizeof(long) == sizeof(curl_off_t));
  const bool numero =
      A2 < CURLOPTTYPE_OBJECTPOINT || (A2 >= CURLOPTTYPE_OFF_T && A2 < CURLOPTTYPE_BLOB);
  CURLcode r;
  if (numero) {
    const curl_off_t valor = va_arg(valores, curl_off_t);
    r = KFuncao(A1, A2, valor);
  } else {
    void* const ponteiro = va_arg(valores, void*);
    r = KFuncao(A1, A2, ponteiro);
  }
  va_end(valores);
  return r;
}

__attribute__((visibility("hidden"))) CURLcode curl_easy_getinfo(CURL* A1, CURLINFO A2, ...) {
  using TFuncao = CURLcode (*)(CURL*, CURLINFO, ...);
  static const auto KFuncao = reinterpret_cast<TFuncao>(Curl().Resolver("curl_easy_getinfo"));
  va_list valores;
  va_start(valores, A2);
  const CURLcode r = KFuncao(A1, A2, va_arg(valores, void*)); // where the answer goes
  va_end(valores);
  return r;
}

} // extern "C"
