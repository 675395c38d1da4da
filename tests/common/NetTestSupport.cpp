/*
 * Implements the recording HTTP server. On wraps each handler so every GET or POST on the path is
 * copied into FRequests, under the mutex, before the handler runs. Start binds a loopback port,
 * serves on a thread and waits until listening; Stop raises FStopping and joins the thread.
 * Requests and LastRequest copy under the same mutex, because handlers run on the server's
 * threads.
 */
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vc::test {

std::vector<std::string> TRecordedRequest::HeaderValues(const std::string& ANome) const {
  std::vector<std::string> r;
  for (const auto& [n, v] : Headers)
    if (strcasecmp(n.c_str(), ANome.c_str()) == 0) r.push_back(v);
  return r;
}

std::string TRecordedRequest::Header(const std::string& ANome) const {
  auto v = HeaderValues(ANome);
  return v.empty() ? std::string() : v.front();
}

TTestHttpServer::TTestHttpServer() : FServer(std::make_unique<httplib::Server>()) {}

TTestHttpServer::TTestHttpServer(const std::string& ACertFile, const std::string& AKeyFile)
    : FServer(std::make_unique<httplib::SSLServer>(ACertFile.c_str(), AKeyFile.c_str())),
      FTls(true) {
  if (!FServer->is_valid()) throw std::runtime_error("test HTTPS server: bad certificate");
}

TTestHttpServer::~TTestHttpServer() { Stop(); }

void TTestHttpServer::On(const std::string& APath, THandler AHandler) {
  // The handler is captured by value so it outlives the caller's argument. Recording comes before
  // AHandler, so a request is on record even if the handler throws or blocks.
  auto gravar = [this, AHandler](const httplib::Request& req, httplib::Response& res) {
    TRecordedRequest r;
    r.Method = req.method;
    r.Path = req.target;
    r.Body = req.body;
    for (const auto& [n, v] : req.headers)
      r.Headers.emplace_back(n, v);
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FRequests.push_back(std::move(r));
    }
    AHandler(req, res);
  };
  FServer->Get(APath, gravar);
  FServer->Post(APath, gravar);
}

std::string TTestHttpServer::Start() {
  FPort = FServer->bind_to_any_port("127.0.0.1");
  if (FPort <= 0) throw std::runtime_error("test HTTP server: cannot bind");
  FThread = std::thread([this] { FServer->listen_after_bind(); });
  // Spins until listen_after_bind reports running, so a request sent right after Start is not
  // refused.
  while (!FServer->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort);
}

std::vector<TRecordedRequest> TTestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRequests;
}

TRecordedRequest TTestHttpServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FRequests.empty()) throw std::runtime_error("test HTTP server: no request received");
  return FRequests.back();
}

void TTestHttpServer::Stop() {
  // Set before stop so slow handlers that poll Stopping() can return while the server shuts down.
  FStopping = true;
  // The joinable check makes Stop do nothing when Start never ran, and again when the destructor
  // calls it a second time.
  if (FThread.joinable()) {
    FServer->stop();
    FThread.join();
  }
}

// Binds port 0 and releases it at once, so nothing listens there afterwards, though another
// process may bind it later.
int ClosedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t n = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    throw std::runtime_error("cannot find a closed port");
  ::close(s);
  return ntohs(a.sin_port);
}

} // namespace vc::test
