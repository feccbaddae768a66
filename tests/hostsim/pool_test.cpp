// The pool the model's objects live in: slots of each size apart, given back and used again, and
// documents closed and opened again in a long session without the pool growing.
#include <cstdint>
#include <cstring>
#include <set>

#include "fixture.h"
#include "hostsim/model/pool.h"

namespace hostsim::test {
namespace {

TEST(ObjectPool, SlotsAreAlignedApartAndKeepWhatIsWritten) {
    ObjectPool pool;
    struct Taken {
        unsigned char* p;
        size_t bytes;
    };
    std::vector<Taken> taken;
    // Sizes across classes, the largest pooled one, and one the heap takes.
    for (int round = 0; round < 200; ++round)
        for (size_t bytes : {1, 16, 17, 40, 136, 512, 513, 4000}) {
            auto* p = static_cast<unsigned char*>(pool.allocate(bytes));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << bytes;
            std::memset(p, static_cast<int>(taken.size() & 0xff), bytes);
            taken.push_back({p, bytes});
        }
    // No slot overlaps another: every byte still holds what its own slot was given.
    for (size_t i = 0; i < taken.size(); ++i)
        for (size_t k = 0; k < taken[i].bytes; ++k)
            ASSERT_EQ(taken[i].p[k], static_cast<unsigned char>(i & 0xff)) << i << " byte " << k;
    for (const Taken& t : taken) pool.release(t.p, t.bytes);
}

TEST(ObjectPool, AGivenBackSlotServesTheNextObjectOfItsSize) {
    if (!ObjectPool::kPooled) GTEST_SKIP() << "each object has an allocation of its own here";
    ObjectPool pool;
    void* a = pool.allocate(40);
    void* b = pool.allocate(40);
    void* small = pool.allocate(16);
    size_t blocks = pool.blocks();
    pool.release(a, 40);
    EXPECT_EQ(pool.freeSlots(40), 1u);
    EXPECT_EQ(pool.freeSlots(48), 1u) << "40 and 48 bytes share a class";
    EXPECT_EQ(pool.freeSlots(16), 0u);
    EXPECT_NE(pool.allocate(16), a) << "a slot of another size is not handed out";
    EXPECT_EQ(pool.allocate(33), a) << "the freed slot serves the next object of its class";
    EXPECT_EQ(pool.freeSlots(40), 0u);
    EXPECT_EQ(pool.blocks(), blocks);
    // The heap takes what is too large for a slot: no block for it, nothing to reuse.
    void* large = pool.allocate(ObjectPool::kLargest + 1);
    pool.release(large, ObjectPool::kLargest + 1);
    EXPECT_EQ(pool.blocks(), blocks);
    EXPECT_EQ(pool.freeSlots(ObjectPool::kLargest + 1), 0u);
    pool.release(b, 40);
    pool.release(small, 16);
}

TEST(ObjectPool, AnObjectAssignedOverKeepsItsSlot) {
    Model m;
    Paragraph& made = m.make<Paragraph>(0);
    VsObjectId id = made.id;
    Paragraph elsewhere;  // not made by the model
    elsewhere.format = "Heading";
    made = elsewhere;
    made.id = id;
    size_t before = m.pool().freeSlots(sizeof(Paragraph));
    m.erase(id);  // back to the pool with its own size, not the copy's
    if (ObjectPool::kPooled) {
        EXPECT_EQ(m.pool().freeSlots(sizeof(Paragraph)), before + 1);
    }
    Paragraph& next = m.make<Paragraph>(0);
    EXPECT_EQ(next.format, "Body");
}

using PoolInHost = HostTest;

TEST_F(PoolInHost, ADocumentClosedAndOpenedAgainReusesItsObjectsMemory) {
    std::string text = R"({"hdoc": 1, "variableFormats": [{"name": "V", "definition": "v"}], "text": [)";
    for (int i = 0; i < 400; ++i)
        text += std::string(i ? "," : "") + R"({"content": ["word )" + std::to_string(i) +
                R"( ", {"var": "V"}, " end"]})";
    text += "]}";
    std::string path = write("doc.hdoc", text);
    size_t blocksAfterFirst = 0;
    std::string firstText;
    for (int round = 0; round < 30; ++round) {
        std::string error;
        VsObjectId doc = host.open(path, &error);
        ASSERT_NE(doc, 0u) << error;
        // What the reused memory holds is the new document's, read through the host.
        std::string first = this->text(doc, id(0, doc, code::kFirstPgf));
        EXPECT_NE(first.find("word 0 "), std::string::npos) << first;
        if (round == 0) firstText = first;
        EXPECT_EQ(first, firstText);
        ASSERT_EQ(s->close(s, doc, 0), 0);
        if (round == 0) blocksAfterFirst = host.model().pool().blocks();
    }
    if (ObjectPool::kPooled) {
        EXPECT_EQ(host.model().pool().blocks(), blocksAfterFirst)
            << "a closed document's objects make room for the next one's";
    }
}

}  // namespace
}  // namespace hostsim::test
