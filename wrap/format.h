// Template formatting: a text template whose variables are filled with
// named values.
//
// A variable is written between a start and an end marker (both "%%" by
// default):
//
//   %%name%%            the value of name
//   %%/pre/name/post%%  the value between a prefix and a suffix, which
//                       appear only when the value is not empty
//
// The character that opens the prefix ("/" by default; 0 switches prefixes
// and suffixes off) also closes it; the suffix follows the first "/" after
// the name. A backslash in a prefix or suffix makes the next character
// literal. CR and LF right after a variable's end marker go with it.
// Variables nest when the markers differ. A name that is not found is
// echoed as the start marker and the name, unless the expander says not
// to; a variable without its end marker, or a prefix without its end,
// leaves the rest of the template as it stands.
//
// Values come from a chain of symbol expanders; prFormatArg is a list of
// (name, value) pairs, values optionally formatted with one printf-style
// conversion of the value's kind, unnamed values named "0", "1", ... in
// order of adding.
#pragma once

#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/corearray.h"

class prSymbolExpander {
  public:
    PR_ALLOCATED

    prSymbolExpander() = default;
    explicit prSymbolExpander(prSymbolExpander* parent) : parent_(parent) {}
    prSymbolExpander(const prSymbolExpander& source) = default;
    prSymbolExpander& operator=(const prSymbolExpander& source) = default;
    virtual ~prSymbolExpander() = default;

    // The value of the name; GetKeyFound then tells whether it was known.
    virtual prString Lookup(const char* name) = 0;

    void SetEchoMissingKey(int echo) { echo_missing_ = echo; }
    int GetEchoMissingKey() const { return echo_missing_; }
    int GetKeyFound() const { return key_found_; }

  protected:
    void SetKeyFound(int found) { key_found_ = found; }
    // The parent's answer (and its key-found flag); without a parent the
    // name is not found.
    prString FollowChain(const char* name);

  private:
    prSymbolExpander* parent_ = nullptr;
    int key_found_ = 1;
    int echo_missing_ = 1;
};

class prFormatArg : public prSymbolExpander {
  public:
    prFormatArg() = default;
    explicit prFormatArg(prSymbolExpander* parent) : prSymbolExpander(parent) {}
    prFormatArg(const prFormatArg& source) = default;
    prFormatArg& operator=(const prFormatArg& source) = default;
    ~prFormatArg() override = default;

    // Adds a non-empty value under the name (empty: its position). A
    // format holding one conversion of the value's kind (%s for text; %u,
    // %lu, %d, %x, %o for numbers) with flags, width and precision formats
    // the value; any other format leaves the value as it is.
    prFormatArg& Add(const prString& value, const prString& name, const char* format = nullptr);
    prFormatArg& Add(unsigned value, const prString& name, const char* format = nullptr);
    prFormatArg& Add(unsigned long value, const prString& name, const char* format = nullptr);

    // The value of the first pair of that name (exact bytes), else the
    // parent's.
    prString Lookup(const char* name) override;
    unsigned GetCount() const { return values_.GetCount(); }

  private:
    void AddPair(const prString& value, const prString& name);

    prStringArray values_;
    prStringArray names_;
};

class prFormat {
  public:
    PR_ALLOCATED

    prFormat() = default;
    explicit prFormat(const prString& text) : template_(text) {}
    prFormat(const char* text, unsigned length) : template_(text, static_cast<int>(length)) {}
    prFormat(const prFormat& source) = default;
    prFormat& operator=(const prFormat& source) = default;
    prFormat& operator=(const prString& text);
    // Null gives an empty template.
    prFormat& operator=(const char* text);
    virtual ~prFormat() = default;

    // caseFlag 1: markers match exactly; 0: in any letter case.
    void SetMarkers(const prString& start, const prString& end, int caseFlag);
    void SetPreambleChar(char preamble) { preamble_ = preamble; }
    void SetExpander(prSymbolExpander* expander) { expander_ = expander; }
    // Kept for callers: CR and LF after an end marker always go with it.
    void EndMarkerMayIncludeNewline() { newline_in_end_ = 1; }

    // The template filled from the expander (null: the stored one).
    const prString& Format(prSymbolExpander* expander = nullptr);
    const prString& Format(prSymbolExpander& expander) { return Format(&expander); }
    const prString& GetResult() const { return result_; }

  private:
    // The position just past the end marker of the variable at start, or
    // -1.
    long FindNested(unsigned start) const;
    // Expands the variable at start; answers where formatting goes on (the
    // template's size when it ends).
    unsigned ExpandVariable(unsigned start, prSymbolExpander& expander);
    bool MarkerAt(const prString& marker, unsigned at) const;
    // The next start marker at or after from, or npos.
    unsigned FindStart(unsigned from) const;

    prString template_;
    prString result_;
    prSymbolExpander* expander_ = nullptr;
    prString start_{"%%"};
    prString end_{"%%"};
    unsigned case_flag_ = 0;
    char preamble_ = '/';
    int newline_in_end_ = 0;
};
