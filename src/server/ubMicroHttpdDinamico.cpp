// libmicrohttpd loaded on first use (base/uPonteBiblioteca.h): only the server face maps it
// and the TLS libraries it pulls in; a run of one process never does.

#include <sys/socket.h>

#include <cstdarg>
#include <cstdint>

#include <microhttpd.h>

#include "base/uPonteBiblioteca.h"

VC_BIBLIOTECA(Mhd, "libmicrohttpd.so.12")

extern "C" {

VC_PONTE(Mhd(), enum MHD_Result, MHD_add_response_header,
         (struct MHD_Response * A1, const char* A2, const char* A3), (A1, A2, A3))
VC_PONTE(Mhd(), struct MHD_Response*, MHD_create_response_from_buffer,
         (size_t A1, void* A2, enum MHD_ResponseMemoryMode A3), (A1, A2, A3))
VC_PONTE(Mhd(), void, MHD_destroy_response, (struct MHD_Response * A1), (A1))
VC_PONTE(Mhd(), int, MHD_get_connection_values,
         (struct MHD_Connection * A1, enum MHD_ValueKind A2, MHD_KeyValueIterator A3, void* A4),
         (A1, A2, A3, A4))
VC_PONTE(Mhd(), enum MHD_Result, MHD_is_feature_supported, (enum MHD_FEATURE A1), (A1))
VC_PONTE(Mhd(), const char*, MHD_lookup_connection_value,
         (struct MHD_Connection * A1, enum MHD_ValueKind A2, const char* A3), (A1, A2, A3))
VC_PONTE(Mhd(), enum MHD_Result, MHD_queue_response,
         (struct MHD_Connection * A1, unsigned int A2, struct MHD_Response* A3), (A1, A2, A3))
VC_PONTE(Mhd(), MHD_socket, MHD_quiesce_daemon, (struct MHD_Daemon * A1), (A1))
VC_PONTE(Mhd(), void, MHD_resume_connection, (struct MHD_Connection * A1), (A1))
VC_PONTE(Mhd(), void, MHD_stop_daemon, (struct MHD_Daemon * A1), (A1))
VC_PONTE(Mhd(), void, MHD_suspend_connection, (struct MHD_Connection * A1), (A1))
VC_PONTE(Mhd(), struct MHD_Daemon*, MHD_start_daemon_va,
         (unsigned int A1, uint16_t A2, MHD_AcceptPolicyCallback A3, void* A4,
          MHD_AccessHandlerCallback A5, void* A6, va_list A7),
         (A1, A2, A3, A4, A5, A6, A7))

// The options of the variadic start go on as the library's va_list form.
__attribute__((visibility("hidden"))) struct MHD_Daemon*
MHD_start_daemon(unsigned int A1, uint16_t A2, MHD_AcceptPolicyCallback A3, void* A4,
                 MHD_AccessHandlerCallback A5, void* A6, ...) {
  va_list opcoes;
  va_start(opcoes, A6);
  struct MHD_Daemon* r = MHD_start_daemon_va(A1, A2, A3, A4, A5, A6, opcoes);
  va_end(opcoes);
  return r;
}

// The information asked here (a client's address, the bound port) takes no argument after
// its kind; none is passed on.
__attribute__((visibility("hidden"))) const union MHD_ConnectionInfo*
MHD_get_connection_info(struct MHD_Connection* A1, enum MHD_ConnectionInfoType A2, ...) {
  using TFuncao =
      const union MHD_ConnectionInfo* (*)(struct MHD_Connection*, enum MHD_ConnectionInfoType, ...);
  static const auto KFuncao = reinterpret_cast<TFuncao>(Mhd().Resolver("MHD_get_connection_info"));
  return KFuncao(A1, A2);
}

__attribute__((visibility("hidden"))) const union MHD_DaemonInfo*
MHD_get_daemon_info(struct MHD_Daemon* A1, enum MHD_DaemonInfoType A2, ...) {
  using TFuncao = const union MHD_DaemonInfo* (*)(struct MHD_Daemon*, enum MHD_DaemonInfoType, ...);
  static const auto KFuncao = reinterpret_cast<TFuncao>(Mhd().Resolver("MHD_get_daemon_info"));
  return KFuncao(A1, A2);
}

} // extern "C"
