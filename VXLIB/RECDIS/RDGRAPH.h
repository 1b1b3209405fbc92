// Graphic references collected while a records display makes its text with
// embedded graphics off: each reference text with the paragraph where it was
// met, for output that places the graphics afterwards. The display keeps the
// list ordered by record, field and sub-position, each reference text once
// per record, at its earliest place.
#pragma once

#include <memory>
#include <vector>

#include "VXLIB/RECDIS/RDPARA.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"

class rdGraphicRef {
  public:
    PR_ALLOCATED

    rdGraphicRef(const prString& reference, const rdParagraphInfo& paragraph)
        : text(reference), info(paragraph) {}
    rdGraphicRef(const rdGraphicRef&) = default;
    rdGraphicRef& operator=(const rdGraphicRef&) = default;
    ~rdGraphicRef() = default;

    prString text;         // the reference as the record holds it
    rdParagraphInfo info;  // the paragraph where it was met
};

// The references, each owned by the list; copies of the list copy them.
// Places are indexes from 0.
class rdGraphicRefList {
  public:
    PR_ALLOCATED

    rdGraphicRefList() = default;
    rdGraphicRefList(const rdGraphicRefList& other) { *this = other; }
    rdGraphicRefList& operator=(const rdGraphicRefList& other);
    ~rdGraphicRefList() = default;

    // At the front, at the end, before or after the reference at an index
    // (an index past the end: at the end). The list takes the reference
    // over.
    void Insert(rdGraphicRef* ref) { Insert(0, ref); }
    void Append(rdGraphicRef* ref) { refs_.emplace_back(ref); }
    void Insert(unsigned index, rdGraphicRef* ref);
    void Append(unsigned index, rdGraphicRef* ref) { Insert(index + 1, ref); }
    // Takes the first reference out (the caller deletes it); null when empty.
    rdGraphicRef* Get();
    void Remove(unsigned index);
    void Clear() { refs_.clear(); }

    unsigned Count() const { return static_cast<unsigned>(refs_.size()); }
    rdGraphicRef& operator[](unsigned index) const { return *refs_[index]; }

  private:
    std::vector<std::unique_ptr<rdGraphicRef>> refs_;
};

// Walks a list from its start: Next until it answers 0.
class rdGraphicRefIterator {
  public:
    explicit rdGraphicRefIterator(const rdGraphicRefList& list) : list_(list) {}
    void Reset() { index_ = -1; }
    int Next() { return ++index_ < static_cast<long>(list_.Count()); }
    rdGraphicRef* operator()() const { return Valid() ? &list_[Index()] : nullptr; }
    rdGraphicRef* operator->() const { return operator()(); }
    int Valid() const { return index_ >= 0 && index_ < static_cast<long>(list_.Count()); }
    unsigned Index() const { return static_cast<unsigned>(index_); }

  private:
    const rdGraphicRefList& list_;
    long index_ = -1;
};
