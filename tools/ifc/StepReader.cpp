/*
 * Parses a STEP file by recursive descent, straight from the stream buffer and with one byte of
 * lookahead. Control runs from the header to the data sections, then instance by instance into
 * lists and values, which call each other for nesting. A `store` flag travels down these calls, so
 * that unwanted instances pass the same syntax checks without their values being kept. The
 * handlers are called in a fixed order: the header once, then `wanted` at the first sight of an
 * entity name, then `take` after each complete wanted instance. Any syntax error, exceeded limit
 * or handler error is thrown as a ParseError, which readStepFile turns into the outcome's message.
 */
#include "StepReader.h"

#include <map>
#include <streambuf>

#include "StepText.h"

namespace orv::tool::ifc {
namespace {

// Carries the finished message out of any depth of recursion; it does not leave readStepFile.
struct ParseError {
  std::string message;
};

// Differs from every byte, since the stream buffer returns bytes as non-negative values. It is
// neither a word character nor a digit, so the loops over those stop at the end of the file by
// themselves.
constexpr int kEnd = std::char_traits<char>::eof();

// The '-' lets ISO-10303-21 and END-ISO-10303-21 be read as single words. Enumeration names
// exclude '-' and '!' themselves.
bool isWordChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '!';
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

char upper(int c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Quotes printable ASCII and spells other bytes in hexadecimal, so a line break or a byte such as
// C3 cannot garble the one-line message.
std::string shown(int c) {
  if (c == kEnd) {
    return "the end of the file";
  }
  if (c >= 0x20 && c < 0x7F) {
    return std::string("'") + static_cast<char>(c) + "'";
  }
  char const* hex = "0123456789ABCDEF";
  return std::string("the byte ") + hex[(c >> 4) & 0xF] + hex[c & 0xF];
}

class Parser {
 public:
  // Reads past the istream, whose state flags are neither consulted nor set. The handlers are held
  // by reference and must outlive the parser.
  Parser(std::istream& in, StepReadHandlers const& readHandlers)
      : buffer(in.rdbuf()), handlers(readHandlers) {}

  // Good for one call: it consumes the stream and moves the result out of the parser.
  StepFile run() {
    if (!buffer) {
      fail("the file cannot be read");
    }
    expectWord("ISO-10303-21", "the file does not start with ISO-10303-21; (it is no STEP file)");
    expect(';');
    expectWord("HEADER", "expected HEADER;");
    expect(';');
    readHeader();
    // Asked before any data is read, so that an unsuitable schema ends the reading early. This
    // handler may be left empty; `wanted` and `take` are called without such a test and must be
    // set.
    if (handlers.header) {
      if (auto problem = handlers.header(file.schemas)) {
        throw ParseError{*problem};
      }
    }
    // Set by the first DATA section: the file needs at least one and may have several, but the
    // closing word is accepted only after one.
    bool any = false;
    for (;;) {
      std::uint64_t const at = offset;
      std::string const word = readWord();
      if (word == "DATA") {
        readData();
        any = true;
      } else if (word == "END-ISO-10303-21" && any) {
        expect(';');
        break;
      } else {
        failAt(at, any ? "expected DATA or END-ISO-10303-21;" : "expected DATA");
      }
    }
    skipSpace();
    if (peek() != kEnd) {
      failAt(offset, "bytes after END-ISO-10303-21;");
    }
    // `file` is a member, so without std::move the return would copy every entry.
    return std::move(file);
  }

 private:
  // Takes the position apart from the message, so that an error found late can still point to
  // where its token or instance began.
  [[noreturn]] void failAt(std::uint64_t at, std::string const& what) {
    throw ParseError{"at byte " + std::to_string(at) + ": " + what};
  }
  [[noreturn]] void fail(std::string const& what) { failAt(offset, what); }

  int peek() { return buffer->sgetc(); }
  // The one place that consumes a byte. Reading around it would make `offset`, and with it every
  // reported position, wrong.
  int get() {
    int const c = buffer->sbumpc();
    if (c != kEnd) {
      ++offset;
    }
    return c;
  }

  void skipSpace() {
    for (;;) {
      int const c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        get();
      } else if (c == '/') {
        std::uint64_t const at = offset;
        get();
        if (get() != '*') {
          failAt(at, "a '/' that starts no comment");
        }
        for (int previous = 0;;) {
          int const d = get();
          if (d == kEnd) {
            failAt(at, "a comment that does not end");
          }
          if (previous == '*' && d == '/') {
            break;
          }
          previous = d;
        }
      } else {
        return;
      }
    }
  }

  void expect(char wantedChar) {
    skipSpace();
    std::uint64_t const at = offset;
    int const c = get();
    if (c != wantedChar) {
      failAt(at, std::string("expected '") + wantedChar + "', found " + shown(c));
    }
  }

  // A keyword (entity or section name), in upper case.
  std::string readWord() {
    skipSpace();
    std::string word;
    while (isWordChar(peek())) {
      word += upper(get());
      // Tested after the append, so a name of exactly kMaxTokenBytes passes and the next character
      // is refused.
      if (word.size() > kMaxTokenBytes) {
        fail("a name of more than " + std::to_string(kMaxTokenBytes) + " characters");
      }
    }
    if (word.empty()) {
      fail("expected a name, found " + shown(peek()));
    }
    return word;
  }

  // `expected` must be in upper case, as the word read is folded to it. An overlong word stops one
  // byte past the limit and then fails the comparison, so it gets the caller's message and not one
  // about length.
  void expectWord(std::string_view expected, std::string const& otherwise) {
    skipSpace();
    std::uint64_t const at = offset;
    std::string word;
    while (isWordChar(peek()) && word.size() <= kMaxTokenBytes) {
      word += upper(get());
    }
    if (word != expected) {
      failAt(at, otherwise);
    }
  }

  void readHeader() {
    for (;;) {
      std::uint64_t const at = offset;
      std::string const word = readWord();
      if (word == "ENDSEC") {
        expect(';');
        return;
      }
      // kMaxValues applies to each record, so the count starts again here.
      values = 0;
      expect('(');
      std::vector<StepValue> parameters;
      readList(parameters, 1, true);
      expect(';');
      if (word == "FILE_SCHEMA") {
        // FILE_SCHEMA(('IFC4')); gives one parameter, a list whose single item is the string IFC4.
        if (parameters.size() != 1 || parameters[0].kind != StepValue::Kind::List) {
          failAt(at, "FILE_SCHEMA without its list of schema names");
        }
        for (auto& name : parameters[0].items) {
          if (name.kind != StepValue::Kind::String) {
            failAt(at, "FILE_SCHEMA names a schema by something other than a string");
          }
          file.schemas.push_back(std::move(name.text));
        }
      }
    }
  }

  void readData() {
    skipSpace();
    // A DATA section may carry a parameter list of its own; it is checked and dropped.
    if (peek() == '(') {
      get();
      values = 0;
      std::vector<StepValue> ignored;
      readList(ignored, 1, false);
    }
    expect(';');
    for (;;) {
      skipSpace();
      if (peek() != '#') {
        expectWord("ENDSEC", "expected an instance (#N=...) or ENDSEC;");
        expect(';');
        return;
      }
      readInstance();
    }
  }

  // Skips no space first, so "# 12" is refused.
  std::uint64_t readNumber(char const* what) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (isDigit(peek())) {
      int const digit = get() - '0';
      // Tests before multiplying, as the product could wrap round. With value 1844674407370955161,
      // the digit 5 gives exactly 2^64 - 1 and passes; for 6 the bound drops to ...160 and the
      // number is refused.
      if (value > (UINT64_MAX - static_cast<unsigned>(digit)) / 10) {
        fail(std::string(what) + " beyond 2^64 - 1");
      }
      value = value * 10 + static_cast<unsigned>(digit);
      ++digits;
    }
    // Counts digits instead of testing the value, since 0 is a number like others.
    if (digits == 0) {
      fail(std::string("expected the digits of ") + what + ", found " + shown(peek()));
    }
    return value;
  }

  // Gives each name the next free index and keeps file.keywords and wantedByIndex parallel.
  // `wanted` is asked once per name and its answer reused for the rest of the file, so it must
  // depend on the name alone.
  std::uint32_t keywordIndex(std::string const& keyword) {
    auto [it, fresh] =
        keywordIndices.emplace(keyword, static_cast<std::uint32_t>(file.keywords.size()));
    if (fresh) {
      if (file.keywords.size() >= kMaxKeywords) {
        fail("more than " + std::to_string(kMaxKeywords) + " different entity names");
      }
      file.keywords.push_back(keyword);
      wantedByIndex.push_back(handlers.wanted(keyword));
    }
    return it->second;
  }

  void readInstance() {
    std::uint64_t const at = offset;
    get();  // '#'
    std::uint64_t const id = readNumber("an instance number");
    expect('=');
    skipSpace();
    if (file.entries.size() >= kMaxEntities) {
      failAt(at, "more than " + std::to_string(kMaxEntities) + " instances");
    }
    if (peek() == '(') {
      // A complex instance: several entities' records in one. No entity we read is one.
      get();
      for (;;) {
        skipSpace();
        if (peek() == ')') {
          get();
          break;
        }
        readWord();
        values = 0;
        expect('(');
        std::vector<StepValue> ignored;
        // Depth 2, because these lists already stand inside the parentheses of the complex
        // instance.
        readList(ignored, 2, false);
      }
      expect(';');
      // No real entity name can collide with this one, since '(' is not a word character.
      file.entries.push_back({id, keywordIndex("(complex)")});
      return;
    }
    std::string keyword = readWord();
    std::uint32_t const index = keywordIndex(keyword);
    bool const store = wantedByIndex[index] != 0;
    values = 0;
    expect('(');
    StepInstance instance;
    readList(instance.attributes, 1, store);
    expect(';');
    // Recorded whether wanted or not, so that references to instances that were passed over can
    // still be resolved.
    file.entries.push_back({id, index});
    if (store) {
      instance.id = id;
      instance.keyword = std::move(keyword);
      instance.offset = at;
      if (auto problem = handlers.take(instance)) {
        // Takes the name from file.keywords, because `keyword` has been moved from and the handler
        // may have emptied the instance.
        throw ParseError{"#" + std::to_string(id) + " (" + file.keywords[index] + "): " + *problem};
      }
    }
  }

  // The items of a list whose '(' has been read, up to and with its ')'.
  void readList(std::vector<StepValue>& items, std::size_t depth, bool store) {
    // Applies to unwanted instances too: it bounds the recursion, and so the stack, not just what
    // is stored.
    if (depth > kMaxDepth) {
      fail("lists nested deeper than " + std::to_string(kMaxDepth));
    }
    skipSpace();
    // Accepts the empty list "()". A trailing comma, as in "(1,)", is still refused, because the
    // loop then asks for another value and finds ')'.
    if (peek() == ')') {
      get();
      return;
    }
    for (;;) {
      StepValue value;
      readValue(value, depth, store);
      if (store) {
        items.push_back(std::move(value));
      }
      skipSpace();
      std::uint64_t const at = offset;
      int const c = get();
      if (c == ')') {
        return;
      }
      if (c != ',') {
        failAt(at, "expected ',' or ')', found " + shown(c));
      }
    }
  }

  // Counts nested values and their containers: (1,(2,3)) makes four, and IFCLABEL('a') makes two.
  // Values that are not stored use no memory and are not counted.
  void countValue() {
    if (++values > kMaxValues) {
      fail("an instance of more than " + std::to_string(kMaxValues) + " values");
    }
  }

  // The next byte alone decides the kind. The syntax is checked in full either way; with `store`
  // false, `value` gets no text or items.
  void readValue(StepValue& value, std::size_t depth, bool store) {
    skipSpace();
    if (store) {
      countValue();
    }
    std::uint64_t const at = offset;
    int const c = peek();
    using Kind = StepValue::Kind;
    if (c == '$' || c == '*') {
      get();
      value.kind = c == '$' ? Kind::Null : Kind::Derived;
    } else if (c == '\'') {
      get();
      value.kind = Kind::String;
      readString(value.text, at, store);
    } else if (c == '"') {
      get();
      value.kind = Kind::Binary;
      for (;;) {
        int const d = get();
        if (d == '"') {
          break;
        }
        // The end of the file fails this test as well, which ends the loop for a binary without
        // its closing quote.
        if (!((d >= '0' && d <= '9') || (d >= 'A' && d <= 'F'))) {
          failAt(at, "a binary that is not hexadecimal digits in double quotes");
        }
        if (store) {
          value.text += static_cast<char>(d);
          if (value.text.size() > kMaxStringBytes) {
            failAt(at, "a binary of more than " + std::to_string(kMaxStringBytes >> 20) + " MiB");
          }
        }
      }
    } else if (c == '.') {
      get();
      value.kind = Kind::Enumeration;
      std::string name;
      while (isWordChar(peek()) && peek() != '-' && peek() != '!') {
        name += upper(get());
        if (name.size() > kMaxTokenBytes) {
          failAt(at,
                 "an enumeration of more than " + std::to_string(kMaxTokenBytes) + " characters");
        }
      }
      // The name is collected even when it is not stored, because an empty one ("..") must be
      // refused.
      if (name.empty() || get() != '.') {
        failAt(at, "an enumeration that is not .NAME.");
      }
      if (store) {
        value.text = std::move(name);
      }
    } else if (c == '#') {
      get();
      value.kind = Kind::Reference;
      value.reference = readNumber("an instance number");
    } else if (isDigit(c) || c == '+' || c == '-') {
      // Must come before the branch for names, since digits and '-' are word characters too.
      readNumberToken(value, at, store);
    } else if (c == '(') {
      get();
      value.kind = Kind::List;
      readList(value.items, depth + 1, store);
    } else if (isWordChar(c)) {
      value.kind = Kind::Typed;
      std::string name = readWord();
      expect('(');
      // A typed value recurses without passing through readList, so it needs its own check;
      // otherwise A(A(A(... could nest without limit.
      if (depth + 1 > kMaxDepth) {
        fail("values nested deeper than " + std::to_string(kMaxDepth));
      }
      StepValue inner;
      readValue(inner, depth + 1, store);
      expect(')');
      if (store) {
        value.text = std::move(name);
        value.items.push_back(std::move(inner));
      }
    } else {
      failAt(at, "expected a value, found " + shown(c));
    }
  }

  void readString(std::string& text, std::uint64_t at, bool store) {
    std::string raw;
    for (;;) {
      int const c = get();
      if (c == kEnd) {
        failAt(at, "a string that does not end");
      }
      if (c == '\'') {
        // A doubled quote stands for one: in 'It''s' the second quote is consumed, the first is
        // kept, and the text is It's. A single quote ends the string.
        if (peek() != '\'') {
          break;
        }
        get();
      }
      if (c == '\r' || c == '\n') {
        continue;  // a line break inside a string is no part of it
      }
      if (store) {
        raw += static_cast<char>(c);
        if (raw.size() > kMaxStringBytes) {
          failAt(at, "a string of more than " + std::to_string(kMaxStringBytes >> 20) + " MiB");
        }
      }
    }
    // `raw` still holds the file's escapes and is decoded only when kept, so a bad escape in an
    // unwanted instance goes unreported.
    if (store) {
      std::string problem;
      if (!decodeStepString(raw, text, problem)) {
        failAt(at, "a string with " + problem);
      }
    }
  }

  // [+-]digits[.digits*][E[+-]digits]: an integer without the point, a real with it.
  void readNumberToken(StepValue& value, std::uint64_t at, bool store) {
    std::string token;
    auto take = [&] {
      token += static_cast<char>(get());
      if (token.size() > kMaxTokenBytes) {
        failAt(at, "a number of more than " + std::to_string(kMaxTokenBytes) + " characters");
      }
    };
    // Returns the number of digits, so that the caller can demand some before the point and in the
    // exponent, yet allow none after the point: "1." is a valid real, "1.E" is not.
    auto digits = [&] {
      std::size_t n = 0;
      while (isDigit(peek())) {
        take();
        ++n;
      }
      return n;
    };
    if (peek() == '+' || peek() == '-') {
      take();
    }
    bool valid = digits() > 0;
    bool real = false;
    if (valid && peek() == '.') {
      real = true;
      take();
      digits();
      if (peek() == 'E' || peek() == 'e') {
        take();
        if (peek() == '+' || peek() == '-') {
          take();
        }
        valid = digits() > 0;
      }
    }
    // The number must end here: this refuses "12abc" and "1.2.3", and also "1E5", because an
    // exponent is read only after a point.
    if (!valid || isWordChar(peek()) || peek() == '.') {
      failAt(at, "a malformed number");
    }
    value.kind = real ? StepValue::Kind::Real : StepValue::Kind::Integer;
    if (store) {
      value.text = std::move(token);
    }
  }

  std::streambuf* buffer;
  StepReadHandlers const& handlers;
  std::uint64_t offset = 0;
  std::size_t values = 0;
  StepFile file;
  std::map<std::string, std::uint32_t, std::less<>> keywordIndices;
  // One flag per entry of file.keywords, at the same index.
  std::vector<char> wantedByIndex;
};

}  // namespace

// Sets either the file or the error. Only ParseError is caught; lack of memory and exceptions from
// the stream or a handler pass through. After an error, `take` may already have received earlier
// instances, which the caller must then discard.
StepReadOutcome readStepFile(std::istream& in, StepReadHandlers const& handlers) {
  try {
    return {Parser(in, handlers).run(), std::nullopt};
  } catch (ParseError const& error) {
    return {std::nullopt, error.message};
  }
}

}  // namespace orv::tool::ifc
