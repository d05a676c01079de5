/*
 * Turns JSON text into a JsonValue tree by recursive descent, in one pass with no separate token
 * stage. ParseJson sets a Parser on the source and hands it a local value; Document calls Value,
 * which picks a reader by the next byte, and Object and Array call Value again for their contents.
 * The readers share one position, pos_, and leave it just past what they have consumed. A reader
 * that fails returns false, its callers pass that straight up, and Error turns the recorded fault
 * into a line and column.
 */
#include "JsonReader.h"

#include <charconv>

namespace kavro::sim {
namespace {

// Nesting deeper than this is refused rather than recursed into.
constexpr int kMaxDepth = 32;

// One Parser serves one parse: position and fault are not reset. It holds the source by reference,
// so that string must outlive it.
class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  bool Document(JsonValue* out) {
    SkipBlanks();
    if (!Value(out, 0)) return false;
    SkipBlanks();
    // Only blanks may follow the value: {} x fails at the x instead of being read as an empty
    // object.
    if (pos_ != s_.size()) return Fail("text after the end of the document");
    return true;
  }

  std::string Error() const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < failPos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what_;
  }

 private:
  // Keeps the first fault only, at the place where pos_ stands during the call, so a reader must
  // call this before it moves on.
  bool Fail(const std::string& what) {
    if (what_.empty()) {
      what_ = what;
      failPos_ = pos_;
    }
    return false;
  }

  void SkipBlanks() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Checks no further than the word itself: of truex it takes true, and the x is left for the
  // caller to refuse.
  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(pos_, n, word) != 0) return Fail("unknown word");
    pos_ += n;
    return true;
  }

  // The outermost value has depth 0 and a container passes depth + 1 to its contents, so a value
  // at depth 32 is read and one at 33 refused. This bounds the stack the recursion uses.
  bool Value(JsonValue* v, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    if (pos_ >= s_.size()) return Fail("value expected");
    char c = s_[pos_];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v->kind = JsonValue::Kind::Text;
      return Text(&v->text);
    }
    if (c == 't' || c == 'f') {
      v->kind = JsonValue::Kind::Boolean;
      v->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      v->kind = JsonValue::Kind::Null;
      return Literal("null");
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      v->kind = JsonValue::Kind::Number;
      return Number(&v->number);
    }
    return Fail("value expected");
  }

  bool Object(JsonValue* v, int depth) {
    v->kind = JsonValue::Kind::Object;
    ++pos_;
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("key expected");
      std::string key;
      if (!Text(&key)) return false;
      for (const auto& m : v->members)
        if (m.first == key) return Fail("key \"" + key + "\" given twice");
      SkipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("':' expected");
      ++pos_;
      SkipBlanks();
      JsonValue item;
      if (!Value(&item, depth + 1)) return false;
      v->members.emplace_back(std::move(key), std::move(item));
      SkipBlanks();
      // A comma leads back to a key, not to the closing brace, so {"a":1,} fails with "key
      // expected".
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("',' or '}' expected");
    }
  }

  bool Array(JsonValue* v, int depth) {
    v->kind = JsonValue::Kind::Array;
    ++pos_;
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      JsonValue item;
      if (!Value(&item, depth + 1)) return false;
      v->items.push_back(std::move(item));
      SkipBlanks();
      // After a comma another value must come: [1,] fails because ] cannot begin one.
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("',' or ']' expected");
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Moves pos_ only once all four digits are good, so a fault is reported at the first of them.
  // 20AC gives ((2*16 + 0)*16 + 10)*16 + 12 = 8364.
  bool Hex4(unsigned* out) {
    if (pos_ + 4 > s_.size()) return Fail("four hex digits expected");
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) {
      int d = HexDigit(s_[pos_ + i]);
      if (d < 0) return Fail("four hex digits expected");
      u = u * 16 + unsigned(d);
    }
    pos_ += 4;
    *out = u;
    return true;
  }

  // The lead byte tells the length and holds the top bits; each further byte holds six more.
  // U+20AC takes three bytes: E2 82 AC. Text refuses lone surrogates before it calls this.
  static void PutUtf8(unsigned cp, std::string* out) {
    if (cp < 0x80) {
      out->push_back(char(cp));
    } else if (cp < 0x800) {
      out->push_back(char(0xC0 | (cp >> 6)));
      out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(char(0xE0 | (cp >> 12)));
      out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(char(0xF0 | (cp >> 18)));
      out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(char(0x80 | (cp & 0x3F)));
    }
  }

  bool Text(std::string* out) {
    ++pos_;  // opening quote
    std::string t;
    for (;;) {
      if (pos_ >= s_.size()) return Fail("unterminated text");
      // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative and
      // fall under the control character test below.
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        *out = std::move(t);
        return true;
      }
      if (c < 0x20) return Fail("control character in text");
      if (c != '\\') {
        t.push_back(char(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return Fail("unterminated text");
      char e = s_[pos_++];
      switch (e) {
        case '"': t.push_back('"'); break;
        case '\\': t.push_back('\\'); break;
        case '/': t.push_back('/'); break;
        case 'b': t.push_back('\b'); break;
        case 'f': t.push_back('\f'); break;
        case 'n': t.push_back('\n'); break;
        case 'r': t.push_back('\r'); break;
        case 't': t.push_back('\t'); break;
        case 'u': {
          unsigned cp = 0;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned low = 0;
            if (s_.compare(pos_, 2, "\\u") != 0) return Fail("unpaired surrogate");
            pos_ += 2;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("unpaired surrogate");
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("unpaired surrogate");
          }
          PutUtf8(cp, &t);
          break;
        }
        default:
          // pos_ already stands past the letter; one step back makes the fault point at it.
          --pos_;
          return Fail("unknown escape");
      }
    }
  }

  // Scans by the JSON grammar first and converts afterwards, since from_chars alone would also
  // take forms JSON forbids, such as "1." or ".5".
  bool Number(double* out) {
    size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t d = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ - d;
    };
    // A leading zero stands alone: of 01 only the 0 is taken, and the 1 is left for the caller to
    // refuse.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (digits() == 0) {
      return Fail("digit expected");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return Fail("digit expected after '.'");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (digits() == 0) return Fail("digit expected in exponent");
    }
    // from_chars, not strtod: the program's locale may use a decimal comma.
    double d = 0.0;
    auto r = std::from_chars(s_.data() + start, s_.data() + pos_, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Too small reads as zero; too large is refused.
      size_t e = s_.find_first_of("eE", start);
      bool tiny = e < pos_ && e + 1 < pos_ && s_[e + 1] == '-';
      if (!tiny) {
        pos_ = start;
        return Fail("number too large");
      }
      d = 0.0;
    }
    *out = d;
    return true;
  }

  const std::string& s_;
  size_t pos_ = 0;
  size_t failPos_ = 0;
  std::string what_;
};

}  // namespace

bool ParseJson(const std::string& source, JsonValue* out, std::string* error) {
  Parser p(source);
  JsonValue v;
  if (!p.Document(&v)) {
    // error may be null; the caller then learns only that parsing failed.
    if (error) *error = p.Error();
    return false;
  }
  *out = std::move(v);
  return true;
}

}  // namespace kavro::sim
