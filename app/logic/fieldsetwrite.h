// Writing a chosen output field list back to the settings file as the open
// databases' field set for that kind of output ([Show], [Print] or
// [Download]), keyed by each member database's family code. The keys and
// field names come from databases and servers: a key that is not letters,
// digits, "_" and "-", or a value holding control characters or brackets,
// could write other settings (a line end, "=" or "[" in the file), so such
// an item is skipped with a warning and the rest is written.
#pragma once

#include <string>
#include <vector>

#include "app/logic/messages.h"
#include "app/logic/profile.h"
#include "resources/output_res.h"

// The warning of an item left out (section, key, value).
constexpr int kMsgFieldSetSkipped = IDS_OUTPUT_FIELD_SET_SKIPPED;

// Whether the key may be written as a settings key / the text as a value.
bool IsSafeProfileKey(const std::string& key);
bool IsSafeProfileValue(const std::string& value);

// Writes the field list text (the field list's text of the chosen rows)
// into the section. A text without ":" (one database) is the value of
// every member's key. Otherwise its "*H" and "*M" items are written first
// as every member's value, then each "name:key" item is appended to its
// key's value (consecutive items of one key gathered, joined by commas); an
// item without a key is a field common to all members and is appended to
// every member's value.
void WriteFieldSet(uiProfile& profile, uiMessageSink& messages, const char* section,
                   const char* text, const std::vector<std::string>& memberKeys);
