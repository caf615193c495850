// The scalar values of the JSON reader: strings (escapes checked, not
// decoded), numbers in the JSON grammar, and the literals true, false, null.
#include <cctype>

#include "json/json_parser.h"
#include "log/driver_log.h"

namespace {

// The cast keeps bytes of 0x80 and above from reaching isxdigit as negative values, for which its
// result is undefined.
bool IsHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters that end a number.
bool EndsNumber(char c)
{
    // A colon or a quote is not in this set, so "1:" fails in ParseNumber as an invalid token
    // instead of ending the number.
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ']' || c == '}';
}

bool IsSimpleEscape(char c)
{
    return c == '"' || c == '/' || c == '\\' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't';
}

}  // namespace

// Scans one string and reports where it lies in the text, both quotes included: for "ab" starting
// at offset 5, position is 5 and length is 4. On failure neither output is written, and
// m_dwPosition stays at the place where the scan stopped.
bool mJSONParser::ParseString(int* position, int* length)
{
    static const char* const kUnicodeDigit[] = {
        "ParseString: it ain't a \\uXxxx", "ParseString: it ain't a \\uxXxx",
        "ParseString: it ain't a \\uxxXx", "ParseString: it ain't a \\uxxxX"};
    if (Current() != '"') {
        DbgPrintf(1, "ParseString: expected a opening doublequote...");
        return false;
    }
    const uint32_t start = m_dwPosition++;
    for (;;) {
        if (AtEnd()) {
            DbgPrintf(1, "ParseString: expected a closing quote or something...");
            return false;
        }
        // Unsigned, because with a signed char the bytes of UTF-8 sequences would be negative and
        // fail the control character test below.
        const unsigned char c = static_cast<unsigned char>(m_pText[m_dwPosition]);
        if (c == '"')
            break;
        if (c < 0x20) {
            DbgPrintf(1, "ParseString: detected a control character...");
            return false;
        }
        if (c != '\\') {
            ++m_dwPosition;
            continue;
        }
        // The backslash and the character after it are consumed together, so an escaped quote
        // never reaches the test that ends the string.
        ++m_dwPosition;
        if (AtEnd()) {
            DbgPrintf(1, "ParseString: expected a closing quote or something...");
            return false;
        }
        const char e = m_pText[m_dwPosition];
        if (IsSimpleEscape(e)) {
            ++m_dwPosition;
        } else if (e == 'u') {
            ++m_dwPosition;
            for (int digit = 0; digit < 4; ++digit, ++m_dwPosition) {
                if (!IsHexDigit(Current())) {
                    DbgPrintf(1, "%s", kUnicodeDigit[digit]);
                    return false;
                }
            }
        } else {
            DbgPrintf(1, "ParseString: bad escape character at (%d)...<%d>", static_cast<int>(m_dwPosition),
                      static_cast<int>(static_cast<unsigned char>(e)));
            return false;
        }
    }
    ++m_dwPosition;  // the closing quote
    *position = static_cast<int>(start);
    *length = static_cast<int>(m_dwPosition - start);
    return true;
}

// Matches the rest of a literal and fills the node only when all of it fits. The messages array
// needs one entry for each letter after the first, since a mismatch at letter i reports entry i -
// 1. The character after the literal is not examined here.
bool mJSONParser::ParseLiteral(Property* node, const char* word, int type, const char* const* messages)
{
    const uint32_t start = m_dwPosition;
    // The first letter chose this literal; the others are compared one by one.
    for (int i = 1; word[i] != '\0'; ++i) {
        if (m_dwPosition + i >= m_dwLength || m_pText[m_dwPosition + i] != word[i]) {
            // Leaves the position on the offending letter: for "trxe" against "true", i is 2, so
            // it is start + 2 and messages[1] is logged.
            m_dwPosition += static_cast<uint32_t>(i);
            DbgPrintf(1, "%s", messages[i - 1]);
            return false;
        }
    }
    int length = 0;
    while (word[length] != '\0')
        ++length;
    node->type = type;
    node->valuePosition = static_cast<int>(start);
    node->valueLength = length;
    m_dwPosition = start + static_cast<uint32_t>(length);
    return true;
}

// Checks the grammar in one pass by counting digits in three parts; the text is not converted to a
// value. The character that ends the number is left for the caller, so "-1.5e3," gives a length of
// 6.
bool mJSONParser::ParseNumber(Property* node)
{
    const uint32_t start = m_dwPosition;
    bool leadingZero = false;
    bool point = false;
    bool exponent = false;
    int integerDigits = 0;
    int fractionDigits = 0;
    int exponentDigits = 0;
    bool signAllowed = false;  // right after the exponent marker
    for (;;) {
        // A number must be followed by one of the end characters, so text that stops right after a
        // digit fails here.
        if (AtEnd()) {
            DbgPrintf(1, "ParseNumber: problem with a number...");
            return false;
        }
        const char c = m_pText[m_dwPosition];
        if (EndsNumber(c))
            break;
        // The permission for a sign lasts exactly one character: in "1e+5" the plus sees it, while
        // in "1e5+2" the digit 5 has already used it up.
        const bool afterMarker = signAllowed;
        signAllowed = false;
        if (c >= '0' && c <= '9') {
            if (exponent) {
                ++exponentDigits;
            } else if (point) {
                ++fractionDigits;
            } else {
                // Applies to the integer part only: "0" and "0.5" pass, "01" and "00" do not.
                if (leadingZero) {
                    DbgPrintf(1, "ParseNumber: found a leading zero...");
                    return false;
                }
                if (integerDigits == 0 && c == '0')
                    leadingZero = true;
                ++integerDigits;
            }
        } else if (c == '.') {
            if (point || exponent || integerDigits == 0) {
                DbgPrintf(1, "ParseNumber: bad decimal point...");
                return false;
            }
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent || integerDigits == 0) {
                DbgPrintf(1, "ParseNumber: bad exponent...");
                return false;
            }
            // Catches "1.e5" here; the same test after the loop catches "1." with no exponent.
            if (point && fractionDigits == 0) {
                DbgPrintf(1, "ParseNumber: bad decimal point...");
                return false;
            }
            exponent = true;
            signAllowed = true;
        } else if (c == '+') {
            if (!afterMarker) {
                DbgPrintf(1, "ParseNumber: bad exponent...");
                return false;
            }
        } else if (c == '-') {
            // A minus is valid as the very first character or right after the exponent marker, so
            // "--1" and "1-2" fail.
            const bool leading = m_dwPosition == start;
            if (!leading && !afterMarker) {
                DbgPrintf(1, "ParseNumber: problem with how minus is being used...");
                return false;
            }
        } else {
            DbgPrintf(1, "ParseNumber: not a valid token in a number...");
            return false;
        }
        ++m_dwPosition;
    }
    // Reached by a lone "-" or by an empty number; "-.5" has already failed at its point.
    if (integerDigits == 0) {
        DbgPrintf(1, "ParseNumber: problem with a number...");
        return false;
    }
    if (point && fractionDigits == 0) {
        DbgPrintf(1, "ParseNumber: bad decimal point...");
        return false;
    }
    if (exponent && exponentDigits == 0) {
        DbgPrintf(1, "ParseNumber: bad exponent...");
        return false;
    }
    node->type = JSON_TYPE_NUMBER;
    node->valuePosition = static_cast<int>(start);
    node->valueLength = static_cast<int>(m_dwPosition - start);
    return true;
}
