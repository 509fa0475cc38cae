// The converter: interprets the SVG bytes into a diagram and writes it as an
// IFF FORM DR2D structured drawing.
#pragma once

#include <cstddef>
#include <cstdio>

#include "command/iff_writer.h"
#include "drawlet/drawlet.h"

// Largest number of points one polygon chunk can carry (its count is a UWORD).
inline constexpr std::size_t plotcast_MAX_POLYGON_POINTS = 65535;
// Largest number of text bytes one STXT chunk can carry (its count is a UWORD).
inline constexpr std::size_t plotcast_MAX_TEXT_BYTES = 65535;

// Interprets `size` bytes of SVG at `buffer` and writes the drawing to `iff`,
// which is open for writing. Failures of the interpretation go to standard
// error; the shapes made before a failure are still written. Returns 0, or 1
// when no drawing was written: no diagram could be created, or the FORM could
// not be opened (nothing is written then; the reason is on standard error,
// or the IFF writer has failed).
int plotcast_convert(iff_writer& iff, const char* buffer, std::size_t size, const char* input_name);

// Writes "drawlet_parse failed: " and the text of `code` (with the diagram's
// error line and message for drawlet_SVG_ERROR) and a newline to `out`.
void plotcast_print_parse_failure(std::FILE* out, drawlet_code code, const drawlet_diagram& diagram);

// Writes `diagram` as one FORM DR2D: NAME (`input_name`), ANNO, DRHD, DASH,
// CMAP, then per shape ATTR and its OPLY/CPLY or FONS/STXT chunks. A chunk
// that cannot be opened is left out and the writing goes on. Without memory
// for a shape's bytes, or for an entry of its colour in the colour map, the
// shape is left out whole; any such loss is reported
// once on standard error ("plotcast: out of memory while writing the
// drawing"), and the FORM stays well formed. Returns false when the FORM
// itself cannot be opened: nothing is written then.
bool plotcast_write_diagram(iff_writer& iff, const drawlet_diagram& diagram, const char* input_name);
