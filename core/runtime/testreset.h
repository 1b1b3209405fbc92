// One reset of the whole process state, for tests.
//
// A module that keeps process-wide state (tables, caches, installed hooks,
// counters) has a ...ResetForTests() function declared in its header that
// puts that state back as the library loaded it. It registers that function
// once, at namespace scope in its .cpp, with the stage of its layer:
//
//     KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, LocalDBListResetForTests);
//
// and tests put the whole process back with one call:
//
//     ResetProcessStateForTests();
//
// (the shared fixtures in tools/testsupport/fixtures.h do it before and after
// every test). Never call a list of single resets from a fixture: a module
// added later would be missed.
//
// Resets run stage by stage from the top layer down, so that a reset may
// still use the layers below it (close its files, free its memory handles);
// the memory manager's comes last. Within a stage the order is the order of
// registration, which the linker decides: resets of one stage must not
// depend on each other. A reset that needs another module reset first calls
// it itself (as LocalDBListResetForTests calls DirFileResetForTests).
//
// Registration happens while the libraries load (static initialisation), in
// KV_CORE and in every library above it; the list lives in KV_CORE.
#pragma once

// Stages, top layer first. Pick the stage of the folder your module lives in.
enum TestResetStage : int {
    TEST_RESET_PROGRAM = 90,   // app/: the program
    TEST_RESET_WINDOWS = 80,   // VXBASE/, VXLIB/: window classes, records display
    TEST_RESET_WRAP = 70,      // wrap/: the object layer
    TEST_RESET_REMOTE = 60,    // core/remote: the server client
    TEST_RESET_SEARCH = 50,    // core/search: the search engine
    TEST_RESET_DBFILES = 40,   // core/dbfiles: database files, the data-field providers
    TEST_RESET_OBJECTS = 30,   // core/runtime: file objects, caches, arrays, environments
    TEST_RESET_VOLUMES = 25,   // core/runtime: the volume table
    TEST_RESET_NATIVE = 20,    // core/runtime: native files and the OS-call table
    TEST_RESET_SERVICES = 10,  // core/runtime: start-up, client configuration, message log
    TEST_RESET_ERRORS = 5,     // core/runtime: error codes and traps
    TEST_RESET_MEMORY = 0,     // core/runtime: the memory manager, last
};

using TestResetFn = void (*)();

// Adds a reset to the process's list; answers true (so that it can
// initialise a static). The name is the function's, kept for debugging.
bool RegisterTestReset(int stage, TestResetFn reset, const char* name);

// Runs every registered reset, stage by stage from the top down.
void ResetProcessStateForTests();

// The number of registered resets (tests of this module).
unsigned TestResetCount();

#define KV_TEST_RESET_JOIN2(a, b) a##b
#define KV_TEST_RESET_JOIN(a, b) KV_TEST_RESET_JOIN2(a, b)
// Registers a module's reset once, while its library loads.
#define KV_REGISTER_TEST_RESET(stage, function)                                    \
    [[maybe_unused]] static const bool KV_TEST_RESET_JOIN(kvTestReset, __LINE__) = \
        RegisterTestReset(stage, function, #function)
