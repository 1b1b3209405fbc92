// Helpers shared by the sources of the local field tables.
#pragma once

#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"

namespace localfields {

// Stores the text with its NUL.
void StoreText(ConfigObject_t* config, const char* tag, const std::string& text);

// The item's text (bounded by its length), or `dflt` when it is absent.
std::string ItemText(ConfigObject_t* config, const char* tag, const char* dflt = "");
bool HasItem(ConfigObject_t* config, const char* tag);

// Copies text into a fixed field of `size` bytes, cut to size - 1.
void CopyFixed(char* out, u32 size, const std::string& text);

// The short names of a lookup result (not expanded), in result order.
std::vector<std::string> LookupNames(FieldTableObject_t* table, const std::string& names);

// Sets (or clears) attribute bits of every field a lookup of the names finds.
void ChangeFlags(FieldTableObject_t* table, const std::string& names, u32 set, u32 clear);

}  // namespace localfields
