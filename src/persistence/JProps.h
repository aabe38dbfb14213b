#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Streams.h"

#include <string_view>

// A component as object text: the platform writer's binary form of it (children left out when
// IgnoreChildren), converted to text with the two filters, accents normalised. Errors of the
// writer reach the caller; the conversion's own end the text where they happen.
AnsiString ComponentToText(TComponent* component, bool ignoreChildren,
                           std::string_view objectFilter, std::string_view propertyFilter);

// Reads the text from its first "object " + Name (the component's own name when Name is empty)
// into Component; a text without it reads nothing. Parser and reader errors reach the caller.
void TextToComponent(const AnsiString& text, std::string_view name, TComponent* component);

// The text with its first line replaced by "object Name: Class" of the component, unless that
// line already contains it; every line ends in CR LF. EListError for an empty text.
AnsiString NormalizeObjectHeader(const AnsiString& text, TComponent* component);

// The binary form as indented object text. ObjectFilter selects the objects (besides the first)
// whose names occur in it, PropertyFilter the properties whose names occur in it; empty selects
// all. A damaged stream ends the text where the damage starts.
AnsiString ObjectBinaryToText(TStream& input, std::string_view objectFilter,
                              std::string_view propertyFilter);

// Where an apostrophe directly precedes "ó": "''ó'#" becomes "'#243#", then "''ó" becomes
// "'#243'"; other texts are returned as they are.
AnsiString NormalizeAccents(AnsiString text);
