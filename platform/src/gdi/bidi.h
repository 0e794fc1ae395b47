// Right-to-left scripts for text output: Arabic letters take their joined shapes, and runs of right-to-left
// characters are put in the order they show on the device. A small subset of what a shaping engine does: one
// presentation form per letter (no ligatures), and one embedding level per run.
#pragma once

#include <string>
#include <string_view>

namespace qv::gdi {

// Whether the text holds a right-to-left letter (Hebrew, Arabic and their presentation forms).
bool has_rtl(std::u16string_view text);
// Each Arabic letter replaced by its isolated, initial, medial or final presentation form by its neighbours;
// same length as the text, other characters unchanged.
std::u16string shape_arabic(std::u16string_view text);
// The characters in display order, left to right. With a left-to-right base each right-to-left run (letters
// with the spaces and punctuation between them) is reversed in place; with a right-to-left base the whole line
// runs right to left and only the left-to-right runs (Latin letters, digits) keep their own order. Brackets in
// reversed runs are mirrored.
std::u16string visual_order(std::u16string_view text, bool rtl_base);

}  // namespace qv::gdi
