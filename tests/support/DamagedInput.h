// Test support for readers and writers meeting bad bytes and failing streams.
//
// outcomeOf runs a reader and sorts what it threw into the two allowed kinds and everything
// else; LimitedBuffer is an output buffer that takes only so many bytes, as a full disk would.
// Not thread-safe; one per test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>

#include <cereal/details/helpers.hpp>

namespace orv::test {

struct Outcome {
  enum Kind { Ok, IosFailure, CerealException, OtherException };
  Kind kind = Ok;
  std::string message;
};

inline std::ostream& operator<<(std::ostream& out, Outcome const& o) {
  static char const* const kNames[] = {"ok", "std::ios_base::failure", "cereal::Exception",
                                       "another exception"};
  return out << kNames[o.kind] << (o.message.empty() ? "" : ": ") << o.message;
}

// Runs `read` and reports how it ended. Only Ok, IosFailure and CerealException are acceptable
// outcomes of a reader; anything else thrown is caught here so the test can say what it was.
template <class Read>
Outcome outcomeOf(Read&& read) {
  try {
    read();
    return {};
  } catch (std::ios_base::failure const& e) {
    return {Outcome::IosFailure, e.what()};
  } catch (cereal::Exception const& e) {
    return {Outcome::CerealException, e.what()};
  } catch (std::exception const& e) {
    return {Outcome::OtherException, e.what()};
  } catch (...) {
    return {Outcome::OtherException, "(not a std::exception)"};
  }
}

// An output buffer that takes the first `capacity` bytes and refuses the rest.
class LimitedBuffer : public std::streambuf {
 public:
  explicit LimitedBuffer(std::size_t capacity) : capacity(capacity) {}
  std::string const& taken() const { return bytes; }

 protected:
  std::streamsize xsputn(char const* s, std::streamsize n) override {
    std::size_t room = capacity - bytes.size();
    std::size_t take = std::min(room, static_cast<std::size_t>(n));
    bytes.append(s, take);
    return static_cast<std::streamsize>(take);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    char const ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::size_t capacity;
  std::string bytes;
};

}  // namespace orv::test
