/*
 * Checks how pipes hand out a string in pieces. An offset passed to Get restarts the reading
 * there, and a Get without one goes on where the last ended. CountingPipe sits in front of the
 * string pipe's Get, so the reads that GetAll makes for itself become visible. Copies and assigned
 * pipes keep their own reading place and text, while a plain core_Pipe attaches to a core object
 * that another pipe holds.
 */
#include "wrap/pipe.h"

#include <string>

#include "wrap/tests/wrap_test_support.h"

namespace {

class PipeTest : public WrapTest {};

// Counts the reads GetAll makes and their sizes.
class CountingPipe : public core_StringPipe {
  public:
    using core_StringPipe::core_StringPipe;
    // Logs the size handed back rather than the size asked for, so a short last piece and the
    // closing 0 show.
    unsigned Get(void* buffer, unsigned length, unsigned long offset) override {
        unsigned got = core_StringPipe::Get(buffer, length, offset);
        reads += std::to_string(got) + " ";
        return got;
    }
    std::string reads;
};

TEST_F(PipeTest, GetContinuesOrRestarts) {
    core_StringPipe pipe(prString("abcdefgh"));
    char buffer[8] = {};
    EXPECT_EQ(3u, pipe.Get(buffer, 3, 0));
    EXPECT_EQ("abc", std::string(buffer, 3));
    EXPECT_EQ(3u, pipe.Get(buffer, 3));
    EXPECT_EQ("def", std::string(buffer, 3));
    EXPECT_EQ(2u, pipe.Get(buffer, 3));
    EXPECT_EQ(0u, pipe.Get(buffer, 3));
    EXPECT_EQ(2u, pipe.Get(buffer, 2, 0));
    EXPECT_EQ("ab", std::string(buffer, 2));
    // Offset 7 is the last of the eight characters, so asking for 5 gives 1.
    EXPECT_EQ(1u, pipe.Get(buffer, 5, 7));
    EXPECT_EQ('h', buffer[0]);
    core_Pipe none;
    EXPECT_EQ(0u, none.Get(buffer, 5));
    EXPECT_STREQ("", none.GetAll().GetPtr());
}

TEST_F(PipeTest, GetAllReadsInPieces) {
    std::string text;
    // 1300 characters make two full pieces of 512 and one of 276.
    for (int i = 0; i < 1300; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    CountingPipe pipe(prString(text.c_str()));
    char skip[4];
    pipe.Get(skip, 4, 100);  // GetAll starts again from 0 whatever was read
    pipe.reads.clear();
    prString out;
    const prString& all = pipe.GetAll(&out);
    EXPECT_EQ("512 512 276 0 ", pipe.reads);
    EXPECT_EQ(&out, &all);
    EXPECT_EQ(text, std::string(out.GetPtr(), out.GetSize()));
    EXPECT_EQ(2u, out.References());  // shares the pipe's collected text
    EXPECT_EQ(text, std::string(pipe.GetAll().GetPtr()));
}

TEST_F(PipeTest, StringPipeCopiesReadIndependently) {
    // On the heap, so that it can be deleted before the assigned pipe is read.
    auto* source = new core_StringPipe(prString("0123456789"));
    char buffer[4] = {};
    source->Get(buffer, 4, 0);
    core_StringPipe copy(*source);
    EXPECT_NE(source->GetCoreObject(), copy.GetCoreObject());
    // The copy begins at 0 although the source has already read four characters.
    EXPECT_EQ(4u, copy.Get(buffer, 4));
    EXPECT_EQ("0123", std::string(buffer, 4));
    EXPECT_EQ(4u, source->Get(buffer, 4));
    EXPECT_EQ("4567", std::string(buffer, 4));
    core_StringPipe assigned(prString("other"));
    assigned = *source;
    delete source;
    EXPECT_EQ(4u, assigned.Get(buffer, 4, 6));
    EXPECT_EQ("6789", std::string(buffer, 4));
    EXPECT_EQ(10u, copy.GetAll().GetSize());

    core_Pipe reader(copy.GetCoreObject());  // a second reader of one pipe
    reader.SetLength(10);
    EXPECT_EQ(10ul, reader.GetLength());
    reader.SetPipe(copy.GetCoreObject());
    // Attaching a pipe forgets the length set before, even when it is the same core object.
    EXPECT_EQ(core_Pipe::kUnset, reader.GetLength());
    EXPECT_EQ(2u, reader.Get(buffer, 2, 8));
    EXPECT_EQ("89", std::string(buffer, 2));
}

}  // namespace
