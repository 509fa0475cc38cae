// Test-side decoder of IFF FORM DR2D files: turns the bytes into readable
// text so that expectations read like the drawing they describe, and rejects
// malformed framing.
//
// Text format, one line per chunk (every line ends with "\n"):
//   FORM <length> DR2D                    the top FORM; its chunks follow unindented
//   NAME <length> "<text>"                also ANNO; bytes outside printable ASCII,
//                                         '"' and '\' are written \xNN, \" and \\.
//   DRHD <length> <xleft> <ytop> <xright> <ybot>
//   DASH <length> id=<n> dashes=<n>[ <f>...]
//   CMAP <length>[ rrggbb...]             lower-case hex, one word per entry
//   ATTR <length> filltype=<n> join=<n> dash=<n> arrow=<n> fill=<n> edge=<n> layer=<n> thick=<f>
//   CPLY <length> points=<n>              also OPLY; then one line per point,
//     <x> <y>                             indented by two spaces:
//     bezier                              the indicator (0xFFFFFFFF, 1)
//     move                                the indicator (0xFFFFFFFF, 2)
//     indicator <flag>                    an indicator with any other flag
//   FONS <length> id=<n> pad=<n> prop=<n> serif=<n> "<name>"
//   STXT <length> pad=<n> font=<n> w=<f> h=<f> x=<f> y=<f> rot=<f> chars=<n> "<text>"
//   <ID> <length>                         any other chunk
// A group chunk (FORM, LIST, CAT, PROP) nested in the FORM prints
// "<ID> <length> <TYPE>" and its chunks two spaces further in.
// Floats (<f>, coordinates) are printed in the shortest form that reads back
// to the same float ("10", "0.5", "-0", "1e-08", "nan").
//
// Rejected (ok false, `error` says where): a chunk header or length that
// overruns its container, a missing or non-zero pad byte after an odd length,
// a record whose count does not match its chunk length (ATTR 14, DRHD 16,
// DASH, CMAP, OPLY/CPLY, FONS, STXT), an identifier that is not four printable
// characters, a file that is not exactly one FORM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct dr2d_decode_options {
    // false: polygon chunks print their header line only (points are still checked).
    bool show_points = true;
};

struct dr2d_decoding {
    bool ok = false;
    std::string text; // the decoding (up to the error when !ok)
    std::string error; // what is malformed, with its byte offset
};

// Decodes the bytes of a DR2D file.
dr2d_decoding dr2d_decode(std::span<const std::uint8_t> bytes, dr2d_decode_options options = {});

// Decodes the file at `path`; an unreadable file gives ok false.
dr2d_decoding dr2d_decode_file(const std::string& path, dr2d_decode_options options = {});

// The decoding's text, or "ERROR: <error>\n<text so far>" when it failed:
// handy as the one value an expectation compares.
std::string dr2d_text(std::span<const std::uint8_t> bytes, dr2d_decode_options options = {});
std::string dr2d_text_of_file(const std::string& path, dr2d_decode_options options = {});
