// Shared fixture of the object-layer tests: process-wide state of the core
// and of the layer is put back before every test, and blocks of the
// primitives allocator must all be returned by its end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"
#include "core/runtime/vxfile.h"
#include "prim/prim.h"
#include "tools/testsupport/fixtures.h"
#include "wrap/environment.h"

class WrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessStateForTests();
        prHandle::UseMM(0);
        live_ = prAllocLiveBlocks();
        dir_ = kvtest::UniqueTempDir("wrap");
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        prAllocResetForTests();
        prHandle::UseMM(0);
        EXPECT_EQ(live_, prAllocLiveBlocks()) << "primitive blocks leaked";
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ResetProcessStateForTests();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    long live_ = 0;
    std::filesystem::path dir_;
};
