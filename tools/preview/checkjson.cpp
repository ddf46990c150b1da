// The check's problems as JSON lines, for editors and pipelines: one object a
// line, the same problems in the same order as the plain listing.
#include <cstdio>
#include <string>

#include "preview.h"

// The length of the UTF-8 sequence at s[i] (1 to 4), or 0 when the bytes
// there are not one (a stray continuation, an overlong form, a surrogate, past U+10FFFF).
static size_t utf8Length(const std::string& s, size_t i) {
  unsigned char c = (unsigned char)s[i];
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t code = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    unsigned char d = (unsigned char)s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    code = code << 6 | (d & 0x3F);
  }
  static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// `text` as a JSON string, quotes included.
static std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    size_t n = utf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
      i++;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}

std::string problemJson(const char* path, const CheckProblem& problem) {
  std::string line = problem.line ? std::to_string(problem.line) : "null";
  return "{\"file\": " + jsonString(path) + ", \"line\": " + line + ", \"text\": " +
         jsonString((problem.warning ? "warning: " : "") + problem.text) +
         ", \"warning\": " + (problem.warning ? "true" : "false") + "}";
}
