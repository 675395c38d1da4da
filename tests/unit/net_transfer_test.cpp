#include <gtest/gtest.h>

#include "actions/uFtpClient.h"
#include "actions/uS3Client.h"

using namespace vc;

TEST(SplitHostPort, HostAndOptionalPort) {
  struct Caso {
    const char* texto;
    const char* host;
    int porta;
  };
  const Caso casos[] = {
      {"ftp.exemplo.com", "ftp.exemplo.com", 0},
      {"ftp.exemplo.com:2222", "ftp.exemplo.com", 2222},
      {"10.0.0.1:0", "10.0.0.1", 0},
      {"h:21:x", "h", -1}, // only the first ":" splits; the rest must be a number
  };
  for (const auto& c : casos) {
    std::string host;
    int porta = -7;
    if (c.porta < 0) {
      try {
        SplitHostPort(c.texto, host, porta);
        ADD_FAILURE() << c.texto;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'21:x' não é um valor inteiro válido.");
      }
      continue;
    }
    SplitHostPort(c.texto, host, porta);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(porta, c.porta);
  }
  std::string host;
  int porta;
  EXPECT_THROW(SplitHostPort("h:abc", host, porta), Exception);
  EXPECT_THROW(SplitHostPort("h:", host, porta), Exception);
}

TEST(FtpUrl, PathIsEncodedAndAbsolutePathsKept) {
  EXPECT_EQ(FtpUrl("127.0.0.1", 0, "saida/a b.csv"), "ftp://127.0.0.1:21/saida/a%20b.csv");
  EXPECT_EQ(FtpUrl("h", 2121, "/pub/x?.txt"), "ftp://h:2121/%2fpub/x%3f.txt");
  EXPECT_THROW(FtpUrl("bad host/x", 21, "a"), Exception);
}

TEST(S3ContentType, ByExtension) {
  struct Caso {
    const char* nome;
    const char* tipo;
  };
  const Caso casos[] = {
      {"a.csv", "text/csv"},
      {"A.CSV", "text/csv"},
      {"r.html", "text/html"},
      {"t.txt", "text/plain"},
      {"d.xml", "text/xml"},
      {"m.mp3", "audio/mp3"},
      {"w.wav", "audio/wav"},
      {"b.bmp", "image/bmp"},
      {"g.gif", "image/gif"},
      {"j.jpg", "image/jpeg"},
      {"j.JPEG", "image/jpeg"},
      {"p.png", "image/png"},
      {"t.tiff", "image/tiff"},
      {"v.avi", "video/avi"},
      {"v.mp4", "video/mp4"},
      {"v.mpeg", "video/mpeg"},
      {"d.pdf", "application/pdf"},
      {"a.tar", "application/x-compressed"},
      {"a.rar", "application/x-zip-compressed"},
      {"a.zip", "application/x-zip-compressed"},
      {"a.gzip", "application/x-gzip-compressed"},
      {"a.gz", "application/octet-stream"},
      {"%NOME%", "application/octet-stream"},
      {"x.tar.csv", "text/csv"},
      {"semextensao.", "application/octet-stream"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(S3ContentType(c.nome), c.tipo) << c.nome;
}

TEST(S3Client, ObjectAddresses) {
  TS3Client aws("AK", "SK");
  EXPECT_EQ(aws.ObjectUrl("meu-bucket", "pasta/a b.csv"),
            "https://meu-bucket.s3.amazonaws.com/pasta/a%20b.csv");
  aws.SetRegion("sa-east-1");
  EXPECT_EQ(aws.ObjectUrl("meu-bucket", "x"), "https://meu-bucket.s3.sa-east-1.amazonaws.com/x");
  EXPECT_EQ(aws.ObjectUrl("Bucket.Antigo", "x"),
            "https://s3.sa-east-1.amazonaws.com/Bucket.Antigo/x");
  TS3Client local("AK", "SK");
  local.SetEndpoint("http://127.0.0.1:4569/");
  EXPECT_EQ(local.ObjectUrl("bucket", "ç/x+y.txt"),
            "http://127.0.0.1:4569/bucket/%C3%A7/x%2By.txt");
}
