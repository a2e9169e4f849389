/*
 * Round trip through memory: one type object with one usage is written to a stringstream, read
 * into a second file object, and found there under its GUID with a count of one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TypeObjectFileWithReferenceCounter.h"

TEST(Smoke, WriteThenRead) {
  orv::type::FileWithReferenceCounter file;
  auto pipe = std::make_shared<orv::fc::core::kernel::FcPipeSegmentType>();
  pipe->guid = orv::Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  pipe->name = "DN 50";
  std::shared_ptr<orv::fc::core::kernel::FcTypeObject> typeObject = pipe;
  file.addTypeObjectUsage(typeObject, false);
  std::stringstream bytes;
  ASSERT_TRUE(file.write(bytes));
  orv::type::FileWithReferenceCounter back;
  ASSERT_TRUE(back.read(bytes));
  EXPECT_EQ(back.referenceCount(pipe->guid), 1u);
  ASSERT_EQ(back.data->typeObjects().size(), 1u);
}
