/*
 * Reads and writes the text of VX URLs. NextPart walks url_ with a cursor, leaving one code and
 * body at a time in the members until it answers 0, and SetVXUrl rewinds it. AddPart appends to
 * the same text with the escapes that NextPart undoes, and does not move the cursor.
 */
#include "wrap/vxurl.h"

#include <string>

#include "core/runtime/collate.h"

namespace {

// Characters a body escapes with a backslash.
bool IsEscaped(char c) {
    return c == '\\' || c == '(' || c == ')' || c == ';';
}

bool IsWhite(char c) {
    return CharIsSpace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

core_DecodeVXUrl::core_DecodeVXUrl(const char* url) {
    SetVXUrl(url);
}

void core_DecodeVXUrl::SetVXUrl(const char* url) {
    url_ = prString(url);
    cursor_ = 0;
}

int core_DecodeVXUrl::NextPart() {
    code_.DestroyBuffer();
    body_.DestroyBuffer();
    const char* text = url_.GetPtr();
    const unsigned size = url_.GetSize();
    std::string code, body;
    bool inBody = false;
    unsigned depth = 0;
    while (cursor_ < size) {
        const char c = text[cursor_++];
        // Only an escapable character after the backslash makes a pair: "\;" gives ";", while "\:"
        // keeps both characters.
        if (inBody && c == '\\' && cursor_ < size && IsEscaped(text[cursor_])) {
            body += text[cursor_++];
        } else if (c == '(') {
            if (inBody) {
                // Counts the parentheses opened inside the body, so that in "Q(A(B)C)" the first
                // ")" only brings depth back to 0 and the second ends the part.
                ++depth;
                body += c;
            }
            inBody = true;
        } else if (c == ')') {
            if (depth == 0)
                break;
            --depth;
            body += c;
        } else if (c == ';') {
            continue;
        } else if (inBody) {
            body += c;
        } else {
            code += static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
            // A comma in first place is a complete part, so the next code must not be read into
            // it.
            if (code[0] == ',')
                break;
        }
    }
    if (code.empty())
        return 0;
    code_ = prString(code.data(), static_cast<int>(code.size()));
    body_ = prString(body.data(), static_cast<int>(body.size()));
    const char first = code[0];
    if (first == '#') {
        code_id_ = RecordNumber;
    } else {
        code_id_ = static_cast<unsigned char>(first);
        if (first == ',') {
            while (cursor_ < size && IsWhite(text[cursor_]))
                ++cursor_;
        }
    }
    return 1;
}

void core_DecodeVXUrl::AddPart(unsigned id, const prString& body) {
    unsigned length = body.GetSize();
    // Trailing blanks are dropped before escaping: id 'Q' with the body "A(B) " appends
    // "Q(A\(B\))".
    while (length > 0 && IsWhite(body[length - 1]))
        --length;
    std::string part;
    part += static_cast<char>(id);
    part += '(';
    const char* text = body.GetPtr();
    for (unsigned i = 0; i < length; ++i) {
        if (IsEscaped(text[i]))
            part += '\\';
        part += text[i];
    }
    part += ')';
    url_.Append(part.data(), static_cast<int>(part.size()));
}

int core_DecodeVXUrl::HasCode(unsigned id) const {
    if (id == Separator)
        return url_.Index("),") != prString::npos;
    const char code[3] = {static_cast<char>(id), '(', '\0'};
    return url_.Index(code) != prString::npos;
}
