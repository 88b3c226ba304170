// What a line of the data section holds, written once for every reader of
// the rows: the forward reader (in turn and on the worker threads), the
// wrapped reader and the reading of the last row from the file's end. Two
// readings of one line that found different values would tell the user
// that the input changed while it was read.
//
// A line ends in LF, CR LF or a lone CR. A line whose first byte that is
// no blank is "#" is a comment; any other line holds the values that its
// separators leave between them, and one that holds none is blank. A zero
// byte inside a line is a byte of a value (a value of its own between
// separators), never a separator, so that it is shown as the value that is
// no number.
//
// The primitives work on bytes held in a block whose byte at `end` is a
// zero byte (the text stream's sentinel) and, for a line, on [b, e) where
// the byte at e is the line's first end byte or that sentinel: so no loop
// over a line's bytes needs a bound of its own. Each is a template on the
// delimiter rule, a type that gives the byte classes (Las2Dlm below); a
// reader is instantiated once per rule, so that one rule's loop never
// tests another's cases.
#pragma once

namespace lasmean::las {

// What a byte is to the row syntax. The separators come right after
// byte_value, so that a byte known to be no value byte separates when its
// class is at most byte_delim: the forward reader's loop tests it so.
enum ByteClass : unsigned char {
  byte_value = 0,  // part of a value
  byte_blank = 1,  // blank or tab: separates values; may stand before the "#" of a comment
  byte_delim = 2,  // a separator that is no blank: a comment begins with none
  byte_cr = 3,
  byte_lf = 4,
  byte_nul = 5,  // the block's sentinel at `end`, or a zero byte of a value before it
};

struct ByteClasses {
  unsigned char c[256];
};

// The classes of a rule whose separators are blanks, tabs and the bytes of
// `delims`.
constexpr ByteClasses classes_with(const char* delims) {
  ByteClasses t{};
  t.c[static_cast<unsigned char>(' ')] = byte_blank;
  t.c[static_cast<unsigned char>('\t')] = byte_blank;
  for (const char* d = delims; *d; ++d) t.c[static_cast<unsigned char>(*d)] = byte_delim;
  t.c[static_cast<unsigned char>('\r')] = byte_cr;
  t.c[static_cast<unsigned char>('\n')] = byte_lf;
  t.c[0] = byte_nul;
  return t;
}

// The delimiter rule of LAS 1.2 and 2.0 data: blanks, tabs and commas
// separate values, a run of them is one separator, so no value is empty.
// A rule is a type with its `classes`; a rule under which an item may be
// empty or hold blanks gives that as a constant of its own, which the
// primitives test with `if constexpr`, so that this rule's code does not
// change for it.
struct Las2Dlm {
  static constexpr ByteClasses classes = classes_with(",");
};

template <class Dlm>
inline unsigned char byte_class(const char* s) {
  return Dlm::classes.c[static_cast<unsigned char>(*s)];
}

template <class Dlm>
inline bool is_line_end_byte(char c) {
  unsigned char k = Dlm::classes.c[static_cast<unsigned char>(c)];
  return k == byte_cr || k == byte_lf;
}

// Whether a byte of class k at s begins or continues a value: a value
// byte, or a zero byte that is not the sentinel at `end`.
inline bool in_value(unsigned char k, const char* s, const char* end) {
  return k == byte_value || (k == byte_nul && s < end);
}

template <class Dlm>
inline bool is_value_byte(const char* s, const char* end) {
  return in_value(byte_class<Dlm>(s), s, end);
}

inline bool separates(unsigned char k) {
  return k == byte_blank || k == byte_delim;
}

template <class Dlm>
inline bool is_separator(const char* s) {
  return separates(byte_class<Dlm>(s));
}

// s moved over the blanks (not the other separators) before a line's text.
template <class Dlm>
inline const char* skip_blanks(const char* s) {
  while (byte_class<Dlm>(s) == byte_blank) ++s;
  return s;
}

template <class Dlm>
inline const char* skip_separators(const char* s) {
  while (is_separator<Dlm>(s)) ++s;
  return s;
}

// The line is a comment when this holds of its first byte that is no blank.
inline bool comment_at(const char* s) {
  return *s == '#';
}

// s at the first byte of a value: the end of the value, the first byte
// behind it that is no value byte. The zero bytes among its bytes are
// rare, so the loop runs over the plain ones and looks at a zero byte only
// where it stopped.
template <class Dlm>
inline const char* value_end(const char* s, const char* end) {
  for (;;) {
    while (byte_class<Dlm>(++s) == byte_value) {
    }
    if (*s == 0 && s < end) continue;
    return s;
  }
}

// s at a line end byte (CR or LF) or at `end`: the start of the next line,
// a CR LF being one line end. nullptr when the block does not show it yet:
// a CR at its last byte (a LF may follow), or `end` before the end of the
// input (the line goes on in the next block).
template <class Dlm>
inline const char* next_line(const char* s, const char* end, bool eof) {
  unsigned char k = byte_class<Dlm>(s);
  if (k == byte_lf) return s + 1;
  if (k == byte_cr) {
    if (s + 1 == end && !eof) return nullptr;
    return s[1] == '\n' ? s + 2 : s + 1;
  }
  return eof ? s : nullptr;  // s == end
}

// The line at s: its end in *e (its first line end byte, or `end` for a
// last line without one) and the start of the line after it, nullptr when
// the block does not hold its end yet.
template <class Dlm>
inline const char* line_at(const char* s, const char* end, bool eof, const char** e) {
  for (;;) {
    unsigned char k = byte_class<Dlm>(s);
    if (k == byte_lf || k == byte_cr || (k == byte_nul && s == end)) break;
    ++s;
  }
  *e = s;
  return next_line<Dlm>(s, end, eof);
}

// f(first, last) for each value of the line [b, e), in order, while f
// returns true; false when f stopped it. The byte at e must end the line
// (a line end byte, or the zero sentinel at e).
template <class Dlm, class F>
inline bool for_each_value(const char* b, const char* e, F&& f) {
  const char* s = b;
  for (;;) {
    s = skip_separators<Dlm>(s);
    if (!is_value_byte<Dlm>(s, e)) return true;  // at e
    const char* t = s;
    s = value_end<Dlm>(s, e);
    if (!f(t, s)) return false;
  }
}

// The values a line [b, e) gives to the rows: 0 for a comment or a blank
// line, which hold no row.
template <class Dlm>
inline int row_values(const char* b, const char* e) {
  if (comment_at(skip_blanks<Dlm>(b))) return 0;
  int n = 0;
  for_each_value<Dlm>(b, e, [&](const char*, const char*) {
    ++n;
    return true;
  });
  return n;
}

}  // namespace lasmean::las
