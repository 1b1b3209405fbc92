/*
 * Manages the settings object of a records display, in which the field list is the one member with
 * memory of its own. The main constructor adopts the caller's pointer, while copying, assignment
 * and SetFieldList go through CopyList, so no two objects made that way share a list. Whatever
 * replaces the list must release the old one with prFree and supply text from prAlloc.
 */
#include "VXLIB/RECDIS/RDOPTION.h"

#include <cstring>

// The pointer is stored without a copy, so the caller must not free it or pass it to a second
// object: each destructor would free it.
rdOptions::rdOptions(Usage usage, FieldLabels labels, char* fieldList, int indent,
                     int embeddedGraphics, int recordNumbers, long leftMargin, long rightMargin,
                     int rulerMode, long rulerWidth, int markerIcons, int markerBorder,
                     int recordBreaks, int tableBreaks, unsigned markupLevel)
    : tdOptions(leftMargin, rightMargin),
      usage_(usage),
      field_list_(fieldList),
      labels_(labels),
      indent_(indent),
      record_numbers_(recordNumbers),
      ruler_mode_(rulerMode),
      ruler_width_(rulerWidth),
      marker_icons_(markerIcons),
      marker_border_(markerBorder),
      record_breaks_(recordBreaks),
      table_breaks_(tableBreaks),
      markup_level_(markupLevel),
      embedded_graphics_(embeddedGraphics) {}

rdOptions::rdOptions(const rdOptions& source)
    : tdOptions(source),
      usage_(source.usage_),
      field_list_(CopyList(source.field_list_)),
      labels_(source.labels_),
      indent_(source.indent_),
      record_numbers_(source.record_numbers_),
      ruler_mode_(source.ruler_mode_),
      ruler_width_(source.ruler_width_),
      marker_icons_(source.marker_icons_),
      marker_border_(source.marker_border_),
      record_breaks_(source.record_breaks_),
      table_breaks_(source.table_breaks_),
      markup_level_(source.markup_level_),
      embedded_graphics_(source.embedded_graphics_) {}

rdOptions& rdOptions::operator=(const rdOptions& source) {
    // Self-assignment has nothing to copy and would only reallocate the list.
    if (this == &source)
        return *this;
    tdOptions::operator=(source);
    // Copied before the old list is freed, so a failed copy leaves no
    // dangling pointer behind.
    char* list = CopyList(source.field_list_);
    prFree(field_list_);
    // When the allocator refuses, this becomes null and the remaining settings are still taken
    // over, unlike SetFieldList, which keeps its old list.
    field_list_ = list;
    usage_ = source.usage_;
    labels_ = source.labels_;
    indent_ = source.indent_;
    record_numbers_ = source.record_numbers_;
    ruler_mode_ = source.ruler_mode_;
    ruler_width_ = source.ruler_width_;
    marker_icons_ = source.marker_icons_;
    marker_border_ = source.marker_border_;
    record_breaks_ = source.record_breaks_;
    table_breaks_ = source.table_breaks_;
    markup_level_ = source.markup_level_;
    embedded_graphics_ = source.embedded_graphics_;
    return *this;
}

rdOptions::~rdOptions() {
    prFree(field_list_);
}

int rdOptions::SetFieldList(const char* fieldList) {
    char* list = CopyList(fieldList);
    // A null copy is a failure only if there was text to copy; a null argument clears the list and
    // answers 1.
    if (fieldList && !list)
        return 0;
    // The new text may be the old list itself: it is copied before the free.
    prFree(field_list_);
    field_list_ = list;
    return 1;
}

char* rdOptions::CopyList(const char* list) {
    if (!list)
        return nullptr;
    // The terminating zero is counted, so a list of 5 characters takes 6 bytes and memcpy brings
    // the terminator along.
    std::size_t n = std::strlen(list) + 1;
    char* copy = static_cast<char*>(prAlloc(n));
    if (copy)
        std::memcpy(copy, list, n);
    return copy;
}
