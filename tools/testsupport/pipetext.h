// Reading what the core's pipes deliver, for tests: a pipe's text whole, and
// cooked text with its hit marks shown.
#pragma once

#include <string>

#include "core/runtime/pipe.h"

namespace kvtest {

// The text a pipe delivers, read whole ("" for no pipe) in reads of `chunk`
// bytes (an odd size makes the pipe's deliveries end mid-run).
inline std::string PipeText(PipeObject_t* pipe, u32 chunk = 256) {
    std::string out;
    if (!pipe || chunk == 0)
        return out;
    std::string buffer(chunk, '\0');
    for (u32 at = 0;;) {
        const u32 n = pipe->Read(pipe, static_cast<i32>(at), buffer.data(), chunk);
        if (n == 0)
            break;
        out.append(buffer, 0, n);
        at += n;
    }
    return out;
}

// The words of a cooked text with hit marks kept as [..] and every other
// escape sequence dropped.
inline std::string HitMarked(const std::string& cooked) {
    std::string out;
    for (size_t i = 0; i < cooked.size(); ++i) {
        if (cooked[i] != '\x1B') {
            out += cooked[i];
            continue;
        }
        if (i + 1 < cooked.size()) {
            if (cooked[i + 1] == 'H')
                out += '[';
            else if (cooked[i + 1] == 'h')
                out += ']';
        }
        ++i;
    }
    return out;
}

}  // namespace kvtest
