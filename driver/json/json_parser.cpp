// The reader's lifetime and the structure of the text: the top level,
// objects, arrays and the choice of value by its first character.
#include "json/json_parser.h"

#include <cstring>
#include <new>

#include "log/driver_log.h"

mJSONParser::mJSONParser()
    : m_pText(nullptr), m_pValueText(nullptr), m_dwPosition(0), m_dwLength(0), m_Root(), m_bLoaded(false)
{
}

mJSONParser::~mJSONParser()
{
    Unload();
}

// Also the first step of Load. The root is reset together with the nodes, because its child
// pointer leads into the deque being cleared.
void mJSONParser::Unload()
{
    delete[] m_pText;
    m_pText = nullptr;
    delete[] m_pValueText;
    m_pValueText = nullptr;
    m_Nodes.clear();
    m_Root = Property();
    m_dwPosition = 0;
    m_dwLength = 0;
    m_bLoaded = false;
}

bool mJSONParser::SkipWhitespace()
{
    SkipBlanks();
    return !AtEnd();
}

// A tab or line break is not skipped; it stops here and the caller then meets it as a wrong token.
void mJSONParser::SkipBlanks()
{
    while (!AtEnd() && m_pText[m_dwPosition] == ' ')
        ++m_dwPosition;
}

Property* mJSONParser::NewNode(int type)
{
    // The tree links nodes by address, and appending to a deque leaves existing elements where
    // they are. A vector could move them and break every next and child pointer.
    m_Nodes.emplace_back();
    Property* node = &m_Nodes.back();
    *node = Property();
    node->type = type;
    return node;
}

// The caller keeps `last` per container, null before the first child, so appending needs no walk
// and keeps text order.
void mJSONParser::AppendChild(Property* parent, Property** last, Property* child)
{
    if (*last == nullptr)
        parent->child = child;
    else
        (*last)->next = child;
    *last = child;
}

// The text must not be a value returned by this parser's own GetKeyValue, as Unload frees that
// buffer before the copy is made. The old tree is gone even when the new text is refused. An error
// offset is written only for a syntax error; too long a text or a failed allocation leaves
// `errorPosition` untouched.
bool mJSONParser::Load(const char* text, long* errorPosition)
{
    Unload();
    if (text == nullptr || text[0] == '\0')
        return false;
    const size_t length = std::strlen(text);
    if (length > kMaxTextLength) {
        DbgPrintf(1, "Load: text of %zu bytes is too long", length);
        return false;
    }
    m_pText = new (std::nothrow) char[length + 1];
    if (m_pText == nullptr)
        return false;
    std::memcpy(m_pText, text, length + 1);
    m_dwLength = static_cast<uint32_t>(length);
    m_Root.type = JSON_TYPE_ROOT;
    if (Deserialize()) {
        m_bLoaded = true;
        if (errorPosition != nullptr)
            *errorPosition = 0;
        return true;
    }
    // The partly built tree stays until the next Unload, but m_bLoaded is still false, so
    // GetKeyValue does not use it.
    if (errorPosition != nullptr)
        *errorPosition = static_cast<long>(m_dwPosition);
    DbgPrintf(1, "Load: we found error...offset = %ld\n", static_cast<long>(m_dwPosition));
    return false;
}

bool mJSONParser::Deserialize()
{
    SkipBlanks();
    if (AtEnd()) {
        DbgPrintf(1, "Deserialize: we ran out of data...");
        return false;
    }
    const char first = Current();
    if (first != '{' && first != '[') {
        DbgPrintf(1, "Deserialize: bad token...");
        return false;
    }
    Property* top = NewNode(JSON_TYPE_NONE);
    m_Root.child = top;
    if (!ParseValue(top, 0))
        return false;
    // Only blanks may follow the top-level value: {"a":1} x stops at offset 8, on the x.
    SkipBlanks();
    if (!AtEnd()) {
        DbgPrintf(1, "Deserialize: bad token...");
        return false;
    }
    return true;
}

// Expects the position on the value's first character, with blanks already skipped, and chooses
// the reader by that character. At the end of the text Current gives a zero character, which falls
// through to the default and fails.
bool mJSONParser::ParseValue(Property* node, int depth)
{
    // One message per letter after the first, which the switch has already matched.
    static const char* const kTrue[] = {"ParseValue: it ain't tRue...", "ParseValue: it ain't trUe...",
                                        "ParseValue: it ain't truE..."};
    static const char* const kFalse[] = {"ParseValue: it ain't fAlse...", "ParseValue: it ain't faLse...",
                                         "ParseValue: it ain't falSe...", "ParseValue: it ain't falsE..."};
    static const char* const kNull[] = {"ParseValue: it ain't NULL...", "ParseValue: it ain't NULL...",
                                        "ParseValue: it ain't NULL..."};
    const char c = Current();
    switch (c) {
    case '"':
    case '\'':
    case '\\':
        // A single quote or a backslash is the string reader's to refuse.
        node->type = JSON_TYPE_STRING;
        return ParseString(&node->valuePosition, &node->valueLength);
    case '[':
        // Depth counts the open containers: the top level is entered with 0 and becomes 1, so 200
        // nested levels pass and the 201st is refused.
        return ParseArray(node, depth + 1);
    case '{':
        return ParseObject(node, depth + 1);
    case 't':
        return ParseLiteral(node, "true", JSON_TYPE_BOOLEAN, kTrue);
    case 'f':
        return ParseLiteral(node, "false", JSON_TYPE_BOOLEAN, kFalse);
    case 'n':
        return ParseLiteral(node, "null", JSON_TYPE_NULL, kNull);
    default:
        if (c == '-' || (c >= '0' && c <= '9'))
            return ParseNumber(node);
        DbgPrintf(1, "ParseValue: unexpected token");
        return false;
    }
}

// Starts on the opening curly and, on success, leaves the position just behind the closing one.
// The node covers both: {"a":1} at offset 0 ends with the position at 7 and gets length 7.
bool mJSONParser::ParseObject(Property* node, int depth)
{
    if (depth > kMaxDepth) {
        DbgPrintf(1, "ParseObject: nested too deeply...");
        return false;
    }
    node->type = JSON_TYPE_OBJECT;
    node->valuePosition = static_cast<int>(m_dwPosition);
    ++m_dwPosition;  // the opening curly
    SkipBlanks();
    if (AtEnd()) {
        DbgPrintf(1, "ParseObject: we ran out of data...");
        return false;
    }
    Property* last = nullptr;
    if (Current() != '}') {
        for (;;) {
            Property* member = NewNode(JSON_TYPE_NONE);
            // Linked before it is parsed, so a failing member remains in the tree; the whole Load
            // fails with it.
            AppendChild(node, &last, member);
            if (!ParseString(&member->keyPosition, &member->keyLength)) {
                DbgPrintf(1, "ParseObject: ParseString failed...");
                return false;
            }
            SkipBlanks();
            // Needs no check for the end of the text, since Current then gives a zero character,
            // which is not a colon.
            if (Current() != ':') {
                DbgPrintf(1, "ParseObject: expected a colon...");
                return false;
            }
            ++m_dwPosition;
            SkipBlanks();
            // Passes its own depth on; ParseValue adds one only if the member is itself a
            // container.
            if (!ParseValue(member, depth)) {
                DbgPrintf(1, "ParseObject: ParseValue failed...");
                return false;
            }
            SkipBlanks();
            if (AtEnd()) {
                DbgPrintf(1, "ParseObject: we ran out of data...");
                return false;
            }
            if (Current() == '}')
                break;
            if (Current() != ',') {
                DbgPrintf(1, "ParseObject: expected a closing curly...");
                return false;
            }
            ++m_dwPosition;
            SkipBlanks();
        }
    }
    ++m_dwPosition;  // the closing curly
    node->valueLength = static_cast<int>(m_dwPosition) - node->valuePosition;
    return true;
}

// Works like ParseObject but without keys: the elements keep key length 0, so a lookup reaches
// them by index and not by name.
bool mJSONParser::ParseArray(Property* node, int depth)
{
    if (depth > kMaxDepth) {
        DbgPrintf(1, "ParseArray: nested too deeply...");
        return false;
    }
    node->type = JSON_TYPE_ARRAY;
    node->valuePosition = static_cast<int>(m_dwPosition);
    ++m_dwPosition;  // the opening bracket
    SkipBlanks();
    if (AtEnd()) {
        DbgPrintf(1, "ParseArray: we ran out of data...");
        return false;
    }
    Property* last = nullptr;
    // An empty array skips the loop and keeps a null child. Blanks inside still count in its
    // length: [] has 2, [ ] has 3.
    if (Current() != ']') {
        for (;;) {
            Property* element = NewNode(JSON_TYPE_NONE);
            AppendChild(node, &last, element);
            if (!ParseValue(element, depth)) {
                DbgPrintf(1, "ParseArray: ParseValue failed...");
                return false;
            }
            SkipBlanks();
            if (AtEnd()) {
                DbgPrintf(1, "ParseArray: we ran out of data...");
                return false;
            }
            if (Current() == ']')
                break;
            if (Current() != ',') {
                DbgPrintf(1, "ParseArray: expected a closing square bracket...");
                return false;
            }
            // After a comma another element must follow: in [1,] the bracket goes to ParseValue,
            // which refuses it.
            ++m_dwPosition;
            SkipBlanks();
        }
    }
    ++m_dwPosition;  // the closing bracket
    node->valueLength = static_cast<int>(m_dwPosition) - node->valuePosition;
    return true;
}
