// Tests of handle objects: creation from templates, default operations and
// the activation tests.
#include "core/runtime/handle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/mm.h"

namespace {

// A small kind of object in the handle-object layout: operations, a public
// field, the private block's handle and pointer, the activation count.
struct Counter;
// Takes handle objects through their life: a template is copied into a new block, nested
// activation does its work at the outermost level, and destruction releases the private block
// before the caller frees the object itself. The Counter functions fill the operation slots and
// receive the object as their argument. The two work counters are shared between tests, so the
// test that reads them sets them to zero first.
struct CounterOps {
    int (*Activate)(Counter*);
    int (*DeActivate)(Counter*);
    void (*Destroy)(Counter*);
    int (*Value)(Counter*, int);
};
struct Counter {
    CounterOps ops;
    int field;
    mmHandle privateHandle;
    int* privatePtr;
    // Nesting depth, changed through its address by the Core activation tests: the step from 0 to
    // 1 locks the private block and the step from 1 to 0 drops the pointer.
    u32 activations;
};

int g_activateWork = 0;
int g_deactivateWork = 0;

int CounterActivate(Counter* c) {
    if (CoreFirstActivation(&c->activations)) {
        ++g_activateWork;
        c->privatePtr = static_cast<int*>(mmLock(c->privateHandle));
    }
    return 1;
}
int CounterDeActivate(Counter* c) {
    if (CoreLastDeactivation(&c->activations)) {
        ++g_deactivateWork;
        c->privatePtr = nullptr;
    }
    return 1;
}
// Frees the private block but not the object, so it has to run before mmFree on the object, whose
// memory holds privateHandle.
void CounterDestroy(Counter* c) {
    mmFree(c->privateHandle);
}

// Both private members start null and the count at 0, so a test must store a private handle before
// it activates a copy.
const Counter kTemplate = {
    {CounterActivate, CounterDeActivate, CounterDestroy, CoreZeroOp<int (*)(Counter*, int)>()},
    17,
    nullptr,
    nullptr,
    0,
};

TEST(HandleObject, CreatedFromTemplateWithSharedDefaults) {
    Counter* c = nullptr;
    mmHandle h = CoreHandleCreate(&c, kTemplate, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<void*>(c), h);
    EXPECT_EQ(c->field, 17);
    EXPECT_EQ(c->ops.Value(c, 5), 0);  // the default slot answers 0
    c->ops.Destroy(c);
    mmFree(h);

    // The untyped form copies a template prefix and zero-fills the rest.
    void* rec = nullptr;
    const char prefix[4] = {1, 2, 3, 4};
    mmHandle raw = CoreHandleCreate(&rec, prefix, 4, 16, 1);
    const u8* bytes = static_cast<const u8*>(rec);
    // Byte 3 is the last one taken from the 4-byte prefix; byte 15 ends the 16-byte record and
    // must come from the zero fill.
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(bytes[15], 0);
    mmFree(raw);
}

TEST(HandleObject, NestedActivationDoesTheWorkOnce) {
    g_activateWork = g_deactivateWork = 0;
    Counter* c = nullptr;
    mmHandle h = CoreHandleCreate(&c, kTemplate, 1);
    // Has to come before the first Activate, which locks whatever privateHandle holds.
    c->privateHandle = mmAlloc(sizeof(int), MM_SINGLE | MM_ZEROFILL, 1, 0);
    c->ops.Activate(c);
    c->ops.Activate(c);
    EXPECT_EQ(g_activateWork, 1);
    EXPECT_NE(c->privatePtr, nullptr);
    c->ops.DeActivate(c);
    EXPECT_EQ(g_deactivateWork, 0);
    c->ops.DeActivate(c);
    EXPECT_EQ(g_deactivateWork, 1);
    EXPECT_EQ(c->privatePtr, nullptr);
    EXPECT_EQ(c->activations, 0u);
    c->ops.Destroy(c);
    mmFree(h);
}

TEST(HandleObject, LooseActivationCoversAnExtraDeactivation) {
    u32 count = 0;
    EXPECT_TRUE(CoreLastDeactivation(&count) == false);  // count goes to -1
    EXPECT_EQ(count, 0xFFFFFFFFu);
    u32 exact = count;
    // Tried on a copy, so that count still stands at -1 for the loose calls below.
    EXPECT_FALSE(CoreFirstActivation(&exact, CORE_ACTIVATE_EXACT));
    EXPECT_TRUE(CoreFirstActivation(&count, CORE_ACTIVATE_LOOSE));  // new count 0
    EXPECT_TRUE(CoreFirstActivation(&count, CORE_ACTIVATE_LOOSE));  // new count 1
    EXPECT_FALSE(CoreFirstActivation(&count, CORE_ACTIVATE_LOOSE));
}

TEST(HandleObject, AllocHelpersAndDefaultOperations) {
    mmHandle h = nullptr;
    void* p = CoreLockAlloc(&h, 64, MM_SINGLE, 2, 0);
    EXPECT_EQ(p, h);
    EXPECT_EQ(mmGetSize(h), 64u);
    mmFree(h);

    const char data[] = "payload";
    // sizeof data is 8 and includes the NUL, so the copy can be read as a text.
    void* copy = CoreAllocCopy(&h, data, sizeof data, 3);
    EXPECT_STREQ(static_cast<const char*>(copy), "payload");
    mmFree(h);

    EXPECT_EQ(CoreReturnZero(1, "x", 2.0), 0);
    auto empty = CoreEmptyOp<void (*)(int, const char*)>();
    empty(1, "x");
    auto zeroPtr = CoreZeroOp<const char* (*)(void*)>();
    EXPECT_EQ(zeroPtr(nullptr), nullptr);
}

}  // namespace
