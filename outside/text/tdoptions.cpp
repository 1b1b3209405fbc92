/*
 * Stores and returns the option texts, turning a null text into an empty one.
 */
#include "outside/text/tdoptions.h"

void tdOptions::SetString(unsigned index, const char* text) {
    if (index < cSTRINGS)
        strings_[index] = text ? text : "";
}

const char* tdOptions::GetString(unsigned index) const {
    return index < cSTRINGS ? strings_[index].c_str() : "";
}
