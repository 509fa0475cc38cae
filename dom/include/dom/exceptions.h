// DOM exception codes: the result of every DOM operation (0 is success).
// The DOM standard's codes keep their standard names and numbers; the
// library adds its own above them.
#pragma once

#include <cstdint>

enum dom_exception : std::uint32_t {
    NO_ERR = 0, // success
    INDEX_SIZE_ERR = 1, // an index or size is negative or beyond the allowed value
    DOMSTRING_SIZE_ERR = 2, // the text does not fit a DOMString
    HIERARCHY_REQUEST_ERR = 3, // a node is inserted where it does not belong
    WRONG_DOCUMENT_ERR = 4, // a node is used in a document that did not create it
    INVALID_CHARACTER_ERR = 5, // a name holds a character that is not allowed
    NO_DATA_ALLOWED_ERR = 6, // data given to a node that holds none
    NO_MODIFICATION_ALLOWED_ERR = 7, // the object is read-only
    NOT_FOUND_ERR = 8, // the node is not where it is looked for
    NOT_SUPPORTED_ERR = 9, // the operation or type is not supported
    INUSE_ATTRIBUTE_ERR = 10, // the attribute already belongs to another element
    INVALID_STATE_ERR = 11, // the object is no longer usable
    SYNTAX_ERR = 12, // an invalid or illegal string
    INVALID_MODIFICATION_ERR = 13, // the type of the object cannot change
    NAMESPACE_ERR = 14, // a name and namespace do not fit together
    INVALID_ACCESS_ERR = 15, // the object does not support the access
    VALIDATION_ERR = 16, // the change would make the node invalid
    TYPE_MISMATCH_ERR = 17, // the type of an object does not fit

    UNSPECIFIED_EVENT_TYPE_ERR = 0x40000000, // event without a type
    DISPATCH_REQUEST_ERR = 0x40000001, // event already being dispatched

    OUT_OF_MEMORY_ERR = 0x80000000, // an allocation failed
    VALUE_KIND_MISMATCH_ERR = 0x80000001, // typed Attr value of another kind
};
