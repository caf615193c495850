// A small JSON reader: checks a text, builds a tree of `Property` nodes that
// point into its own copy of the text and answers lookups by a dotted path
// ("a.b[2]") with the raw text of the value found.
//
// The accepted syntax is strict: only the blank separates tokens (the
// callers remove line feeds first), the top level is one object or array,
// escapes are checked but not decoded. Syntax errors are reported to the
// driver log, never to standard output, where a frontend may be writing an
// image.
#ifndef KS_JSON_PARSER_H
#define KS_JSON_PARSER_H

#include <cstdint>
#include <deque>

#include "json/json_property.h"

class mJSONParser {
public:
    mJSONParser();
    virtual ~mJSONParser();

    mJSONParser(const mJSONParser&) = delete;
    mJSONParser& operator=(const mJSONParser&) = delete;

    // Drops any previous tree, copies the text and parses it. On a syntax
    // error `errorPosition` receives the offset where parsing stopped. An
    // empty text gives false and leaves `errorPosition` alone.
    bool Load(const char* text, long* errorPosition);
    // The value at `path` (owned by the parser, valid until the next lookup,
    // Load or Unload) and its type. Strings come without their quotes.
    bool GetKeyValue(const char* path, const char** value, int* type);
    void Unload();
    // Advances over blanks; false at the end of the text.
    bool SkipWhitespace();

    // Containers nested deeper than this are refused, so that a hostile
    // file cannot exhaust the stack.
    static constexpr int kMaxDepth = 200;
    // Texts longer than this are refused: positions are kept in int.
    static constexpr uint64_t kMaxTextLength = 16u * 1024u * 1024u;

private:
    // Syntax (positions advance through m_pText).
    bool Deserialize();
    bool ParseValue(Property* node, int depth);
    bool ParseObject(Property* node, int depth);
    bool ParseArray(Property* node, int depth);
    bool ParseString(int* position, int* length);
    bool ParseNumber(Property* node);
    bool ParseLiteral(Property* node, const char* word, int type, const char* const* messages);
    void SkipBlanks();
    bool AtEnd() const { return m_dwPosition >= m_dwLength; }
    char Current() const { return AtEnd() ? '\0' : m_pText[m_dwPosition]; }
    Property* NewNode(int type);
    void AppendChild(Property* parent, Property** last, Property* child);

    // Lookup.
    const Property* FindMember(const Property* first, const char* name, uint32_t nameLength) const;
    const Property* SelectComponent(const Property* first, const char* component, uint32_t length) const;
    bool StoreValueText(const Property* node);

    char* m_pText;
    char* m_pValueText;
    uint32_t m_dwPosition;
    uint32_t m_dwLength;
    Property m_Root;
    std::deque<Property> m_Nodes;  // owns every node of the tree
    bool m_bLoaded;
};

#endif
