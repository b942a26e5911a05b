#include "core/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using lumva::form_urlencoded_decode;
using lumva::form_urlencoded_pairs;
using lumva::parse_url;
using lumva::same_origin;
using lumva::url_origin;

struct OriginCase {
  const char* a;
  const char* b;
  bool same;
};

class SameOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(SameOrigin, ComparesSchemeHostAndPort) {
  const auto& c = GetParam();
  EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " vs " << c.b;
  EXPECT_EQ(same_origin(c.b, c.a), c.same) << "not symmetric: " << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Table, SameOrigin,
                         testing::Values(OriginCase{"https://lumva.app", "https://lumva.app/launch?x=1#y", true},
                                         OriginCase{"https://lumva.app", "https://lumva.app:443/", true},
                                         OriginCase{"https://lumva.app", "https://lumva.app:0443/", true},
                                         OriginCase{"https://lumva.app", "HTTPS://LUMVA.App/pc/connect", true},
                                         OriginCase{"https://lumva.app", "https://user:pw@lumva.app/", true},
                                         OriginCase{"https://lumva.app", "http://lumva.app/", false},
                                         OriginCase{"https://lumva.app", "http://lumva.app:443/", false},
                                         OriginCase{"https://lumva.app", "https://lumva.app:8443/", false},
                                         OriginCase{"https://lumva.app", "https://www.lumva.app/", false},
                                         OriginCase{"https://lumva.app", "https://lumva.app./", false},
                                         OriginCase{"https://lumva.app", "https://lumva.app.evil.test/", false},
                                         OriginCase{"https://lumva.app", "https://lumva.app@evil.test/", false},
                                         // A browser reads the backslash as the end of the host.
                                         OriginCase{"https://lumva.app", "https://evil.test\\@lumva.app/", false},
                                         OriginCase{"https://lumva.app", "https://evil.test/?u=https://lumva.app",
                                                    false},
                                         OriginCase{"https://lumva.app", "wss://lumva.app/", false},
                                         OriginCase{"https://lumva.app", "blob:https://lumva.app/5c1d", true},
                                         OriginCase{"https://lumva.app", "blob:null/5c1d", false},
                                         OriginCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080/launch", true},
                                         OriginCase{"http://127.0.0.1:8080", "http://localhost:8080/launch", false},
                                         OriginCase{"http://127.0.0.1:8080", "http://127.0.0.1:8081/", false},
                                         OriginCase{"http://example.test", "http://example.test:80/", true},
                                         OriginCase{"https://b\xC3\xBC"
                                                    "cher.example",
                                                    "https://XN--BCHER-KVA.example:443/", true},
                                         // Addresses compare as browsers write them out.
                                         OriginCase{"https://[::1]", "https://[0:0::1]:443/", true},
                                         OriginCase{"http://127.0.0.1:8080", "http://0x7f.1:8080/", true},
                                         // Browsers skip any number of slashes after a special scheme.
                                         OriginCase{"https://nohost", "https:///nohost", true},
                                         OriginCase{"https://[::1]", "https://[::1]:443/", true}));

TEST(Origin, UrlsWithoutAnOriginEqualNothing) {
  for (const char* opaque : {"about:blank", "data:text/html,https://lumva.app", "lumva://localhost/index.html",
                             "file:///home/user/index.html", "mailto:someone@lumva.app", "javascript:alert(1)",
                             "https://", "", "lumva.app", "/pc/connect?start=1", "https://lumva.app:99999/"}) {
    EXPECT_FALSE(url_origin(opaque).has_value()) << opaque;
    EXPECT_FALSE(same_origin(opaque, opaque)) << opaque;
  }
  constexpr std::string_view WITH_NUL("https://lumva.app\0.evil.test/", 29);
  EXPECT_FALSE(url_origin(WITH_NUL).has_value());
}

TEST(Origin, DefaultPortsAreFilledIn) {
  auto https = url_origin("https://Lumva.APP/");
  ASSERT_TRUE(https);
  EXPECT_EQ(https->scheme, "https");
  EXPECT_EQ(https->host, "lumva.app");
  EXPECT_EQ(https->port, 443);
  auto http = url_origin("http://lumva.app");
  ASSERT_TRUE(http);
  EXPECT_EQ(http->port, 80);
  auto other = url_origin("http://lumva.app:8080");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->port, 8080);
}

TEST(ParseUrl, KeepsEscapesInPathAndQuery) {
  auto url = parse_url("https://lumva.app/pc/connect?code=A%26B&start=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, "/pc/connect");
  ASSERT_TRUE(url->query);
  EXPECT_EQ(*url->query, "code=A%26B&start=1");

  auto bare = parse_url("https://lumva.app");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path, "/");
  EXPECT_FALSE(bare->query);

  auto empty_query = parse_url("https://lumva.app/pc/connect?");
  ASSERT_TRUE(empty_query);
  ASSERT_TRUE(empty_query->query);
  EXPECT_EQ(*empty_query->query, "");

  EXPECT_FALSE(parse_url("not a url"));
  EXPECT_FALSE(parse_url(""));
}

struct WrittenCase {
  std::string in;
  std::optional<std::string> out;  // none: no URL
};

class WrittenOut : public testing::TestWithParam<WrittenCase> {};

// What the shared browser cases leave out: hosts checked by the rules of
// internationalised domain names, and where IPv6 addresses are shortened.
TEST_P(WrittenOut, LikeABrowser) {
  const auto url = parse_url(GetParam().in);
  if (!GetParam().out) {
    EXPECT_FALSE(url) << GetParam().in << " gave " << lumva::serialize_url(*url);
  } else {
    ASSERT_TRUE(url) << GetParam().in;
    EXPECT_EQ(lumva::serialize_url(*url), *GetParam().out);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenOut,
                         testing::Values(WrittenCase{"http://0x7f.1/", "http://127.0.0.1/"},
                                         WrittenCase{"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
                                         WrittenCase{"http://[0:0:1:0:0:0:2:3]/", "http://[0:0:1::2:3]/"},
                                         // No hyphen rules and no length limits.
                                         WrittenCase{"http://-x.ab--c.example-/", "http://-x.ab--c.example-/"},
                                         WrittenCase{"http://" + std::string(70, 'a') + ".example/",
                                                     "http://" + std::string(70, 'a') + ".example/"},
                                         // A right-to-left label with a left-to-right letter, a joiner out of
                                         // place, and an encoded label that decodes to a control character.
                                         WrittenCase{"http://\xD7\x90"
                                                     "a.example/",
                                                     std::nullopt},
                                         WrittenCase{"http://a\xE2\x80\x8D"
                                                     "b.example/",
                                                     std::nullopt},
                                         WrittenCase{"http://xn--a.example/", std::nullopt},
                                         WrittenCase{"http://xn--bcher-kva.example/",
                                                     "http://xn--bcher-kva.example/"}));

struct DecodeCase {
  std::string in;
  std::string out;
};

class FormDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(FormDecode, DecodesLikeABrowserForm) {
  EXPECT_EQ(form_urlencoded_decode(GetParam().in), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(Table, FormDecode,
                         testing::Values(DecodeCase{"a+b", "a b"}, DecodeCase{"%31", "1"}, DecodeCase{"1+", "1 "},
                                         DecodeCase{"%2B", "+"}, DecodeCase{"%zz%3", "%zz%3"},
                                         DecodeCase{"100%", "100%"}, DecodeCase{"%C3%A4", "\xC3\xA4"},
                                         DecodeCase{"\xC3\xA4", "\xC3\xA4"}, DecodeCase{"%E4x", "\xEF\xBF\xBDx"},
                                         // A cut sequence is one replacement; each byte of a surrogate is one.
                                         DecodeCase{"%F0%9F%98", "\xEF\xBF\xBD"},
                                         DecodeCase{"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                                         DecodeCase{"%FF%C3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                                         DecodeCase{std::string("a%00b"), std::string("a\0b", 3)}));

TEST(FormPairs, SplitsAtAmpersandAndFirstEquals) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(form_urlencoded_pairs(""), Pairs{});
  EXPECT_EQ(form_urlencoded_pairs("&&"), Pairs{});
  EXPECT_EQ(form_urlencoded_pairs("a=1&&b&c=2=3&=x&d="),
            (Pairs{{"a", "1"}, {"b", ""}, {"c", "2=3"}, {"", "x"}, {"d", ""}}));
  EXPECT_EQ(form_urlencoded_pairs("st%61rt=%31&code=A%26B&x+y=1+2"),
            (Pairs{{"start", "1"}, {"code", "A&B"}, {"x y", "1 2"}}));
}

}  // namespace
