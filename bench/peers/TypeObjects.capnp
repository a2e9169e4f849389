# The benchmark's class file as a Cap'n Proto user would store it: the project library, its
# shared property sets once, each type object with its class-specific fields in a union, the
# Data's order, and the usage counts. A GUID is its 16 bytes as two little-endian halves, inline.
@0xbcc33724bda56b5c;

$import "/capnp/c++.capnp".namespace("orv::bench::cp");

struct Property {
  key @0 :Text;
  value @1 :Text;
}

struct PropertySet {
  name @0 :Text;
  properties @1 :List(Property);  # sorted by key, as the model's map
}

struct TypeObject {
  guidLow @0 :UInt64;
  guidHigh @1 :UInt64;
  name @2 :Text;
  propertySets @3 :List(UInt32);  # indices into Library.propertySets
  union {
    pipe :group {
      nominalDiameter @4 :Float64;
    }
    duct :group {
      width @5 :Float64;
      height @6 :Float64;
    }
    valve :group {
      nominalDiameter @7 :Float64;
      pressureRating @8 :Float64;
    }
    pump :group {
      flowRate @9 :Float64;
      head @10 :Float64;
    }
  }
}

struct Count {
  guidLow @0 :UInt64;
  guidHigh @1 :UInt64;
  count @2 :UInt64;
}

struct Library {
  name @0 :Text;
  propertySets @1 :List(PropertySet);
  typeObjects @2 :List(TypeObject);  # in the library's order
  dataMembers @3 :List(UInt32);      # the Data's order, as indices into typeObjects
  counts @4 :List(Count);            # in ascending GUID order, as the counts map
}
