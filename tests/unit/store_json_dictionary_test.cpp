// Header lists stored as JSON: the form the program writes, hand-written variants and
// damaged text all read to the same dictionary (or error) whichever reading takes them.
#include <gtest/gtest.h>

#include "store/uJsonDictionary.h"

using namespace vc;

// Whitespace and member order do not matter, a repeated key or Key member keeps the later one, a
// missing or null Value reads as empty, a number or boolean reads as its text, and unknown members
// are ignored.
TEST(JsonDictionaryTest, EveryStoredFormReadsToTheSameDictionary) {
  const TJsonDictionary LDois{{"Accept", "application/json"}, {"X-Loja", "12"}};
  struct TCaso {
    std::string Json;
    TJsonDictionary Esperado;
  };
  // The last case feeds the writer's own output back, so DictionaryToJson and DictionaryFromJson
  // round-trip.
  const TCaso LCasos[] = {
      {R"([{"Key":"Accept","Value":"application/json"},{"Key":"X-Loja","Value":"12"}])", LDois},
      {" [ {\"Value\" : \"12\", \"Key\":\"X-Loja\"},\r\n\t{\"Key\":\"Accept\",\"Value\":"
       "\"application/json\"} ] ",
       LDois},
      {"[]", {}},
      {R"([{"Key":"a","Value":"1"},{"Key":"a","Value":"2"}])", {{"a", "2"}}},
      {R"([{"Key":"sem valor"},{"Key":"nulo","Value":null}])", {{"nulo", ""}, {"sem valor", ""}}},
      {R"([{"Key":"n","Value":12},{"Key":"b","Value":true}])", {{"b", "true"}, {"n", "12"}}},
      {R"([{"Key":"aspas \"x\"","Value":"a\\b\u00e9"}])", {{"aspas \"x\"", "a\\b\xc3\xa9"}}},
      {"[{\"Key\":\"Ol\xc3\xa1\",\"Value\":\"S\xc3\xa3o Paulo\"}]",
       {{"Ol\xc3\xa1", "S\xc3\xa3o Paulo"}}},
      {R"([{"Key":"a","Value":"1","Extra":"x"}])", {{"a", "1"}}},
      {R"([{"Key":"a","Key":"b","Value":"1"}])", {{"b", "1"}}},
      {DictionaryToJson(LDois), LDois},
  };
  for (const TCaso& c : LCasos) {
    SCOPED_TRACE(c.Json);
    EXPECT_EQ(DictionaryFromJson(c.Json), c.Esperado);
  }
}

TEST(JsonDictionaryTest, TextThatIsNotAHeaderListIsRefused) {
  // Refused: empty or non-array text, an entry without a string Key, trailing text or comma, an
  // unclosed array, an invalid UTF-8 byte, a raw newline inside a string, and an element that is
  // not an object.
  for (const char* LJson :
       {"", "{}", "[{}]", "[{\"Value\":\"sem chave\"}]", "[{\"Key\":1,\"Value\":\"x\"}]",
        "[{\"Key\":\"a\",\"Value\":\"1\"}] x", "[{\"Key\":\"a\",\"Value\":\"1\"},]",
        "[{\"Key\":\"a\",\"Value\":\"1\"}", "[{\"Key\":\"a\xff\",\"Value\":\"1\"}]",
        "[{\"Key\":\"a\nb\",\"Value\":\"1\"}]", "[\"a\"]"}) {
    SCOPED_TRACE(LJson);
    EXPECT_THROW(DictionaryFromJson(LJson), EJsonDictionary);
  }
}
