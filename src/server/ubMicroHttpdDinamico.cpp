// libmicrohttpd loaded on first use (base/uPonteBiblioteca.h): only the server face maps it
// and the TLS libraries it pulls in; a run of one process never does.

#include <sys/socket.h>

#include <cstdarg>
#include <cstdint>

#include <microhttpd.h>

#include "base/uPonteBiblioteca.h"

namespace vc {
namespace {

TLazyLibrary& Mhd() {
  static TLazyLibrary biblioteca({"libmicrohttpd.so.12"});
  return biblioteca;
}

} // namespace
} // namespace vc

using vc::Mhd;

extern "C" {

VC_PONTE(Mhd(), enum MHD_Result, MHD_add_response_header,
         (struct MHD_Response * a, const char* b, const char* c), (a, b, c))
VC_PONTE(Mhd(), struct MHD_Response*, MHD_create_response_from_buffer,
         (size_t a, void* b, enum MHD_ResponseMemoryMode c), (a, b, c))
VC_PONTE(Mhd(), void, MHD_destroy_response, (struct MHD_Response * a), (a))
VC_PONTE(Mhd(), int, MHD_get_connection_values,
         (struct MHD_Connection * a, enum MHD_ValueKind b, MHD_KeyValueIterator c, void* d),
         (a, b, c, d))
VC_PONTE(Mhd(), enum MHD_Result, MHD_is_feature_supported, (enum MHD_FEATURE a), (a))
VC_PONTE(Mhd(), const char*, MHD_lookup_connection_value,
         (struct MHD_Connection * a, enum MHD_ValueKind b, const char* c), (a, b, c))
VC_PONTE(Mhd(), enum MHD_Result, MHD_queue_response,
         (struct MHD_Connection * a, unsigned int b, struct MHD_Response* c), (a, b, c))
VC_PONTE(Mhd(), MHD_socket, MHD_quiesce_daemon, (struct MHD_Daemon * a), (a))
VC_PONTE(Mhd(), void, MHD_resume_connection, (struct MHD_Connection * a), (a))
VC_PONTE(Mhd(), void, MHD_stop_daemon, (struct MHD_Daemon * a), (a))
VC_PONTE(Mhd(), void, MHD_suspend_connection, (struct MHD_Connection * a), (a))
VC_PONTE(Mhd(), struct MHD_Daemon*, MHD_start_daemon_va,
         (unsigned int a, uint16_t b, MHD_AcceptPolicyCallback c, void* d,
          MHD_AccessHandlerCallback e, void* f, va_list g),
         (a, b, c, d, e, f, g))

// The options of the variadic start go on as the library's va_list form.
__attribute__((visibility("hidden"))) struct MHD_Daemon*
MHD_start_daemon(unsigned int a, uint16_t b, MHD_AcceptPolicyCallback c, void* d,
                 MHD_AccessHandlerCallback e, void* f, ...) {
  va_list opcoes;
  va_start(opcoes, f);
  struct MHD_Daemon* r = MHD_start_daemon_va(a, b, c, d, e, f, opcoes);
  va_end(opcoes);
  return r;
}

// The information asked here (a client's address, the bound port) takes no argument after
// its kind; none is passed on.
__attribute__((visibility("hidden"))) const union MHD_ConnectionInfo*
MHD_get_connection_info(struct MHD_Connection* a, enum MHD_ConnectionInfoType b, ...) {
  using TFuncao =
      const union MHD_ConnectionInfo* (*)(struct MHD_Connection*, enum MHD_ConnectionInfoType, ...);
  static const auto funcao = reinterpret_cast<TFuncao>(Mhd().Resolver("MHD_get_connection_info"));
  return funcao(a, b);
}

__attribute__((visibility("hidden"))) const union MHD_DaemonInfo*
MHD_get_daemon_info(struct MHD_Daemon* a, enum MHD_DaemonInfoType b, ...) {
  using TFuncao = const union MHD_DaemonInfo* (*)(struct MHD_Daemon*, enum MHD_DaemonInfoType, ...);
  static const auto funcao = reinterpret_cast<TFuncao>(Mhd().Resolver("MHD_get_daemon_info"));
  return funcao(a, b);
}

} // extern "C"
