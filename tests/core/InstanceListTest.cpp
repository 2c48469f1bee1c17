#include <gtest/gtest.h>

#include <vector>

#include "core/Entity.h"
#include "core/InstanceList.h"

namespace {

class Plain : public Entity {
 public:
  ClassType* GetClass() const override { return nullptr; }
};

std::vector<Entity*> Listed(const InstanceList& list) {
  std::vector<Entity*> listed;
  list.ForEach([&](Entity* object) { listed.push_back(object); });
  return listed;
}

// Removal in any order, past the compaction threshold and below it, keeps the
// rest in creation order, and reading by index agrees with the walk.
TEST(InstanceListTest, RemovalInAnyOrderKeepsTheRestInOrder) {
  for (int count : {10, 200}) {
    SCOPED_TRACE(count);
    std::vector<Plain> objects(count);
    InstanceList list;
    for (Plain& object : objects) list.Add(&object);

    std::vector<Entity*> expected;
    for (int i = 0; i < count; ++i) {
      // Every third object stays; the others go, from the middle outwards.
      if (i % 3 == 0) expected.push_back(&objects[i]);
    }
    for (int step = 0; step < count; ++step) {
      int i = step % 2 ? count / 2 + step / 2 : count / 2 - 1 - step / 2;
      if (i < 0 || i >= count || i % 3 == 0) continue;
      EXPECT_TRUE(list.Remove(&objects[i]));
      EXPECT_FALSE(list.Remove(&objects[i])) << "removed twice";
    }
    EXPECT_EQ(list.Size(), int(expected.size()));
    EXPECT_EQ(Listed(list), expected);
    for (int i = 0; i < list.Size(); ++i) EXPECT_EQ(list.At(i), expected[i]);
    EXPECT_EQ(list.At(list.Size()), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);

    // Removing after reading by index still finds each object.
    for (Entity* object : expected) EXPECT_TRUE(list.Remove(object));
    EXPECT_EQ(list.Size(), 0);
  }
}

TEST(InstanceListTest, AnObjectOfAnotherListIsNotRemoved) {
  Plain a, b;
  InstanceList first, second;
  first.Add(&a);
  second.Add(&b);
  EXPECT_FALSE(first.Remove(&b));
  EXPECT_EQ(Listed(second), std::vector<Entity*>{&b});
  first.Clear();
  EXPECT_FALSE(first.Remove(&a));
  EXPECT_EQ(first.Size(), 0);
}

}  // namespace
