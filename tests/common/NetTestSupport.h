#pragma once
// An in-process HTTP(S) server for the network tests (cpp-httplib on 127.0.0.1, a free
// port, its own thread). Records every request it receives.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vc::test {

struct TRecordedRequest {
  std::string Method;
  std::string Path; // with the query, as received
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;
  // Every value of a header (names compared without case).
  std::vector<std::string> HeaderValues(const std::string& ANome) const;
  std::string Header(const std::string& ANome) const; // the first value or ""
};

class TTestHttpServer {
public:
  // Plain HTTP; with ACertFile/AKeyFile, HTTPS.
  TTestHttpServer();
  TTestHttpServer(const std::string& ACertFile, const std::string& AKeyFile);
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Registers a handler for GET and POST of APath (before Start).
  void On(const std::string& APath, THandler AHandler);
  // Binds and starts serving; returns the base address "http(s)://127.0.0.1:PORT".
  std::string Start();
  int Port() const { return FPort; }
  std::vector<TRecordedRequest> Requests() const;
  TRecordedRequest LastRequest() const;
  // True once Stop began: slow handlers poll it to end early.
  bool Stopping() const { return FStopping; }
  void Stop();

private:
  std::unique_ptr<httplib::Server> FServer;
  bool FTls = false;
  std::thread FThread;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  mutable std::mutex FMutex;
  std::vector<TRecordedRequest> FRequests;
};

// A port on 127.0.0.1 that nothing listens on (bound and released at once).
int ClosedPort();

} // namespace vc::test
