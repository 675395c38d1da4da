#include <gtest/gtest.h>

#include "actions/uHttpClient.h"

using namespace vc;

TEST(RequestLog, MethodTargetHeadersAndBody) {
  const std::string head = "POST /api/items?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: */*\r\n"
                           "Content-Length: 7\r\n\r\n";
  EXPECT_EQ(FormatRequestLog(head, "{\"a\":1}", {}, false),
            "POST /api/items?x=***\r\nHost: 127.0.0.1:8080\r\nAccept: */*\r\n"
            "Content-Length: 7\r\n\r\n{\"a\":1}");
  EXPECT_EQ(FormatRequestLog("GET / HTTP/1.1\r\nHost: h\r\n\r\n", "", {}, false),
            "GET /\r\nHost: h\r\n\r\n");
}

TEST(RequestLog, SecretsAreMasked) {
  struct Caso {
    const char* linha;
    const char* esperado;
  };
  const Caso casos[] = {
      {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
      {"authorization: abc", "authorization: ***"},
      {"Proxy-Authorization: Basic dTpw", "Proxy-Authorization: Basic ***"},
      {"X-Api-Key: k123", "X-Api-Key: ***"},
      {"X-Auth-Token: t", "X-Auth-Token: ***"},
      {"Client-Secret: s", "Client-Secret: ***"},
      {"X-Password: p", "X-Password: ***"},
      {"Content-Encoding: utf-8", "Content-Encoding: utf-8"},
  };
  for (const auto& c : casos) {
    const std::string head = std::string("GET /x HTTP/1.1\r\n") + c.linha + "\r\n\r\n";
    EXPECT_EQ(FormatRequestLog(head, "", {}, false),
              std::string("GET /x\r\n") + c.esperado + "\r\n\r\n")
        << c.linha;
  }
}

TEST(RequestLog, GivenSecretMaskedEverywhereAndBodyMaskable) {
  const std::string head = "POST /t?token=s3cr3t HTTP/1.1\r\nX-Echo: s3cr3t\r\n\r\n";
  EXPECT_EQ(FormatRequestLog(head, "user=a&pass=s3cr3t", {"s3cr3t"}, false),
            "POST /t?token=***\r\nX-Echo: ***\r\n\r\nuser=a&pass=***");
  EXPECT_EQ(FormatRequestLog(head, "user=a&pass=b", {}, true),
            "POST /t?token=***\r\nX-Echo: s3cr3t\r\n\r\n***");
}
