// Parse errors and their texts.
//
// core_ErrorStatus is the error of a parse: where the offending token
// starts, its length and the error code (0: none). Its message is read
// like a pipe from a process-wide table of texts, one item per error code
// (named by the code in decimal), which the program fills from its
// language resources (SetErrorText, SetErrorConfig).
#pragma once

#include "core/search/findparse.h"
#include "wrap/config.h"
#include "wrap/pipe.h"

class core_ErrorStatus : public core_Pipe {
  public:
    core_ErrorStatus() = default;
    // The error's offset, length and code (null: no error).
    explicit core_ErrorStatus(const UIParserError_t* error);
    core_ErrorStatus(const core_ErrorStatus& source);
    core_ErrorStatus& operator=(const UIParserError_t* error);
    core_ErrorStatus& operator=(const core_ErrorStatus& source);

    unsigned GetErrorCode() const { return code_; }
    unsigned GetStart() const { return start_; }
    unsigned GetLength() const { return length_; }
    void SetErrorCode(unsigned code) { code_ = code; }
    void Clear() { start_ = length_ = code_ = 0; }

    // Reads the message of the code from the offset (kUnset: where the last
    // read ended); 0 at its end, without a table or without a text.
    unsigned Get(void* buffer, unsigned size, unsigned long offset = kUnset) override;

    // The table of texts: made empty, deleted; null before Initialize.
    static void Initialize();
    static void Terminate();
    static void SetErrorText(unsigned code, const char* text);
    // Every item of the configuration named "<prefix>.<rest>" (the prefix
    // in any case) as the text of <rest>; with no prefix, every item under
    // its own name.
    static void SetErrorConfig(core_Config& config, const char* prefix);
    static core_Config* myErrorText;

  private:
    unsigned start_ = 0;
    unsigned length_ = 0;
    unsigned code_ = 0;
};
