// The benchmark's file in Cap'n Proto (schema: TypeObjects.capnp), as a user of it would store
// it. Benchmark code; not thread-safe. A load throws kj::Exception for a message that does not
// read within its traversal limit, std::runtime_error for indices that lead nowhere.
#pragma once

#include <capnp/message.h>
#include <kj/io.h>

#include "peers/PeerObjects.h"

namespace orv::bench::peers {

// Builds the message of `file` in `message`.
void buildCapnProto(File const& file, capnp::MessageBuilder& message);

// Saves `file` into `out`, building in `firstSegment` (zeroed, and zeroed again when the message
// goes, so that the next save may reuse it).
void saveCapnProto(File const& file, kj::ArrayPtr<capnp::word> firstSegment,
                   kj::ArrayOutputStream& out);

// Reads the message in `words`, no further than their size, and builds the live objects into
// `file`.
void loadCapnProto(kj::ArrayPtr<capnp::word const> words, File& file);

}  // namespace orv::bench::peers
