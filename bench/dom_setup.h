// Set-up shared by the DOM benchmarks: a fresh document and strings. A
// benchmark has no way to report an error, so a failure aborts the run.
#pragma once

#include <cstdlib>
#include <string>

#include "dom/document.h"
#include "dom/string.h"

// A new generic document (count 1).
inline node_handle<dom_document> make_document()
{
    node_handle<dom_document> document;
    if (createDocument(DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, nullptr, nullptr, document.out())
        != NO_ERR)
        std::abort();
    return document;
}

// A DOMString holding `text`: interned, as names are, or plain, as values are.
inline domstring_handle make_string(const std::string& text, bool interned)
{
    domstring_handle string;
    const dom_exception code = interned ? domstring_create_interned(text.data(), text.size(), string.out())
                                        : domstring_create(text.data(), text.size(), string.out());
    if (code != NO_ERR)
        std::abort();
    return string;
}
