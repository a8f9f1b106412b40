// Pattern matcher: normalising pass, compiler and backtracking matcher.
#include "core/pattern.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One saved choice of the matcher. A greedy star over single bytes keeps one
// entry whose repeat count says how many more bytes it may give back.
struct PatternStackEntry {
    int32_t depth;
    int32_t captureCount;
    int32_t position;
    int32_t state;
    int32_t repeat;
};

struct PatternCapture {
    int32_t start;
    int32_t length;
};

constexpr int32_t PATTERN_FLAGS = PATTERN_FLAG_REPEAT | PATTERN_FLAG_SKIPPABLE_GROUP | PATTERN_FLAG_OPTIONAL;

}  // namespace

// The matcher's working storage and the last match's captures, shared by all
// matches; and the two slots of the string and wildcard operations.
static PatternStackEntry pattern_stack[PATTERN_STACK_SIZE];
// Bytes consumed by nested groups; 64-bit since they are never restored on
// backtracking and may add up over a long attempt.
static int64_t pattern_groupCounters[PATTERN_MAX_STATES];
static PatternCapture pattern_captures[PATTERN_MAX_CAPTURES];
static PatternCapture pattern_lastCaptures[PATTERN_MAX_CAPTURES];
static int pattern_lastCaptureCount;
static PatternProgram pattern_matchSlot;
static PatternProgram pattern_searchSlot;

/*
==================
Pattern_Normalize

Checks the pattern and writes it with every '+' expanded into the atom, the
atom again and '*'. The output must fit `size` bytes with its terminator: a
longer expansion is refused, since the compiled table has room for only one
state per expanded byte.
==================
*/
int Pattern_Normalize(char* destination, size_t size, const char* pattern) {
    if (destination == nullptr || size == 0 || pattern == nullptr) {
        return 0;
    }
    size_t out = 0;
    auto emit = [&](char c) {
        if (out + 1 >= size) {
            return false;
        }
        destination[out++] = c;
        return true;
    };
    size_t groupStack[PATTERN_BUFFER_SIZE];
    size_t groupDepth = 0;
    bool afterQuantifier = true;  // a pattern cannot begin with a quantifier
    bool inCapture = false;
    // Where the last repeatable item (a byte, an escaped pair, a class or a
    // whole group) begins in the output; -1 after anything else.
    long lastItem = -1;
    destination[0] = '\0';

    for (size_t i = 0; pattern[i] != '\0'; i++) {
        char c = pattern[i];
        size_t itemStart = out;
        switch (c) {
            case '(':
                if (groupDepth >= PATTERN_BUFFER_SIZE || !emit(c)) return 0;
                groupStack[groupDepth++] = itemStart;
                lastItem = -1;
                afterQuantifier = false;
                break;
            case ')':
                if (groupDepth == 0) return 0;  // no group open
                if (!emit(c)) return 0;
                lastItem = static_cast<long>(groupStack[--groupDepth]);
                afterQuantifier = false;
                break;
            case '*':
            case '?':
                if (afterQuantifier || !emit(c)) return 0;
                lastItem = -1;
                afterQuantifier = true;
                break;
            case '+': {
                if (afterQuantifier) return 0;
                // After '(', '{', '}', '^' or '$' there is no atom to repeat.
                if (lastItem < 0) return 0;
                size_t from = static_cast<size_t>(lastItem);
                size_t length = out - from;
                for (size_t k = 0; k < length; k++) {
                    if (!emit(destination[from + k])) return 0;
                }
                if (!emit('*')) return 0;
                lastItem = -1;
                afterQuantifier = true;
                break;
            }
            case '/':
            case '\\':
                // The escaped byte is not examined; a lone escape at the end
                // has none and is malformed.
                if (pattern[i + 1] == '\0') return 0;
                if (!emit(c) || !emit(pattern[i + 1])) return 0;
                i++;
                lastItem = static_cast<long>(itemStart);
                afterQuantifier = false;
                break;
            case '[':
                if (!emit(c)) return 0;
                for (;;) {
                    char k = pattern[++i];
                    if (k == '\0') return 0;  // the class is not closed
                    if (!emit(k)) return 0;
                    if (k == '/' || k == '\\') {
                        if (pattern[i + 1] == '\0') return 0;
                        if (!emit(pattern[++i])) return 0;
                    } else if (k == ']') {
                        break;
                    }
                }
                lastItem = static_cast<long>(itemStart);
                afterQuantifier = false;
                break;
            case '{':
                if (groupDepth > 0 || inCapture) return 0;
                if (!emit(c)) return 0;
                inCapture = true;
                lastItem = -1;
                afterQuantifier = false;
                break;
            case '}':
                if (!inCapture) return 0;
                if (!emit(c)) return 0;
                inCapture = false;
                lastItem = -1;
                afterQuantifier = false;
                break;
            case '^':
            case '$':
                if (!emit(c)) return 0;
                lastItem = -1;
                afterQuantifier = false;
                break;
            default:
                if (!emit(c)) return 0;
                lastItem = static_cast<long>(itemStart);
                afterQuantifier = false;
                break;
        }
    }
    destination[out] = '\0';
    return 1;
}

/*
==================
Pattern_FromWildcard
==================
*/
int Pattern_FromWildcard(const char* wildcard, char* destination, size_t size) {
    if (destination == nullptr || size == 0) {
        return 0;
    }
    destination[0] = '\0';
    if (wildcard == nullptr) {
        return 0;
    }
    size_t out = 0;
    auto emit = [&](char c) {
        if (out + 1 >= size) {
            return false;
        }
        destination[out++] = c;
        return true;
    };
    bool ok = emit('^');
    for (size_t i = 0; ok && wildcard[i] != '\0'; i++) {
        char c = wildcard[i];
        switch (c) {
            case '*': ok = emit('.') && emit('*'); break;
            case '?': ok = emit('.'); break;
            case '.':
            case '$':
            case '(':
            case ')':
            case '^': ok = emit('/') && emit(c); break;
            case '/':
            case '\\':
                if (wildcard[i + 1] == '\0') {
                    ok = false;  // a lone escape at the end
                    break;
                }
                ok = emit(c) && emit(wildcard[i + 1]);
                i++;
                break;
            default: ok = emit(c); break;
        }
    }
    ok = ok && emit('$');
    if (!ok) {
        destination[0] = '\0';
        return 0;
    }
    destination[out] = '\0';
    return 1;
}

/*
==================
Pattern_ReadClassByte

One member byte of a class, with its escapes. Moves past it; false when an
escape has no byte after it.
==================
*/
static bool Pattern_ReadClassByte(const char*& p, uint8_t* value) {
    char c = *p;
    if (c == '\\') {
        char e = p[1];
        if (e == '\0') return false;
        switch (e) {
            case 'n': case 'N': *value = 10; break;
            case 'r': case 'R': *value = 13; break;
            case 't': case 'T': *value = 9; break;
            default: *value = static_cast<uint8_t>(e); break;
        }
        p += 2;
        return true;
    }
    if (c == '/') {
        if (p[1] == '\0') return false;
        *value = static_cast<uint8_t>(p[1]);
        p += 2;
        return true;
    }
    *value = static_cast<uint8_t>(c);
    p++;
    return true;
}

/*
==================
Pattern_Compile
==================
*/
int Pattern_Compile(const char* pattern, PatternState* states, PatternClassTable* classes) {
    if (states == nullptr || classes == nullptr) {
        return 0;
    }
    char expanded[PATTERN_BUFFER_SIZE];
    if (!Pattern_Normalize(expanded, sizeof(expanded), pattern)) {
        return 0;
    }
    std::memset(classes[0], 1, sizeof(PatternClassTable));
    int classCount = 1;

    int count = 0;
    int32_t openGroups[PATTERN_MAX_STATES];
    int openDepth = 0;
    int32_t groupOpenState[PATTERN_MAX_STATES];
    int32_t groupsSeen = 0;
    bool captureOpen = false;

    // Appends a state with next = its index + 1 and no alternative.
    auto append = [&](int32_t opcode) -> PatternState* {
        if (count >= PATTERN_MAX_STATES - 1) {
            return nullptr;  // keep room for the end state
        }
        PatternState* st = &states[count];
        st->parentGroup = -1;
        st->group = 0;
        st->opcode = opcode;
        st->next = count + 1;
        st->alternative = -1;
        count++;
        return st;
    };

    const char* p = expanded;
    while (*p != '\0') {
        char c = *p;
        if (c == '*') {
            if (count == 0) return 0;
            PatternState* last = &states[count - 1];
            int32_t base = last->opcode & ~PATTERN_FLAGS;
            if (base < PATTERN_OP_END || (base >= PATTERN_OP_CLASS && base < PATTERN_OP_CLASS + PATTERN_MAX_CLASSES)) {
                last->opcode |= PATTERN_FLAG_REPEAT;
                last->next = count - 1;
                last->alternative = count;
            } else if (base == PATTERN_OP_GROUP_CLOSE) {
                PatternState* open = &states[groupOpenState[last->group]];
                last->next = groupOpenState[last->group];
                open->opcode |= PATTERN_FLAG_SKIPPABLE_GROUP;
                last->opcode |= PATTERN_FLAG_REPEAT;
                last->alternative = count;
            } else {
                return 0;  // nothing repeatable before the star
            }
            p++;
            continue;
        }
        if (c == '?') {
            if (count == 0) return 0;
            PatternState* last = &states[count - 1];
            if ((last->opcode & ~PATTERN_FLAGS) == PATTERN_OP_GROUP_CLOSE) {
                states[groupOpenState[last->group]].opcode |= PATTERN_FLAG_SKIPPABLE_GROUP;
            }
            last->opcode |= PATTERN_FLAG_OPTIONAL;
            last->next = count;
            last->alternative = count;
            p++;
            continue;
        }

        PatternState* st = nullptr;
        switch (c) {
            case '/':
                // The normalising pass pairs a '\\' with the byte after it, but
                // here a '\\' is a plain byte: a '/' so left last escapes nothing.
                if (p[1] == '\0') return 0;
                st = append(static_cast<uint8_t>(p[1]));
                p += 2;
                break;
            case '.':
                st = append(PATTERN_OP_CLASS);
                p++;
                break;
            case '^':
                st = append(PATTERN_OP_START);
                p++;
                break;
            case '$':
                st = append(PATTERN_OP_EOL);
                p++;
                break;
            case '(':
                st = append(PATTERN_OP_GROUP_OPEN);
                if (st == nullptr) return 0;
                st->group = groupsSeen++;
                st->parentGroup = (openDepth > 0) ? openGroups[openDepth - 1] : -1;
                groupOpenState[st->group] = count - 1;
                openGroups[openDepth++] = st->group;
                p++;
                break;
            case ')': {
                if (openDepth == 0) return 0;
                int32_t group = openGroups[--openDepth];
                st = append(PATTERN_OP_GROUP_CLOSE);
                if (st == nullptr) return 0;
                st->group = group;
                st->parentGroup = states[groupOpenState[group]].parentGroup;
                states[groupOpenState[group]].alternative = count;
                p++;
                break;
            }
            case '{':
                if (captureOpen || openDepth > 0) return 0;
                st = append(PATTERN_OP_CAPTURE_START);
                if (st == nullptr) return 0;
                st->alternative = st->next;
                captureOpen = true;
                p++;
                break;
            case '}':
                if (!captureOpen || openDepth > 0) return 0;
                st = append(PATTERN_OP_CAPTURE_END);
                if (st == nullptr) return 0;
                st->alternative = st->next;
                captureOpen = false;
                p++;
                break;
            case '[': {
                p++;
                bool invert = false;
                if (*p == '~') {
                    invert = true;
                    p++;
                }
                uint8_t scratch[256] = {};
                for (;;) {
                    if (*p == '\0') return 0;  // the class is not closed
                    if (*p == ']') {
                        p++;
                        break;
                    }
                    uint8_t first = 0;
                    if (!Pattern_ReadClassByte(p, &first)) return 0;
                    if (p[0] == '-' && p[1] != '\0') {
                        // The byte after '-' ends the range even when it is ']'.
                        uint8_t last = static_cast<uint8_t>(p[1]);
                        p += 2;
                        if (first >= last) return 0;
                        for (int v = first; v <= last; v++) scratch[v] = 1;
                    } else {
                        scratch[first] = 1;
                    }
                }
                if (invert) {
                    for (uint8_t& v : scratch) v = v ? 0 : 1;
                }
                int index = 0;
                while (index < classCount && std::memcmp(classes[index], scratch, sizeof(scratch)) != 0) {
                    index++;
                }
                if (index >= PATTERN_MAX_CLASSES) return 0;  // no room for another distinct class
                if (index == classCount) {
                    std::memcpy(classes[index], scratch, sizeof(scratch));
                    classCount++;
                }
                st = append(PATTERN_OP_CLASS + index);
                break;
            }
            default:
                st = append(static_cast<uint8_t>(c));
                p++;
                break;
        }
        if (st == nullptr) return 0;
    }
    if (openDepth > 0 || captureOpen) {
        return 0;
    }
    PatternState* end = &states[count];
    end->parentGroup = -1;
    end->group = 0;
    end->opcode = PATTERN_OP_END;
    end->next = count;
    end->alternative = count;
    return 1;
}

int Pattern_Compile(const char* pattern, PatternProgram* program) {
    if (program == nullptr) {
        return 0;
    }
    return Pattern_Compile(pattern, program->states, program->classes);
}

static int Pattern_Upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

/*
==================
Pattern_MatchText

The matcher over a text of known length. Forgets the last captures, and sets
them anew on success. Every step is taken from `budget`; when it runs out
the match fails.
==================
*/
static int Pattern_MatchText(int* outLength, int* outCaptureCount, const uint8_t* text, int32_t n,
                             const PatternState* states, const PatternClassTable* classes, int ignoreCase,
                             int64_t* budget) {
    pattern_lastCaptureCount = 0;
    if (outLength != nullptr) *outLength = -1;
    if (outCaptureCount != nullptr) *outCaptureCount = 0;
    if (states == nullptr || classes == nullptr || text == nullptr) {
        return 0;
    }

    int32_t s = 0;
    int32_t j = 0;
    int32_t k = 0;
    int32_t d = 0;
    int64_t r = 0;
    int sp = 0;

    // Saves a choice; a repeat of the same state one byte further on extends
    // the top entry instead of taking a new one.
    auto push = [&]() {
        if (sp > 0) {
            PatternStackEntry& top = pattern_stack[sp - 1];
            if (top.state == s && top.depth == d && top.position == j - 1) {
                top.position = j;
                top.repeat++;
                return;
            }
        }
        pattern_stack[sp++] = PatternStackEntry{d, k, j, s, 0};
    };

    while ((*budget)-- > 0) {
        if (s == -1) {
            if (sp == 0) {
                return 0;
            }
            PatternStackEntry& top = pattern_stack[sp - 1];
            PatternStackEntry saved = top;
            if (top.repeat > 0) {
                top.repeat--;
                top.position--;
            } else {
                sp--;
            }
            j = saved.position;
            k = saved.captureCount;
            d = saved.depth;
            r = 0;
            s = states[saved.state].alternative;
            continue;
        }
        // Defends against a state table that was never compiled.
        if (s < 0 || s >= PATTERN_MAX_STATES) {
            return 0;
        }
        const PatternState& st = states[s];
        int32_t base = st.opcode & ~PATTERN_FLAGS;
        if (base == PATTERN_OP_END) {
            if (outLength != nullptr) *outLength = j;
            if (outCaptureCount != nullptr) *outCaptureCount = k;
            std::memcpy(pattern_lastCaptures, pattern_captures, sizeof(PatternCapture) * static_cast<size_t>(k));
            pattern_lastCaptureCount = k;
            return 1;
        }
        if (base == PATTERN_OP_CAPTURE_END) {
            if (k >= 1) {
                pattern_captures[k - 1].length = j - pattern_captures[k - 1].start;
            }
            s = st.next;
        } else if (base == PATTERN_OP_START) {
            s = (j == 0) ? st.next : st.alternative;
        } else if (base == PATTERN_OP_EOL) {
            s = (j >= n) ? st.next : st.alternative;
        } else if (base == PATTERN_OP_GROUP_OPEN) {
            if (st.group < 0 || st.group >= PATTERN_MAX_STATES) return 0;
            pattern_groupCounters[st.group] = 0;
            r = 0;
            if (st.opcode & PATTERN_FLAG_SKIPPABLE_GROUP) {
                push();
            }
            s = st.next;
            d++;
        } else if (base == PATTERN_OP_GROUP_CLOSE) {
            if (st.group < 0 || st.group >= PATTERN_MAX_STATES || st.parentGroup >= PATTERN_MAX_STATES) return 0;
            if (st.parentGroup >= 0) {
                pattern_groupCounters[st.parentGroup] += r;
            }
            if (r == 0) {
                r = pattern_groupCounters[st.group];
            }
            // A starred group whose pass consumed nothing leaves the repetition.
            s = (r != 0) ? st.next : st.alternative;
            d--;
        } else if (base == PATTERN_OP_CAPTURE_START) {
            // A tenth capture has no record: the whole match fails.
            if (k >= PATTERN_MAX_CAPTURES) {
                return 0;
            }
            pattern_captures[k].start = j;
            pattern_captures[k].length = 0;
            k++;
            s = st.next;
        } else {
            if (j >= n) {
                s = st.alternative;
            } else {
                int t = text[j];
                bool holds;
                if (base >= PATTERN_OP_CLASS && base < PATTERN_OP_CLASS + PATTERN_MAX_CLASSES) {
                    holds = classes[base - PATTERN_OP_CLASS][t] != 0;
                } else if (base < PATTERN_OP_END) {
                    holds = ignoreCase ? Pattern_Upper(base) == Pattern_Upper(t) : base == t;
                } else {
                    return 0;  // not an opcode
                }
                if (holds) {
                    if (st.opcode & (PATTERN_FLAG_REPEAT | PATTERN_FLAG_OPTIONAL)) {
                        push();
                    }
                    s = st.next;
                    j++;
                    r++;
                } else {
                    s = st.alternative;
                }
            }
        }
        if (sp >= PATTERN_STACK_SIZE) {
            return 0;
        }
    }
    return 0;  // too many steps
}

/*
==================
Pattern_TextLength

The matcher counts in 32 bits; a longer text is not matched.
==================
*/
static bool Pattern_TextLength(const char* text, int32_t* length) {
    if (text == nullptr) {
        return false;
    }
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    *length = static_cast<int32_t>(n);
    return true;
}

// The step budget of a match or search over n bytes.
static int64_t Pattern_Budget(int32_t n) { return PATTERN_MAX_STEPS + PATTERN_STEPS_PER_BYTE * int64_t{n}; }

int Pattern_Match(int* outLength, int* outCaptureCount, const char* text, const PatternState* states,
                  const PatternClassTable* classes, int ignoreCase) {
    int32_t n = 0;
    if (!Pattern_TextLength(text, &n)) {
        pattern_lastCaptureCount = 0;
        if (outLength != nullptr) *outLength = -1;
        if (outCaptureCount != nullptr) *outCaptureCount = 0;
        return 0;
    }
    int64_t budget = Pattern_Budget(n);
    return Pattern_MatchText(outLength, outCaptureCount, reinterpret_cast<const uint8_t*>(text), n, states,
                             classes, ignoreCase, &budget);
}

/*
==================
Pattern_Search

Tries every start position in turn; an empty text never matches, and '^'
holds at each start. The budget is proportional to the whole text, each
start taking from it at most what a match from there would get: a budget
of fixed size shared by the starts ran out after a few million cheap
failures, so a match late in a long text was never tried.
==================
*/
int Pattern_Search(const char* text, int* outStart, int* outLength, int* outCaptureCount,
                   const PatternState* states, const PatternClassTable* classes, int ignoreCase) {
    if (outStart != nullptr) *outStart = -1;
    if (outLength != nullptr) *outLength = -1;
    if (outCaptureCount != nullptr) *outCaptureCount = 0;
    pattern_lastCaptureCount = 0;
    int32_t n = 0;
    if (!Pattern_TextLength(text, &n)) {
        return 0;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    int64_t budget = Pattern_Budget(n);  // shared by all start positions
    for (int32_t i = 0; i < n && budget > 0; i++) {
        int64_t allowed = std::min(budget, Pattern_Budget(n - i));
        int64_t left = allowed;
        int found = Pattern_MatchText(outLength, outCaptureCount, bytes + i, n - i, states, classes, ignoreCase, &left);
        if (found) {
            if (outStart != nullptr) *outStart = i;
            return 1;
        }
        // An exhausted match leaves its budget at -1.
        budget -= allowed - std::max<int64_t>(left, 0);
    }
    return 0;
}

int Pattern_MatchString(const char* pattern, int* outLength, int* outCaptureCount, const char* text, int ignoreCase) {
    if (!Pattern_Compile(pattern, &pattern_matchSlot)) {
        pattern_lastCaptureCount = 0;
        if (outLength != nullptr) *outLength = -1;
        if (outCaptureCount != nullptr) *outCaptureCount = 0;
        return 0;
    }
    return Pattern_Match(outLength, outCaptureCount, text, pattern_matchSlot.states, pattern_matchSlot.classes,
                         ignoreCase);
}

/*
==================
Pattern_CollapseWildcard

Writes every run of unescaped '*' and '?' as its '?'s followed by one '*'
(when the run has any), which matches the same texts. The matcher
backtracks over each '*', so a typed run of them ("****x", "*?*?*?*?")
would take exponential time, and a long run would not fit the conversion
buffer at all.
==================
*/
static std::string Pattern_CollapseWildcard(const char* wildcard) {
    std::string out;
    if (wildcard == nullptr) {
        return out;
    }
    size_t i = 0;
    while (wildcard[i] != '\0') {
        char c = wildcard[i];
        if (c == '*' || c == '?') {
            bool star = false;
            for (; wildcard[i] == '*' || wildcard[i] == '?'; i++) {
                if (wildcard[i] == '*') {
                    star = true;
                } else {
                    out += '?';
                }
            }
            if (star) {
                out += '*';
            }
            continue;
        }
        out += c;
        i++;
        if ((c == '/' || c == '\\') && wildcard[i] != '\0') {
            out += wildcard[i++];  // an escaped byte is never a wildcard
        }
    }
    return out;
}

int Pattern_MatchWildcard(const char* wildcard, int* outLength, int* outCaptureCount, const char* text,
                          int ignoreCase) {
    char pattern[PATTERN_BUFFER_SIZE];
    if (wildcard == nullptr || !Pattern_FromWildcard(Pattern_CollapseWildcard(wildcard).c_str(), pattern, sizeof(pattern))) {
        pattern_lastCaptureCount = 0;
        if (outLength != nullptr) *outLength = -1;
        if (outCaptureCount != nullptr) *outCaptureCount = 0;
        return 0;
    }
    return Pattern_MatchString(pattern, outLength, outCaptureCount, text, ignoreCase);
}

int Pattern_SearchString(const char* pattern, const char* text, int* outStart, int* outLength,
                         int* outCaptureCount, int ignoreCase) {
    if (!Pattern_Compile(pattern, &pattern_searchSlot)) {
        pattern_lastCaptureCount = 0;
        if (outStart != nullptr) *outStart = -1;
        if (outLength != nullptr) *outLength = -1;
        if (outCaptureCount != nullptr) *outCaptureCount = 0;
        return 0;
    }
    return Pattern_Search(text, outStart, outLength, outCaptureCount, pattern_searchSlot.states,
                          pattern_searchSlot.classes, ignoreCase);
}

int Pattern_SearchWildcard(const char* wildcard, const char* text, int* outStart, int* outLength,
                           int* outCaptureCount, int ignoreCase) {
    char pattern[PATTERN_BUFFER_SIZE];
    if (wildcard == nullptr || !Pattern_FromWildcard(Pattern_CollapseWildcard(wildcard).c_str(), pattern, sizeof(pattern))) {
        pattern_lastCaptureCount = 0;
        if (outStart != nullptr) *outStart = -1;
        if (outLength != nullptr) *outLength = -1;
        if (outCaptureCount != nullptr) *outCaptureCount = 0;
        return 0;
    }
    return Pattern_SearchString(pattern, text, outStart, outLength, outCaptureCount, ignoreCase);
}

/*
==================
Pattern_GetCapture

The copy also stops at the text's terminator, so a text other than the
matched one cannot make it read past its end.
==================
*/
int Pattern_GetCapture(size_t size, const char* text, int index, char* destination) {
    if (size == 0 || destination == nullptr) {
        return 0;
    }
    destination[0] = '\0';
    if (index < 0 || index >= pattern_lastCaptureCount || text == nullptr) {
        return 0;
    }
    const PatternCapture& capture = pattern_lastCaptures[index];
    size_t start = static_cast<size_t>(capture.start);
    size_t length = static_cast<size_t>(capture.length > 0 ? capture.length : 0);
    size_t available = strnlen(text, start + length);
    if (available <= start) {
        return 1;
    }
    length = available - start;
    if (length > size - 1) {
        length = size - 1;
    }
    std::memcpy(destination, text + start, length);
    destination[length] = '\0';
    return 1;
}

/*
==================
Pattern_Substitute
==================
*/
void Pattern_Substitute(const char* text, char* destination, size_t size, const char* templ) {
    if (destination == nullptr || size == 0) {
        return;
    }
    size_t written = 0;
    destination[0] = '\0';
    const char* p = (templ != nullptr) ? templ : "";
    while (written < size - 1 && *p != '\0') {
        if (*p != '/') {
            destination[written++] = *p++;
            continue;
        }
        char e = p[1];
        if (e == '\0') {
            break;  // a lone '/' ends the template
        }
        if (e >= '0' && e <= '9') {
            Pattern_GetCapture(size - written, text, e - '0', destination + written);
            written += std::strlen(destination + written);
        } else {
            destination[written++] = e;
        }
        p += 2;
    }
    destination[written] = '\0';
}
