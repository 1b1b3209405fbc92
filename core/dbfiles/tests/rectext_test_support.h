// Shared pieces of the record text, text index and cooker tests: a fixture
// that resets the runtime and the file layer, writes builder fixtures into
// its scratch directory, and small readers over the objects under test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/rectext.h"
#include "core/dbfiles/textindex.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/rectext.h"

namespace rttest {

inline std::string Str(const volbuild::Bytes& b) {
    return std::string(b.begin(), b.end());
}
inline volbuild::Bytes Bytes(const std::string& s) {
    return volbuild::Bytes(s.begin(), s.end());
}

// The bytes of an array, up to length.
inline std::string ArrayText(Array_t* a, int length) {
    std::string s(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        ArrayMemcpyFrom(s.data(), a, 0, static_cast<u32>(length));
    return s;
}

class DbFilesTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        VXFileInitialize(8192, 64);
    }
    void TearDown() override { RuntimeTest::TearDown(); }

    std::string Write(const std::string& name, const volbuild::Bytes& bytes) {
        return WriteFile(name, Str(bytes));
    }

    // Builds record text and writes MINI.T0 / MINI.X / MINI.FRQ.
    struct Written {
        volbuild::RecordTextFiles files;
        std::string t0, x, frq;
    };
    Written WriteText(const std::vector<volbuild::StoredRecord>& records,
                      const volbuild::RecordTextOptions& opt, const std::string& base = "DB") {
        Written w;
        w.files = volbuild::BuildRecordText(records, opt);
        w.t0 = Write(base + ".T0", w.files.text);
        w.x = Write(base + ".X", w.files.index);
        if (!w.files.frq.empty())
            w.frq = Write(base + ".FRQ", w.files.frq);
        return w;
    }
};

// An opened and activated record text object.
class OpenText {
  public:
    OpenText(const std::string& t0, const std::string& frq, bool fullText) {
        ok_ = TxtFilePtrCreate(&obj_, t0.c_str(), frq.empty() ? nullptr : frq.c_str(),
                               fullText ? 1 : 0) == 1;
        if (ok_)
            obj_.Activate(&obj_);
    }
    ~OpenText() {
        if (ok_) {
            obj_.DeActivate(&obj_);
            obj_.Destroy(&obj_);
        }
    }
    bool ok() const { return ok_; }
    TxtFileObject_t* operator->() { return &obj_; }
    TxtFileObject_t* get() { return &obj_; }
    int Set(u32 h, u32 extent = 0) { return obj_.SetRecord(&obj_, h, extent); }
    // The field's text (length as the reader reports it).
    std::string Read(u32 field, int* lengthOut = nullptr) {
        Array_t a;
        int length = -1;
        obj_.ReadField(&obj_, field, &a, &length);
        std::string s = ArrayText(&a, length);
        ArrayDestroy(&a, 0);
        if (lengthOut)
            *lengthOut = length;
        return s;
    }
    int Size(u32 field, int* next = nullptr) { return obj_.GetSize(&obj_, field, next); }

  private:
    TxtFileObject_t obj_{};
    bool ok_ = false;
};

}  // namespace rttest
