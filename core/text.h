// Text utilities shared by the consoles, the script reader and the object
// files, and the date-time record used for time stamps.
#pragma once

#include <cstddef>
#include <cstdint>

// Splits a text in place at any of the separator bytes, keeping double-quoted
// runs together (the quotes stay in the token). A non-NULL text restarts the
// scan; NULL continues where the last call stopped. Returns the token, or
// NULL when the text has ended. One tokenization runs at a time.
char* Text_TokenizeQuoted(char* text, const char* separators);

// Reads one token after blanks: a double-quoted string (with escapes decoded
// when `unescape` is set), a "$"/"0x" hexadecimal number, a decimal number
// with at most one point and one exponent, or an identifier of letters, digits, '_'
// and '.'. `capacity` counts the destination's bytes with the terminator.
// Returns 1 and stores the position after the token in `next` (when not
// NULL); returns 0 when no token was read, it did not fit, or a quoted string
// was not closed (then `next` is left alone and the destination is empty
// when it has room for the terminator).
int Text_ReadToken(const char* source, char* destination, const char** next, size_t capacity, int unescape);

// "$ff" and "0xff" are hexadecimal; anything else is an optionally signed
// decimal integer up to the first other character.
int32_t Text_ParseNumber(const char* text);
// A decimal real with optional sign, fraction and exponent, after leading
// blanks; 0.0 when the text holds no number.
double Text_ParseReal(const char* text);
// 'a'..'z' to 'A'..'Z' in place; returns the text.
char* Text_ToUpper(char* text);
// Replaces every byte `from` by `to` in place; returns how many were replaced.
int Text_ReplaceChar(char* text, char from, char to);
// Natural order: runs of digits compare by value. Negative, zero or positive
// when x sorts before, with or after y.
int Text_CompareNatural(const char* x, const char* y, int ignoreCase);

struct DateTime {
    int32_t year;
    int32_t month;  // 1-12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};

// Room for any fully formatted date (seven values of up to 11 characters).
constexpr size_t DATE_TEXT_SIZE = 96;

void Date_Now(DateTime* out);
// "%04d-%02d-%02d" of year, month, day. Each formatter returns the length.
int Date_FormatDate(char* buffer, size_t size, const DateTime* d);
// "%02d-%02d-%02d" of hour, minute, second.
int Date_FormatTime(char* buffer, size_t size, const DateTime* d);
// "%04d" of millisecond.
int Date_FormatMillis(char* buffer, size_t size, const DateTime* d);
// Date and time joined by '-' (and the milliseconds when asked), or only the
// milliseconds, or the empty text.
int Date_Format(const DateTime* d, char* buffer, size_t size, int withDateAndTime, int withMillis);
// Reads "Y-M-D-h-m-s-ms", "Y-M-D" (year above 1999) or "h-m-s[-ms]" (today).
// Returns 1 when understood; otherwise 0 with d holding the current time.
int Date_Parse(DateTime* d, const char* text);
// 1 when b is later than a, -1 when earlier, 0 when equal.
int Date_Compare(const DateTime* a, const DateTime* b);
// Approximate days from a to b: months count 31 days and years 365.
int32_t Date_DayDifference(const DateTime* a, const DateTime* b);

// The string writer of the parameter print handlers. Without `quote` the
// text is copied as it is; with it, it is written as one or more double-
// quoted segments joined by one blank, with tab, line feed, carriage return,
// double quote and backslash escaped; a segment, counting its opening quote
// and both characters of each escape, stays within `segmentLimit`. `room`
// counts the output bytes, terminator included: the output is always
// terminated when room > 0, an escape is never split and a segment that was
// opened is always closed, so a cut text is still well formed. Returns the
// characters written, terminator not counted.
int Text_QuoteString(char* output, int quote, int room, const char* text, int segmentLimit);
