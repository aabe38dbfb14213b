#pragma once

#include "platform/classes/Streams.h"

#include <string_view>

// Converts the first object of Input's object text, from its position on, into the binary
// component form on Output; what follows that object's "end" is ignored.
//
// The text: headers "object Name: TClass [n]" ("inherited" and "inline" too; the name, or the
// name and its colon, may be left out), dotted "Name = value" lines, children, "end". Values:
// signed integers; floats with "." and an exponent, "s" for single, "c" for currency (the value
// times 10000), "d" for a date; identifiers (True, False, nil and Null among them); quoted pieces
// and #codes joined directly or by "+" across lines (a code above 255 makes the string wide, and
// every byte of it then stands for the code equal to it); [sets], (lists), <collections of
// "item [n] ... end">, {hex bytes}. EParserError with the line for text that does not parse.
void ObjectTextToBinary(TStream& input, TStream& output);
void ObjectTextToBinary(std::string_view text, TStream& output);
