// Test support for readers meeting bad bytes: how a read ended.
//
// outcomeOf runs a reader and sorts what it threw into the two allowed kinds and everything
// else. Not thread-safe; one per test.
#pragma once

#include <exception>
#include <ios>
#include <iosfwd>
#include <string>

#include <cereal/details/helpers.hpp>

namespace orv::test {

struct Outcome {
  enum Kind { Ok, IosFailure, CerealException, OtherException };
  Kind kind = Ok;
  std::string message;
};

// The kind by name, as gtest prints it in a failed comparison.
void PrintTo(Outcome::Kind kind, std::ostream* out);
std::ostream& operator<<(std::ostream& out, Outcome const& o);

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

}  // namespace orv::test
