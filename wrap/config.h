// The object layer's view of a core configuration object: a set of
// tag = value items.
//
// The core object lives either in a record of the primitives allocator or
// in a block of core memory (a ConfigObjectHandle); core_Config hides which.
// It activates the core object once for its whole life (further activations
// are counted here) and knows whether it owns the core object: an owned
// object is destroyed with the configuration, and its record freed where it
// lives (an owned record given by pointer must come from the primitives
// allocator).
//
// Item reads and writes are the core's (core/runtime/config.h); an absent
// item reads as null, the given default or an untouched buffer, as the core
// call does.
#pragma once

#include <cstdio>

#include "core/runtime/config.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/handles.h"

class core_Config {
  public:
    PR_ALLOCATED

    enum eType { TagFile = 0, FeatureFile = 1 };

    // A new empty core object, owned.
    core_Config();
    // Over the object (null: a new empty one, owned); owns as given.
    core_Config(ConfigObject_t* object, int owns);
    // Over the core object in the handle's block; the handle's own
    // ownership decides whether the block is freed.
    explicit core_Config(const ConfigObjectHandle& handle);
    // A new owned core object holding copies of the source's items.
    core_Config(const core_Config& source);
    // Replaces this configuration's items with copies of the source's.
    core_Config& operator=(const core_Config& source);
    virtual ~core_Config();

    // Loads a tag file or a feature file; 1 on success, 0 otherwise.
    virtual int LoadFile(const char* name, eType type);
    // Writes a feature file (whatever the type); 1 on success.
    virtual int SaveFile(const char* name, eType type);

    // Puts another core object under this configuration, keeping its
    // activation count; the old object is destroyed when it was owned.
    void SetConfig(const ConfigObjectHandle& handle);
    void SetConfig(ConfigObject_t* object, int owns);

    // Kept for callers; the configuration stays active for its whole life.
    void Activate() {}
    void DeActivate() {}

    // A handle of the core object's block that does not own it. An owned
    // record of the allocator moves into a core block first (the block
    // then belongs to this configuration); a borrowed record is wrapped
    // where it is.
    ConfigObjectHandle GetCoreHandle();
    ConfigObject_t* GetCoreObject() const { return object_; }
    int GetActivations() const { return activations_; }
    int Owns() const { return owns_; }

    void SetTryDefault(int value) { try_default_ = value; }
    int GetTryDefault() const { return try_default_; }

    // ---- items ----
    unsigned GetCount() const;
    const char* FirstItem(void** value, unsigned* length);
    const char* NextItem(void** value, unsigned* length);
    // The value's address, or null.
    const char* operator[](const char* tag) const;
    // The value of the i-th item in enumeration order; null past the count.
    const char* operator[](unsigned i);
    unsigned GetItemLength(const char* tag) const;
    const char* GetItem(const char* tag, void* buffer, unsigned length) const;
    unsigned long GetItem(const char* tag, unsigned long dflt) const;
    // The item's text, or the buffer given as the default.
    const char* GetItem(const char* tag, char* buffer) const;
    // Length 0: the value is a text stored with its terminating zero.
    int StoreItem(const char* tag, const void* value, unsigned length);
    // A null text stores nothing (answers 0).
    int StoreItem(const char* tag, const char* text);
    int StoreItem(const char* tag, unsigned long number);
    int DeleteItem(const char* tag);
    unsigned LoadFromString(const char* text, unsigned char separator);
    void SetMixedCaseTags(int flag);
    void Print(std::FILE* out);

    // Parses the part of line up to the first end character into a tag and
    // a value (see config.cpp); answers the address behind that end
    // character, or null when there is none. A tag or value argument that
    // is prNullString is left alone.
    static char* ResolveTagValue(char* line, prString& tag, prString& value, unsigned char end);

  protected:
    void pActivate();
    void pDeActivate();

  private:
    void Take(ConfigObject_t* object, int owns);
    void Take(const ConfigObjectHandle& handle);
    // Deactivates to 0 and destroys an owned core object; answers the
    // activation count it had.
    int Drop();
    void CopyItemsFrom(const core_Config& source);

    int activations_ = 0;
    int owns_ = 0;
    ConfigObjectHandle handle_{nullptr, 0};
    ConfigObject_t* object_ = nullptr;
    int try_default_ = 0;
};
