// Lookup by a dotted path: each component names a member ("name") or an
// element of a member ("name[index]"); the result is the value's raw text.
#include <cstring>
#include <new>

#include "json/json_parser.h"

namespace {

// Largest index a path may name; more elements than this cannot exist in a
// text of the accepted length.
constexpr uint32_t kMaxIndex = 100000000;

// Reads "[digits]" ending exactly at `end`; "[]" means 0.
bool ReadIndex(const char* open, const char* end, uint32_t* index)
{
    // The bracket must close at the very end of the component, so "a[1]x" fails here and "a[1][2]"
    // fails at the inner bracket in the digit loop.
    if (end - open < 2 || *open != '[' || end[-1] != ']')
        return false;
    uint32_t value = 0;
    for (const char* p = open + 1; p < end - 1; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        // Checking after each digit also prevents overflow: value is at most 100000000 before the
        // next step, so it reaches at most 1000000009, which fits in 32 bits.
        if (value > kMaxIndex)
            return false;
    }
    *index = value;
    return true;
}

}  // namespace

// Compares raw key text, so an escape in a key must be written the same way in the path. With
// duplicate keys the first in the text wins. Array elements have key length 0 and are passed over.
const Property* mJSONParser::FindMember(const Property* first, const char* name, uint32_t nameLength) const
{
    for (const Property* p = first; p != nullptr; p = p->next) {
        // The key text without its two quotes.
        if (p->keyLength < 2)
            continue;
        const uint32_t keyLength = static_cast<uint32_t>(p->keyLength - 2);
        if (keyLength == nameLength && std::memcmp(m_pText + p->keyPosition + 1, name, nameLength) == 0)
            return p;
    }
    return nullptr;
}

const Property* mJSONParser::SelectComponent(const Property* first, const char* component, uint32_t length) const
{
    const char* open = static_cast<const char*>(std::memchr(component, '[', length));
    if (open == nullptr)
        return FindMember(first, component, length);
    uint32_t index = 0;
    if (!ReadIndex(open, component + length, &index))
        return nullptr;
    const Property* member = FindMember(first, component, static_cast<uint32_t>(open - component));
    if (member == nullptr)
        return nullptr;
    // Children are linked in text order, so "b[2]" on [10,20,30] takes two steps from 10 to 30. An
    // index past the end runs into null, which means not found.
    const Property* element = member->child;
    for (uint32_t i = 0; element != nullptr && i < index; ++i)
        element = element->next;
    return element;
}

bool mJSONParser::StoreValueText(const Property* node)
{
    int position = node->valuePosition;
    int length = node->valueLength;
    if (node->type == JSON_TYPE_STRING) {
        // Drops the quotes: "abc" at offset 5 with length 5 becomes offset 6, length 3. Escapes
        // stay as written.
        position += 1;
        length -= 2;
    }
    if (length < 0)
        return false;
    char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (text == nullptr)
        return false;
    std::memcpy(text, m_pText + position, static_cast<size_t>(length));
    text[length] = '\0';
    // The old text is freed only once the new copy exists, so a failed allocation leaves the
    // previous result valid.
    delete[] m_pValueText;
    m_pValueText = text;
    return true;
}

// Walks one component per turn: for "a.b[2]" it finds a, goes down to its children and selects
// b[2] there. Either output pointer may be null, and neither is written unless the lookup
// succeeds.
bool mJSONParser::GetKeyValue(const char* path, const char** value, int* type)
{
    if (path == nullptr || path[0] == '\0' || !m_bLoaded || m_Root.child == nullptr)
        return false;
    const Property* top = m_Root.child;
    if (top->type != JSON_TYPE_OBJECT && top->type != JSON_TYPE_ARRAY)
        return false;
    const Property* children = top->child;
    const Property* found = nullptr;
    const char* component = path;
    for (;;) {
        const char* dot = std::strchr(component, '.');
        const uint32_t length =
            static_cast<uint32_t>(dot != nullptr ? dot - component : std::strlen(component));
        found = SelectComponent(children, component, length);
        if (found == nullptr)
            return false;
        if (dot == nullptr)
            break;
        // A scalar or an empty container has no children, so a path that goes on below it fails.
        children = found->child;
        if (children == nullptr)
            return false;
        component = dot + 1;
    }
    if (!StoreValueText(found))
        return false;
    if (value != nullptr)
        *value = m_pValueText;
    if (type != nullptr)
        *type = found->type;
    return true;
}
