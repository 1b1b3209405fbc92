/*
 * Keeps where a parse error lies and its code, and hands out the message piece by piece. Get looks
 * the code up again in the shared table on each call and copies from the pipe's offset, which it
 * then moves on. Initialize has to run before texts are stored, because both setters drop their
 * input while there is no table.
 */
#include "wrap/errorstatus.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/util.h"

core_Config* core_ErrorStatus::myErrorText = nullptr;

core_ErrorStatus::core_ErrorStatus(const UIParserError_t* error) {
    *this = error;
}

core_ErrorStatus::core_ErrorStatus(const core_ErrorStatus& source)
    : core_Pipe(source), start_(source.start_), length_(source.length_), code_(source.code_) {}

core_ErrorStatus& core_ErrorStatus::operator=(const UIParserError_t* error) {
    start_ = error ? static_cast<unsigned>(error->offset) : 0;
    length_ = error ? static_cast<unsigned>(error->length) : 0;
    code_ = error ? static_cast<unsigned>(error->code) : 0;
    return *this;
}

// Assigns the error only: the pipe part is not assigned, so a read under way goes on from its old
// offset.
core_ErrorStatus& core_ErrorStatus::operator=(const core_ErrorStatus& source) {
    start_ = source.start_;
    length_ = source.length_;
    code_ = source.code_;
    return *this;
}

unsigned core_ErrorStatus::Get(void* buffer, unsigned size, unsigned long offset) {
    if (offset != kUnset)
        SetOffset(offset);
    if (!myErrorText || !buffer)
        return 0;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%u", code_);
    const char* text = (*myErrorText)[tag];
    if (!text)
        return 0;
    const unsigned long length = std::strlen(text);
    const unsigned long at = GetOffset();
    if (at >= length)
        return 0;
    // The check above keeps this subtraction from wrapping. With a text of 10 characters, offset 8
    // and size 5, 2 bytes are copied, without a terminating zero.
    const unsigned n = static_cast<unsigned>(length - at < size ? length - at : size);
    std::memcpy(buffer, text + at, n);
    SetOffset(at + n);
    return n;
}

void core_ErrorStatus::Initialize() {
    if (!myErrorText)
        myErrorText = new core_Config();
}

void core_ErrorStatus::Terminate() {
    delete myErrorText;
    myErrorText = nullptr;
}

void core_ErrorStatus::SetErrorText(unsigned code, const char* text) {
    if (!myErrorText)
        return;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%u", code);
    myErrorText->StoreItem(tag, text);
}

void core_ErrorStatus::SetErrorConfig(core_Config& config, const char* prefix) {
    if (!myErrorText)
        return;
    const std::size_t n = prefix ? std::strlen(prefix) : 0;
    void* value = nullptr;
    unsigned length = 0;
    for (const char* tag = config.FirstItem(&value, &length); tag;
         tag = config.NextItem(&value, &length)) {
        const char* name = tag;
        if (prefix) {
            // The "." test comes second, once n characters are known to match. Prefix "err" stores
            // "ERR.12" as "12" and passes over "errors.12".
            if (ut_strnicmp(tag, prefix, static_cast<u32>(n)) != 0 || tag[n] != '.')
                continue;
            name = tag + n + 1;
        }
        myErrorText->StoreItem(name, value, value ? length : 0);
    }
}
