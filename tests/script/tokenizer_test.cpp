// The tokenizer: script text in, normalised statements out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"
#include "support.h"

// Runs script text through tokenizeScript and compares the statements it hands to its callback
// with the expected list. The callback receives nothing but the text, so recordStatement gathers
// the statements in this shared vector; tokenize empties it before a run and returns a copy
// afterwards. Later tests probe what carries over between scripts and how statements at and above
// the length limit are treated.
static std::vector<std::string> seen;  // statements handed on, in order

// The push builds a std::string, so the list keeps its own copy of the text. It copies up to the
// first zero byte.
static int recordStatement(const char* text) {
  seen.push_back(text);
  return 0;
}

static std::vector<std::string> tokenize(const std::string& script) {
  seen.clear();
  // The length is passed along, so a zero byte inside the script doesn't end it.
  tokenizeScript((const unsigned char*)script.data(), (uint32_t)script.size(), recordStatement);
  return seen;
}

struct TokenizerCase {
  std::string script;
  std::vector<std::string> statements;
};

TEST(Tokenizer, NormalisesStatements) {
  // A ";" ends a statement even inside quotes, but the quote stays open: after 'a b the following
  // "set x=1" is copied without spaces around its "=". In the last row the 23 bytes include a
  // zero, and the recorded statement stops there although the tokenizer goes on to "script".
  const TokenizerCase cases[] = {
      {"set scrX = 1024;", {"set scrX = 1024"}},
      {"set scrY=768;   # height\nset scrX = 1;", {"set scrY = 768", "set scrX = 1"}},
      {"set music = 'data/music.mp3';", {"set music = 'data/music.mp3'"}},
      {"episode 1;", {"episode 1"}},
      {"texture intro = LoadAVI('data/intro.avi');", {"texture intro = LoadAVI( 'data/intro.avi' )"}},
      {"texture logo=LoadPNG( 'data/logo.png' );", {"texture logo = LoadPNG( 'data/logo.png' )"}},
      {"texture bare = LoadPNG(data/bare.png);", {"texture bare = LoadPNG( data/bare.png )"}},
      {"script;", {"script"}},
      // whitespace: a space before ";" stays, leading whitespace goes, runs collapse
      {"set scrX = 800 ;", {"set scrX = 800 "}},
      {"set scrX = 800 # note\n;", {"set scrX = 800 "}},
      {"  \t\r\n  script ;", {"script "}},
      {"set\tscrX\r\n=\n800;set  scrY =\t\t600;", {"set scrX = 800", "set scrY = 600"}},
      {"texture a =\r\n  LoadPNG(\r\n 'p.png'\r\n);", {"texture a = LoadPNG( 'p.png' )"}},
      // punctuation
      {"x=(y);", {"x = ( y )"}},
      {"f(a,b);", {"f( a,b )"}},
      {"f();", {"f( )"}},
      {"a==b;", {"a = = b"}},
      // "=" or ")" first: the space before it depends on how the last statement ended
      {"a=1;=b;", {"a = 1", " = b"}},
      {"a=1 ;=b;", {"a = 1 ", "= b"}},
      {"a=;)b;", {"a = ", ")b"}},
      // empty statements are handed on as well
      {";;", {"", ""}},
      // nothing is handed on without a ";"
      {"", {}},
      {"# only a comment; really\n", {}},
      {"script", {}},
      {"script;episode 1", {"script"}},
      // quotes
      {"set music = 'a;b';", {"set music = 'a", "b'"}},
      {"set music = 'x#y';", {"set music = 'x#y'"}},
      {"# it's a comment\nset a = b;", {"set a = b"}},
      {"set music = 'my  (song)=\n.mp3';", {"set music = 'my  (song)=\n.mp3'"}},
      {"set music = 'a b  # c\n;set x=1;", {"set music = 'a b  # c\n", "set x=1"}},
      // other bytes are ordinary characters
      {"set music = caf\xc3\xa9.mp3;", {"set music = caf\xc3\xa9.mp3"}},
      {std::string("set music = a\0b;script;", 23), {"set music = a", "script"}},
  };
  for (const TokenizerCase& c : cases) {
    EXPECT_EQ(tokenize(c.script), c.statements) << "script: " << c.script;
  }
}

TEST(Tokenizer, StartsEveryScriptFresh) {
  // This script ends without a ";", so its text is never handed on. It must not turn up in front
  // of the next script's first statement.
  tokenize("set music = 'open");
  EXPECT_EQ(tokenize("x = 1;"), std::vector<std::string>{"x = 1"});
}

TEST(Tokenizer, TakesStatementsUpToTheBufferSize) {
  // 10239 characters are the longest statement accepted; one more is refused in the next test.
  std::string longest(10239, 'x');
  std::vector<std::string> got;
  std::string out = captureStdout([&] { got = tokenize(longest + ";script;"); });
  EXPECT_EQ(out, "");
  // Stops the test here if a statement is absent, before the elements are indexed.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], longest);
  EXPECT_EQ(got[1], "script");
}

// Runs under the sanitizer build as well: nothing may be written past the buffer.
TEST(Tokenizer, RefusesOverlongStatementsAndGoesOn) {
  // The rest of a refused statement is still read by the normal rules: the closing quote counts,
  // and the ";" in the comment doesn't end it.
  std::string quoted = "set music = '" + std::string(20000, 'x') + "'";
  // The limit applies to the normalised text: each "=" becomes "= ", and one space goes before the
  // first, so 2 * 5120 + 1 is 10241.
  std::string equals(5120, '=');  // with the inserted spaces: 10241 characters
  std::string equalsHead;
  // The message quotes the first 32 characters, here 16 times " =". For the quoted statement they
  // are 13 characters up to the quote and 19 x.
  for (int i = 0; i < 16; i++) equalsHead += " =";
  std::vector<std::string> got;
  std::string out = captureStdout([&] {
    got = tokenize(quoted + " # a comment; not the end\n;script;" + std::string(10240, 'y') +
                   ";set x\n=1;" + equals + ";b;");
  });
  const std::string refused =
      "Statement longer than 10239 characters in data/demo.script skipped: ";
  EXPECT_EQ(out, refused + "set music = 'xxxxxxxxxxxxxxxxxxx...\n" + refused +
                     std::string(32, 'y') + "...\n" + refused + equalsHead + "...\n");
  // Each refused statement is followed by a short one that must come through whole, with no
  // remains of its predecessor.
  EXPECT_EQ(got, (std::vector<std::string>{"script", "set x = 1", "b"}));
}
